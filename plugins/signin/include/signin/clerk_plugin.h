#pragma once
// The sign-in bridge's native plugin, "clerk": it owns the authentication client of the
// frontend API (plugins/signin/README.md has the commands and the event as the page sees them).
//
//   plugin:clerk|initialize                       → {environment, client, publishableKey}
//   plugin:clerk|get_client_authorization_header  → text or null
//   plugin:clerk|set_client_authorization_header  {header: text or null} → null
//   event "plugin-clerk-auth-cb"                  both ways, between the native half and "main"
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "shell/app.h"
#include "shell/plugin.h"
#include "signin/auth_event.h"
#include "signin/fapi_client.h"

namespace ulmio::signin {

inline constexpr std::string_view kStoreFile = "clerk-store";

class ClerkPluginBuilder {
 public:
  // Every option empty: no publishable key, proxy URL, domain or store.
  ClerkPluginBuilder() = default;

  // Each setter hands back a new builder.
  ClerkPluginBuilder publishable_key(std::string key) const;
  ClerkPluginBuilder proxy_url(std::string url) const;
  ClerkPluginBuilder domain(std::string domain) const;
  // A cache store of the caller's; it takes precedence over the shell store.
  ClerkPluginBuilder custom_store(std::shared_ptr<ClerkCacheStore> store) const;
  // Keep the authentication client's cache in the shell's key-value store "clerk-store".
  ClerkPluginBuilder with_shell_store() const;
  // Where the client's requests go; by default the shell's HTTP client, trusting the extra
  // authority of the shell's settings (the dev and test builds' service certificate) too.
  ClerkPluginBuilder transport(std::shared_ptr<FapiTransport> transport) const;

  std::unique_ptr<shell::Plugin> build() const;

  const std::optional<std::string>& key() const { return publishable_key_; }
  const std::optional<std::string>& proxy() const { return proxy_url_; }
  const std::optional<std::string>& domain_name() const { return domain_; }
  const std::shared_ptr<ClerkCacheStore>& store() const { return custom_store_; }
  bool use_shell_store() const { return use_shell_store_; }
  const std::shared_ptr<FapiTransport>& fapi_transport() const { return transport_; }

 private:
  std::optional<std::string> publishable_key_;
  std::optional<std::string> proxy_url_;
  std::optional<std::string> domain_;
  std::shared_ptr<ClerkCacheStore> custom_store_;
  bool use_shell_store_ = false;
  std::shared_ptr<FapiTransport> transport_;
};

// What the plugin's setup leaves behind: the client (copies share its state) and the key.
struct ClerkState {
  ClerkClient client;
  std::string publishable_key;
};

// Managed state: written once by setup, then only read (and only long enough to copy).
class ClerkStoreInternal {
 public:
  explicit ClerkStoreInternal(ClerkState state) : state_(std::move(state)) {}
  ClerkState clone() const {
    std::shared_lock lock(mutex_);
    return state_;
  }

 private:
  mutable std::shared_mutex mutex_;
  ClerkState state_;
};

// Managed state: the one permit that serialises initialisation.
struct ClerkInitLockInner {
  std::mutex permit;
};

struct ClerkInitResponse {
  shell::Json environment;
  shell::Json client;
  std::string publishable_key;
};
shell::Json to_json(const ClerkInitResponse& response);

// --- on the application handle (any thread) --------------------------------------------------

// A copy of the plugin's state; an error before the plugin was set up.
std::expected<ClerkState, std::string> clerk_store(shell::AppHandle& app);
// Loads the client once per run under the init permit; the first successful load registers the
// change listener (which at once emits the current state) and the auth-event listener. Blocks
// while the client loads from the service: call it from a worker.
std::expected<void, std::string> ensure_clerk_initialized(shell::AppHandle& app);
// Sends {source "native", payload} on "plugin-clerk-auth-cb" to every target.
void emit_clerk_auth_event(shell::AppHandle& app, const ClerkAuthEventPayload& payload);

// The three commands' work, as the plugin's tasks run it.
std::expected<ClerkInitResponse, std::string> initialize_clerk(shell::AppHandle& app);

}  // namespace ulmio::signin

#pragma once
// The sign-in bridge's native plugin, "clerk": its options and the shell plugin built from them.
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/plugin.h"

namespace ulmio::signin {

class ClerkPluginBuilder {
 public:
  // Every option empty: no publishable key, proxy URL or domain, no shell store.
  ClerkPluginBuilder() = default;

  ClerkPluginBuilder publishable_key(std::string key) const;
  // Keep the authentication client's cache in the shell's key-value store "clerk-store".
  ClerkPluginBuilder with_shell_store() const;

  std::unique_ptr<shell::Plugin> build() const;

  const std::optional<std::string>& key() const { return publishable_key_; }
  bool use_shell_store() const { return use_shell_store_; }

 private:
  std::optional<std::string> publishable_key_;
  std::optional<std::string> proxy_url_;
  std::optional<std::string> domain_;
  bool use_shell_store_ = false;
};

// The frontend API host encoded in a publishable key ("pk_live_" or "pk_test_", then base64 of
// the host followed by "$"). Errors: "Publishable key not valid." or "Failed to decode
// frontend API".
std::expected<std::string, std::string> frontend_api_of(std::string_view publishable_key);

}  // namespace ulmio::signin

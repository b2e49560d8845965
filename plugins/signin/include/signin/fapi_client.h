#pragma once
// A small client of the authentication service's frontend API for native code, in the
// service's native-application mode: the client authorization header travels in the
// "Authorization" header both ways instead of a browser cookie.
//
// It holds the environment, the client and the client authorization header, and keeps them in
// a cache store under the key prefix "ClerkFapi:" so that they outlive the run. Loading is
// cache-first: when the store holds an environment and a client from an earlier run, `load`
// takes them from there and makes no request, so a signed-in user who restarts is never kept
// waiting on the network; the web half's SDK then refreshes from the service and hands its
// client back through the auth event. Without a cached state, `load` asks the service.
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/json.h"

namespace ulmio::signin {

// The frontend API host encoded in a publishable key ("pk_live_" or "pk_test_", then base64 of
// the host followed by "$"). Errors: "Publishable key not valid." or "Failed to decode
// frontend API".
std::expected<std::string, std::string> frontend_api_of(std::string_view publishable_key);

// The client's key-value cache: JSON values under text keys.
class ClerkCacheStore {
 public:
  virtual ~ClerkCacheStore() = default;
  virtual std::optional<shell::Json> get(std::string_view key) const = 0;
  virtual bool has(std::string_view key) const = 0;
  virtual void set(std::string_view key, shell::Json value) = 0;
  // true when the key existed.
  virtual bool remove(std::string_view key) = 0;
};

inline constexpr std::string_view kDefaultKeyPrefix = "ClerkFapi:";

struct FapiRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
};

struct FapiResponse {
  long status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The value of the first header named `name` (any case), if any.
  std::optional<std::string> header(std::string_view name) const;
};

// Sends one request and waits for the whole response; an error text when nothing came back.
// Called from worker threads, never from the main thread.
class FapiTransport {
 public:
  virtual ~FapiTransport() = default;
  virtual std::expected<FapiResponse, std::string> send(const FapiRequest& request) = 0;
};

// The transport over the shell's HTTP client (libcurl, TLS verified): `extra_ca_file`, when not
// empty, is trusted besides the system's authorities. Keeps no cookies.
std::shared_ptr<FapiTransport> make_http_transport(std::string extra_ca_file);

struct ClerkFapiConfiguration {
  std::string publishable_key;
  std::string frontend_api;  // host (and port) decoded from the key
  std::string base_url;      // where "/v1/..." requests go
  std::optional<std::string> proxy_url;
  std::optional<std::string> domain;
  std::shared_ptr<ClerkCacheStore> store;  // none: state in memory only
  std::string key_prefix = std::string(kDefaultKeyPrefix);
};

// Checks the key and works out where requests go: the proxy URL when one is given, else
// "https://clerk." and the domain when one is given, else "https://" and the key's host.
std::expected<ClerkFapiConfiguration, std::string> make_configuration(
    std::string_view publishable_key, std::optional<std::string> proxy_url = std::nullopt,
    std::optional<std::string> domain = std::nullopt,
    std::shared_ptr<ClerkCacheStore> store = nullptr,
    std::optional<std::string> key_prefix = std::nullopt);

// The active session of a client, that session's user and the user's active organization.
struct ActiveResources {
  std::optional<shell::Json> session;
  std::optional<shell::Json> user;
  std::optional<shell::Json> organization;
};
ActiveResources active_resources(const shell::Json& client);

// A handle on one client state; copies share it. Thread-safe.
class ClerkClient {
 public:
  using Listener = std::function<void(
      const shell::Json& client, const std::optional<shell::Json>& session,
      const std::optional<shell::Json>& user, const std::optional<shell::Json>& organization)>;

  ClerkClient(ClerkFapiConfiguration configuration, std::shared_ptr<FapiTransport> transport);

  bool loaded() const;
  // Loads the environment and the client (see the file comment). Errors name the stage:
  // "Failed to load Clerk environment" or "Failed to load Clerk client". Blocks on the network
  // when there is no cached state: call it from a worker thread.
  std::expected<void, std::string> load();

  // The client resource: null while the service has no client for this installation (nobody
  // has signed in here yet). Error: "Clerk state not loaded".
  std::expected<shell::Json, std::string> client() const;
  // Errors: "Clerk state not loaded" or "Missing environment".
  std::expected<shell::Json, std::string> environment() const;

  // Replaces the client; when it differs from the one held, stores it and calls the listeners
  // (outside the client's lock, on the calling thread). True when it differed.
  bool set_client(const shell::Json& client);
  // Calls `listener` on every later change, and at once with the current state when the client
  // is loaded and holds a client.
  void add_listener(Listener listener);

  // The header held in memory, else the one in the cache store, else none.
  std::optional<std::string> get_client_authorization_header() const;
  // Held in memory and written to the cache store (null when cleared).
  void set_client_authorization_header(std::optional<std::string> header);

  const ClerkFapiConfiguration& configuration() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace ulmio::signin

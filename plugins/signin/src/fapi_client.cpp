/*
 * Keeps the state of a Clerk frontend API client: the environment, the client resource and the
 * authorization header. A publishable key is decoded into a host, from which the configuration
 * gets its base URL unless a proxy or domain replaces it. load fills the state from the cache
 * store or else with two GET requests, and until it succeeds the accessors for client and
 * environment return an error. A header found in one answer goes out with the next request.
 * set_client replaces the client and hands listeners the session, user and organization picked out
 * of it.
 */
#include "signin/fapi_client.h"

#include <strings.h>

#include <mutex>

#include "signin/auth_event.h"
#include "signin/log.h"

namespace ulmio::signin {
namespace {

using shell::Json;

constexpr std::string_view kLogTarget = "clerk_plugin::fapi";
constexpr const char* kNotLoaded = "Clerk state not loaded";

// Collects 6 bits per character and emits a byte once 8 are waiting. "YWI=" loses its padding,
// then count runs 6, 12 (byte out, 4 left), 10 (byte out, 2 left), giving "ab". Old bits shift off
// the top of the unsigned accumulator, which is well defined and harmless because only the low
// ones are read.
std::optional<std::string> base64_decode(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    const int v = c >= 'A' && c <= 'Z'   ? c - 'A'
                  : c >= 'a' && c <= 'z' ? c - 'a' + 26
                  : c >= '0' && c <= '9' ? c - '0' + 52
                  : c == '+'             ? 62
                  : c == '/'             ? 63
                                         : -1;
    if (v < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xff));
    }
  }
  // Two characters in the last group leave 4 bits over and three leave 2; a single one leaves 6,
  // too few for a byte.
  if (count >= 6) return std::nullopt;  // a lone trailing character
  return out;
}

std::string without_trailing_slashes(std::string url) {
  while (url.ends_with('/')) url.pop_back();
  return url;
}

// The result points into `list`, so it is valid only while that list lives unchanged. A non-string
// id is refused first: an item without an "id" reads as null and would otherwise match a null id.
const Json* find_by_id(const Json& list, const Json& id) {
  if (!list.is_array() || !id.is_string()) return nullptr;
  for (const auto& item : list) {
    if (item.is_object() && item.value("id", Json()) == id) return &item;
  }
  return nullptr;
}

}  // namespace

// The part after the prefix is base64 of the host with a closing '$'. For example,
// "pk_test_YS5iJA==" decodes to "a.b$" and yields "a.b".
std::expected<std::string, std::string> frontend_api_of(std::string_view key) {
  constexpr std::string_view live = "pk_live_", test = "pk_test_";
  // Both prefixes are eight characters long, so live.size() serves for either one; a new prefix of
  // another length would break this check and the substr below.
  if (!(key.starts_with(live) || key.starts_with(test)) || key.size() == live.size()) {
    return std::unexpected(std::string("Publishable key not valid."));
  }
  auto decoded = base64_decode(key.substr(live.size()));
  // At least two bytes are required because a lone '$' would leave an empty host.
  if (!decoded || decoded->size() < 2 || decoded->back() != '$') {
    return std::unexpected(std::string("Failed to decode frontend API"));
  }
  decoded->pop_back();
  // The host goes into request URLs: nothing that could end the authority part.
  for (char c : *decoded) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '-' || c == ':' || c == '_';
    if (!ok) return std::unexpected(std::string("Failed to decode frontend API"));
  }
  return *decoded;
}

// Header names compare without regard to case, and the first match wins. The sizes are compared
// beforehand because a string_view need not end in a null byte.
std::optional<std::string> FapiResponse::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (k.size() == name.size() && strncasecmp(k.data(), name.data(), name.size()) == 0) return v;
  }
  return std::nullopt;
}

// A non-empty proxy URL wins over a non-empty domain, which wins over the host in the key. The key
// must decode in each case, even when its host is not used for the base URL.
std::expected<ClerkFapiConfiguration, std::string> make_configuration(
    std::string_view publishable_key, std::optional<std::string> proxy_url,
    std::optional<std::string> domain, std::shared_ptr<ClerkCacheStore> store,
    std::optional<std::string> key_prefix) {
  auto host = frontend_api_of(publishable_key);
  if (!host) return std::unexpected(host.error());
  ClerkFapiConfiguration c;
  c.publishable_key = std::string(publishable_key);
  c.frontend_api = *host;
  if (proxy_url && !proxy_url->empty()) {
    c.base_url = without_trailing_slashes(*proxy_url);
  } else if (domain && !domain->empty()) {
    c.base_url = "https://clerk." + *domain;
  } else {
    c.base_url = "https://" + *host;
  }
  // Moved only here, since choosing the base URL above still reads both values.
  c.proxy_url = std::move(proxy_url);
  c.domain = std::move(domain);
  c.store = std::move(store);
  if (key_prefix) c.key_prefix = std::move(*key_prefix);
  return c;
}

// Follows the ids inside the client: last active session, its user, then the membership whose
// organization the session names. It stops at the first missing link and returns what it has
// found, so a session may come without a user and a user without an organization.
ActiveResources active_resources(const Json& client) {
  ActiveResources out;
  if (!client.is_object()) return out;
  const auto sessions = client.find("sessions");
  if (sessions == client.end()) return out;
  // The id is a temporary, but the returned pointer refers to the sessions inside `client`, so it
  // stays usable after this statement.
  const Json* session = find_by_id(*sessions, client.value("last_active_session_id", Json()));
  if (!session) return out;
  out.session = *session;
  const Json user = session->value("user", Json());
  if (!user.is_object()) return out;
  out.user = user;
  const Json org_id = session->value("last_active_organization_id", Json());
  for (const auto& membership : user.value("organization_memberships", Json::array())) {
    if (!membership.is_object()) continue;
    const Json org = membership.value("organization", Json());
    // The string check keeps a session with no active organization from matching an organization
    // that has no id.
    if (org.is_object() && org_id.is_string() && org.value("id", Json()) == org_id) {
      out.organization = org;
      break;
    }
  }
  return out;
}

// --- the client -----------------------------------------------------------------------------

struct ClerkClient::Impl {
  ClerkFapiConfiguration config;
  std::shared_ptr<FapiTransport> transport;

  // Held by load through its network requests, and taken before `mutex`; taking the two in the
  // opposite order could deadlock.
  std::mutex load_mutex;  // one load at a time
  // Guards the fields below, and is not recursive: get_header, set_header and request lock it
  // themselves, so they must not be called with it held. config and transport are set in the
  // constructor and only read afterwards.
  mutable std::mutex mutex;
  bool loaded = false;
  Json environment;
  Json client;
  std::optional<std::string> header;
  bool header_set = false;  // `header` holds what was last set in this run
  std::vector<std::shared_ptr<Listener>> listeners;

  std::string key(std::string_view name) const { return config.key_prefix + std::string(name); }

  void store_set(std::string_view name, Json value) {
    if (config.store) config.store->set(key(name), std::move(value));
  }

  std::expected<FapiResponse, std::string> request(const std::string& method,
                                                   const std::string& path);
  void remember_header_of(const FapiResponse& response);
  void set_header(std::optional<std::string> value);
  std::optional<std::string> get_header() const;
};

std::optional<std::string> ClerkClient::Impl::get_header() const {
  {
    std::lock_guard lock(mutex);
    // A header cleared in this run counts as set, so the answer is "none" and not an older value
    // from the store.
    if (header_set) return header;
  }
  if (!config.store) return std::nullopt;
  auto stored = config.store->get(key("authorization_header"));
  // set_header stores a cleared header as JSON null, which is not a string and so reads back as no
  // header.
  if (stored && stored->is_string()) return stored->get<std::string>();
  return std::nullopt;
}

void ClerkClient::Impl::set_header(std::optional<std::string> value) {
  std::lock_guard lock(mutex);
  header = value;
  header_set = true;
  // Written under the lock so that two writers leave memory and store agreeing.
  store_set("authorization_header", value ? Json(*value) : Json(nullptr));
}

// Runs for error statuses too. An answer with a missing or empty header leaves the current one in
// place.
void ClerkClient::Impl::remember_header_of(const FapiResponse& response) {
  auto value = response.header("authorization");
  if (!value || value->empty()) return;
  log::debug(kLogTarget,
             [&] { return "Storing the client authorization header " + mask_header(value); });
  set_header(std::move(value));
}

std::expected<FapiResponse, std::string> ClerkClient::Impl::request(const std::string& method,
                                                                    const std::string& path) {
  FapiRequest r;
  r.method = method;
  // Appends to an existing query or starts one: "/v1/client" becomes "/v1/client?_is_native=1".
  r.url =
      config.base_url + path + (path.find('?') == std::string::npos ? "?" : "&") + "_is_native=1";
  const auto current = get_header();
  r.headers = {
      {"authorization", current.value_or("")}, {"x-mobile", "1"}, {"accept", "application/json"}};
  log::debug(kLogTarget, [&] {
    return method + " " + r.url + " (authorization: " + mask_header(current) + ")";
  });
  auto response = transport->send(r);
  // Only a transport failure is an error here. An HTTP status such as 401 or 500 comes back as a
  // normal response, and the caller must check it.
  if (!response) {
    log::error(kLogTarget, [&] { return method + " " + r.url + " failed: " + response.error(); });
    return response;
  }
  log::debug(kLogTarget, [&] {
    return method + " " + r.url + " answered " + std::to_string(response->status);
  });
  remember_header_of(*response);
  return response;
}

ClerkClient::ClerkClient(ClerkFapiConfiguration configuration,
                         std::shared_ptr<FapiTransport> transport)
    : impl_(std::make_shared<Impl>()) {
  impl_->config = std::move(configuration);
  impl_->transport = std::move(transport);
}

const ClerkFapiConfiguration& ClerkClient::configuration() const { return impl_->config; }

bool ClerkClient::loaded() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->loaded;
}

// A second caller waits for the running load and then finds the state loaded. A failure leaves
// `loaded` false, so load can be called again.
std::expected<void, std::string> ClerkClient::load() {
  auto& s = *impl_;
  std::lock_guard loading(s.load_mutex);
  if (loaded()) return {};

  if (s.config.store) {
    auto environment = s.config.store->get(s.key("environment"));
    auto client = s.config.store->get(s.key("client"));
    // Both entries must be usable, or both are requested afresh. A cached null client is accepted:
    // it means signed out, whereas an absent entry means nothing was cached.
    if (environment && environment->is_object() && client &&
        (client->is_object() || client->is_null())) {
      std::lock_guard lock(s.mutex);
      s.environment = std::move(*environment);
      s.client = std::move(*client);
      s.loaded = true;
      log::debug(kLogTarget, [] {
        return std::string("Loaded the environment and the client from the cache");
      });
      return {};
    }
  }

  // The caller gets only the stage that failed; the detailed reason goes to the log.
  auto failed = [](const char* stage, const std::string& why) {
    log::error(kLogTarget, [&] { return std::string(stage) + ": " + why; });
    return std::unexpected(std::string(stage));
  };

  // Requested before the client, so a header returned here already goes out with the second
  // request.
  auto environment = s.request("GET", "/v1/environment");
  if (!environment) return failed("Failed to load Clerk environment", environment.error());
  if (environment->status < 200 || environment->status > 299) {
    return failed("Failed to load Clerk environment",
                  "status " + std::to_string(environment->status));
  }
  // With exceptions turned off, malformed text gives a discarded value, which fails the object
  // check below.
  Json env = Json::parse(environment->body, nullptr, false);
  if (!env.is_object())
    return failed("Failed to load Clerk environment", "the answer is not a JSON object");

  auto client = s.request("GET", "/v1/client");
  if (!client) return failed("Failed to load Clerk client", client.error());
  if (client->status == 401) {
    // The service no longer knows the stored client (revoked, or another instance): start signed
    // out with no header instead of failing every start until the store is removed by hand.
    log::debug(kLogTarget,
               [] { return std::string("The stored client was refused; starting without one"); });
    // Comes before the lock because set_header takes the same mutex, and after the request because
    // that may have stored a header from the 401 answer itself.
    s.set_header(std::nullopt);
    std::lock_guard lock(s.mutex);
    s.environment = env;
    s.client = nullptr;
    s.loaded = true;
    s.store_set("environment", std::move(env));
    s.store_set("client", nullptr);
    return {};
  }
  if (client->status < 200 || client->status > 299) {
    return failed("Failed to load Clerk client", "status " + std::to_string(client->status));
  }
  Json body = Json::parse(client->body, nullptr, false);
  if (!body.is_object())
    return failed("Failed to load Clerk client", "the answer is not a JSON object");
  // The client comes as {"response": CLIENT}; a mutating answer may carry it in "client" too.
  Json resource = body.value("response", Json());
  // When neither field holds an object, a null or absent client is accepted as signed out; another
  // type, such as a string, is an error.
  if (!resource.is_object()) resource = body.value("client", Json());
  if (!resource.is_object() && !resource.is_null()) {
    return failed("Failed to load Clerk client", "the client is not a JSON object");
  }

  // Nothing was written to the environment or client until both answers passed, and one lock
  // covers the pair, so readers never see one without the other.
  std::lock_guard lock(s.mutex);
  s.environment = env;
  s.client = resource;
  s.loaded = true;
  s.store_set("environment", std::move(env));
  s.store_set("client", std::move(resource));
  return {};
}

std::expected<Json, std::string> ClerkClient::client() const {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->loaded) return std::unexpected(std::string(kNotLoaded));
  return impl_->client;
}

std::expected<Json, std::string> ClerkClient::environment() const {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->loaded) return std::unexpected(std::string(kNotLoaded));
  if (!impl_->environment.is_object()) return std::unexpected(std::string("Missing environment"));
  return impl_->environment;
}

// Returns whether the client changed. An equal client is neither stored nor announced; a change to
// a non-object, such as null on signing out, is stored and returns true but calls no listener.
bool ClerkClient::set_client(const Json& client) {
  std::vector<std::shared_ptr<Listener>> listeners;
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->client == client) return false;
    impl_->client = client;
    impl_->store_set("client", client);
    // Copied so that the listeners run without the lock: one that calls back into this client
    // would otherwise deadlock.
    listeners = impl_->listeners;
  }
  if (!client.is_object()) return true;
  const auto active = active_resources(client);
  for (const auto& listener : listeners) {
    (*listener)(client, active.session, active.user, active.organization);
  }
  return true;
}

// A listener added after loading is called at once, on this thread, if there is a client object.
// Registering it and copying the client under one lock leaves no gap in which a change could be
// missed.
void ClerkClient::add_listener(Listener listener) {
  auto shared = std::make_shared<Listener>(std::move(listener));
  Json current;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->listeners.push_back(shared);
    if (!impl_->loaded || !impl_->client.is_object()) return;
    current = impl_->client;
  }
  const auto active = active_resources(current);
  (*shared)(current, active.session, active.user, active.organization);
}

std::optional<std::string> ClerkClient::get_client_authorization_header() const {
  return impl_->get_header();
}

void ClerkClient::set_client_authorization_header(std::optional<std::string> header) {
  impl_->set_header(std::move(header));
}

}  // namespace ulmio::signin

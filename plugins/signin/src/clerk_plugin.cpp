/*
 * Connects the authentication client to the shell: setup builds the client, three commands expose
 * it to the page, and auth events keep both sides in step. Setup stores the client as managed
 * state without loading it; the first "initialize" command loads it and then registers the
 * listeners for both directions. A client sent by the main window goes into set_client, whose
 * listener emits the changed state back to the windows as a "native" event. Every function reaches
 * the client through clerk_store, whose copies share one client state.
 */
#include "signin/clerk_plugin.h"

#include <exception>

#include "base/json_text.h"
#include "shell/arguments.h"
#include "shell/events.h"
#include "shell/settings.h"
#include "shell/store.h"
#include "signin/log.h"
#include "signin/store_adapter.h"

namespace ulmio::signin {
namespace {

using shell::Json;

constexpr std::string_view kEventsTarget = "clerk_plugin::events";
constexpr std::string_view kPluginTarget = "clerk_plugin";
// Only the main window's own pages speak for the signed-in state; the shell, not the page,
// names the sending window.
constexpr std::string_view kMainWindow = "main";

// The "header" argument: a string, or null when null or missing. The error is the shell's
// argument error.
std::expected<std::optional<std::string>, std::string> header_argument(const Json& payload) {
  // A payload that is not an object counts as a missing header, so the command then clears the
  // stored header instead of failing.
  if (!payload.is_object()) return std::nullopt;
  const auto it = payload.find("header");
  if (it == payload.end() || it->is_null()) return std::nullopt;
  auto header = shell::arguments::read_string(*it);
  if (!header) {
    return std::unexpected(shell::arguments::argument_error("set_client_authorization_header",
                                                            "header", header.error()));
  }
  return std::move(*header);
}

// Two different sources are checked here: received.source is the window label set by the shell,
// while event->source is text the sender wrote into the event. Dropping "native" keeps this
// plugin's own emissions from being applied again.
void on_auth_event(shell::AppHandle& app, const shell::EventListeners::Event& received) {
  if (received.source != kMainWindow) return;
  auto event = parse_auth_event(received.payload);
  if (!event) return;
  if (event->source == kNativeSource) return;
  log::debug(kPluginTarget, [&] { return "Received ClerkAuthEvent: " + debug_form(*event); });
  // Only the payload's client is applied. The session, user and organization that go out
  // afterwards are the ones the client hands to its listener. An unchanged client calls no
  // listener, which ends the exchange between page and plugin.
  auto state = clerk_store(app);
  if (!state) return;
  (void)state->client.set_client(event->payload.client);
}

// Without the shell's listener registry, initialisation still succeeds and native events still go
// out; only the direction from the page is lost.
void listen_auth_events(shell::AppHandle& app) {
  auto listeners = app.state<shell::EventListeners>();
  if (!listeners) {
    log::error(kPluginTarget,
               [] { return std::string("No event listeners: page auth events are not received"); });
    return;
  }
  // The handle is captured by reference, so it must outlive the registered listener. The same
  // holds for the change listener and the command tasks.
  listeners->listen(std::string(kAuthEventName), [&app](const shell::EventListeners::Event& e) {
    // Runs inside the shell's event dispatch: nothing may escape into it.
    try {
      on_auth_event(app, e);
    } catch (const std::exception& error) {
      log::error(kPluginTarget,
                 [&] { return std::string("Auth event not applied: ") + error.what(); });
    }
  });
}

// Runs `work` as a task and answers with its value or its error; nothing escapes the task.
template <class Work>
void answer_in_task(shell::AppHandle& app, const shell::Responder& responder, Work work) {
  // The responder is copied and the work moved into the task, because both outlive this call.
  // Running the work there also keeps a load that waits on the network out of handle.
  app.spawn_task([responder, work = std::move(work)]() mutable {
    try {
      std::expected<Json, std::string> result = work();
      if (result) {
        responder.resolve(std::move(*result));
      } else {
        responder.reject(std::move(result.error()));
      }
    } catch (const std::exception& e) {
      responder.reject(e.what());
    } catch (...) {
      responder.reject("unknown error");
    }
  });
}

class ClerkPlugin final : public shell::Plugin {
 public:
  explicit ClerkPlugin(ClerkPluginBuilder options) : options_(std::move(options)) {}

  std::string name() const override { return "clerk"; }

  // Fails on a missing or invalid key and on a store that cannot be opened, before any state is
  // managed. No load happens here, so a service that cannot be reached does not stop the setup.
  std::expected<void, std::string> initialize(shell::AppHandle& app) override {
    if (!options_.key()) return std::unexpected(std::string("Clerk: Missing publishable_key"));

    // A custom store wins over the shell store. With neither, the pointer stays null and the
    // client keeps its state in memory only.
    std::shared_ptr<ClerkCacheStore> store = options_.store();
    if (!store && options_.use_shell_store()) {
      auto opened = shell::open_store(app, kStoreFile);
      if (!opened) return std::unexpected(opened.error());
      store = std::make_shared<ClerkKeyValueStore>(std::move(*opened));
    }

    auto config = make_configuration(*options_.key(), options_.proxy(), options_.domain_name(),
                                     std::move(store));
    if (!config) return std::unexpected(config.error());

    auto transport = options_.fapi_transport();
    if (!transport) transport = make_http_transport(shell::settings_of(app).extra_trusted_ca);
    ClerkClient client(std::move(*config), std::move(transport));

    // State that is already managed is kept: a second setup leaves the earlier client and its
    // listeners in place and drops the one just built.
    if (!app.state<ClerkStoreInternal>()) {
      app.manage(std::make_shared<ClerkStoreInternal>(ClerkState{client, *options_.key()}));
    }
    if (!app.state<ClerkInitLockInner>()) app.manage(std::make_shared<ClerkInitLockInner>());
    return {};
  }

  // True means the command belongs to this plugin, even when it has already been rejected; false
  // is left for unknown names. Neither header command loads the client, so both can run before
  // "initialize".
  bool handle(shell::AppHandle& app, std::string_view command, shell::Invocation& call) override {
    const auto& responder = call.responder;
    if (command == "initialize") {
      answer_in_task(app, responder, [&app]() -> std::expected<Json, std::string> {
        auto reply = initialize_clerk(app);
        if (!reply) return std::unexpected(reply.error());
        return to_json(*reply);
      });
      return true;
    }
    if (command == "get_client_authorization_header") {
      answer_in_task(app, responder, [&app]() -> std::expected<Json, std::string> {
        auto state = clerk_store(app);
        if (!state) return std::unexpected(state.error());
        auto header = state->client.get_client_authorization_header();
        return header ? Json(*header) : Json(nullptr);
      });
      return true;
    }
    if (command == "set_client_authorization_header") {
      // The argument is decoded before the task starts, so a bad one is rejected at once and the
      // task owns its own copy of the header.
      auto header = header_argument(call.payload);
      if (!header) {
        responder.reject(header.error());
        return true;
      }
      answer_in_task(app, responder,
                     [&app, header = std::move(*header)]() -> std::expected<Json, std::string> {
                       auto state = clerk_store(app);
                       if (!state) return std::unexpected(state.error());
                       state->client.set_client_authorization_header(header);
                       return Json(nullptr);
                     });
      return true;
    }
    return false;
  }

 private:
  ClerkPluginBuilder options_;
};

}  // namespace

// The setters change a copy, so one partly filled builder can serve as the base for several. The
// copies still share the same store and transport objects.
ClerkPluginBuilder ClerkPluginBuilder::publishable_key(std::string key) const {
  auto next = *this;
  next.publishable_key_ = std::move(key);
  return next;
}

ClerkPluginBuilder ClerkPluginBuilder::proxy_url(std::string url) const {
  auto next = *this;
  next.proxy_url_ = std::move(url);
  return next;
}

ClerkPluginBuilder ClerkPluginBuilder::domain(std::string domain) const {
  auto next = *this;
  next.domain_ = std::move(domain);
  return next;
}

ClerkPluginBuilder ClerkPluginBuilder::custom_store(std::shared_ptr<ClerkCacheStore> store) const {
  auto next = *this;
  next.custom_store_ = std::move(store);
  return next;
}

ClerkPluginBuilder ClerkPluginBuilder::with_shell_store() const {
  auto next = *this;
  next.use_shell_store_ = true;
  return next;
}

ClerkPluginBuilder ClerkPluginBuilder::transport(std::shared_ptr<FapiTransport> transport) const {
  auto next = *this;
  next.transport_ = std::move(transport);
  return next;
}

// The plugin takes its own copy of the options and does not depend on the builder's lifetime.
std::unique_ptr<shell::Plugin> ClerkPluginBuilder::build() const {
  return std::make_unique<ClerkPlugin>(*this);
}

Json to_json(const ClerkInitResponse& response) {
  return Json{{"environment", response.environment},
              {"client", response.client},
              {"publishableKey", response.publishable_key}};
}

std::expected<ClerkState, std::string> clerk_store(shell::AppHandle& app) {
  auto internal = app.state<ClerkStoreInternal>();
  if (!internal) return std::unexpected(std::string("Clerk: the plugin is not set up"));
  return internal->clone();
}

std::expected<void, std::string> ensure_clerk_initialized(shell::AppHandle& app) {
  auto init_lock = app.state<ClerkInitLockInner>();
  if (!init_lock) return std::unexpected(std::string("Clerk: the plugin is not set up"));
  // The permit is taken before loaded() is checked: a second caller waits, then finds the client
  // loaded and returns without registering the listeners twice. std::mutex is not recursive and
  // the permit is still held while add_listener emits, so nothing that runs synchronously from
  // that emission may call this function.
  std::lock_guard permit(init_lock->permit);
  auto state = clerk_store(app);
  if (!state) return std::unexpected(state.error());
  if (state->client.loaded()) return {};
  // A failed load returns before any listener is registered and releases the permit, so the next
  // call simply tries again.
  if (auto loaded = state->client.load(); !loaded) return loaded;
  state->client.add_listener([&app](const Json& client, const std::optional<Json>& session,
                                    const std::optional<Json>& user,
                                    const std::optional<Json>& organization) {
    emit_clerk_auth_event(app, {client, session, user, organization});
  });
  listen_auth_events(app);
  return {};
}

void emit_clerk_auth_event(shell::AppHandle& app, const ClerkAuthEventPayload& payload) {
  log::debug(kEventsTarget, [&] { return "Emiting auth event: " + debug_form(payload); });
  // The "native" source is the mark by which on_auth_event recognises this plugin's own events.
  const Json event = to_json(ClerkAuthEvent{std::string(kNativeSource), payload});
  // A resource that is not UTF-8 would reach the page with U+FFFD in it, a different
  // resource than the one stored: it is not sent at all.
  if (!base::json::is_well_formed(event)) {
    log::error(kEventsTarget, [] {
      return std::string("Failed to emit clerk auth change: the resource is not valid UTF-8");
    });
    return;
  }
  // This runs inside the client's change listener, so a failed emission is only logged; otherwise
  // it would turn a successful load or set_client into an error.
  try {
    app.emit(kAuthEventName, event);
  } catch (const std::exception& e) {
    log::error(kEventsTarget,
               [&] { return std::string("Failed to emit clerk auth change: ") + e.what(); });
  }
}

std::expected<ClerkInitResponse, std::string> initialize_clerk(shell::AppHandle& app) {
  if (auto ready = ensure_clerk_initialized(app); !ready) return std::unexpected(ready.error());
  auto state = clerk_store(app);
  if (!state) return std::unexpected(state.error());
  // Client and environment are read after the load on every call, so a repeated "initialize"
  // answers with the client as it is now, including changes the page has sent since.
  auto client = state->client.client();
  if (!client) return std::unexpected(client.error());
  auto environment = state->client.environment();
  if (!environment) return std::unexpected(environment.error());
  return ClerkInitResponse{std::move(*environment), std::move(*client), state->publishable_key};
}

}  // namespace ulmio::signin

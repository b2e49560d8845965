// The "event" command group: pages listen to, stop listening to and emit application events.
//   listen   {event, handler}           → handler id; the page's dispatcher holds the callback
//   unlisten {event, eventId}           → null
//   emit     {event, payload?}          → null; every window that listens and native listeners
//   emit_to  {target, event, payload?}  → null; only the window `target` (a label, or an object
//                                         with a "label") and native listeners
#include "app_core.h"
#include "shell/plugins.h"

namespace shell::plugins {
namespace {

// Checks what a page sends with its event commands and hands the result to the application core,
// which holds the listeners and does the delivery; the plugin object keeps no state. listen, emit
// and emit_to first pass through event_arg, so their later payload lookups can rely on the payload
// being an object. unlisten needs only an id and makes its own object check. A refused argument
// still counts as handled, so the page gets that specific error and not a "not found" answer.
bool valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Establishes that the key exists and holds text before reading it. For example "app:ready/1" is
// accepted, while "app ready" is refused for its space.
std::expected<std::string, std::string> event_arg(const Invocation& call) {
  if (!call.payload.is_object() || !call.payload.contains("event") ||
      !call.payload["event"].is_string()) {
    return std::unexpected(std::string("missing event name"));
  }
  auto name = call.payload["event"].get<std::string>();
  if (!valid_event_name(name)) {
    return std::unexpected("invalid event name `" + name +
                           "`: only letters, digits and the characters - / : _ are allowed");
  }
  return name;
}

class CoreEventPlugin final : public Plugin {
 public:
  std::string name() const override { return "event"; }

  bool handle(AppHandle& app, std::string_view command, Invocation& call) override {
    auto* core = dynamic_cast<AppCore*>(&app);
    // Listeners and delivery are reached through AppCore, not AppHandle; any other handle makes
    // each command look unknown.
    if (!core) return false;
    if (command == "listen") {
      auto event = event_arg(call);
      if (!event) return call.responder.reject(event.error()), true;
      // A missing handler reads as null and fails the unsigned test, as do -7 and 7.5.
      const auto& h = call.payload.value("handler", Json());
      if (!h.is_number_unsigned()) return call.responder.reject("missing handler id"), true;
      const auto id = h.get<std::uint64_t>();
      core->page_listeners().add(call.window_label, *event, id);
      call.responder.resolve(id);
      return true;
    }
    if (command == "unlisten") {
      const auto& id = call.payload.is_object() ? call.payload.value("eventId", Json()) : Json();
      if (!id.is_number_unsigned()) return call.responder.reject("missing event id"), true;
      // Removal uses the calling window's label with the id, the same pair that listen registered.
      core->page_listeners().remove(call.window_label, id.get<std::uint64_t>());
      call.responder.resolve(nullptr);
      return true;
    }
    if (command == "emit" || command == "emit_to") {
      auto event = event_arg(call);
      if (!event) return call.responder.reject(event.error()), true;
      const Json payload = call.payload.value("payload", Json());
      std::optional<std::string> target;
      if (command == "emit_to") {
        const auto& t = call.payload.value("target", Json());
        if (t.is_string()) {
          target = t.get<std::string>();
        } else if (t.is_object() && t.value("label", Json()).is_string()) {
          target = t["label"].get<std::string>();
        } else {
          return call.responder.reject("missing target label"), true;
        }
      }
      // The view points into `target`, which stays alive until this call has returned.
      core->deliver_event(*event, payload, call.window_label,
                          target ? std::optional<std::string_view>(*target) : std::nullopt);
      call.responder.resolve(nullptr);
      return true;
    }
    return false;
  }
};

}  // namespace

std::unique_ptr<Plugin> make_core_event_plugin() { return std::make_unique<CoreEventPlugin>(); }

}  // namespace shell::plugins

// The "notification" plugin: desktop notifications through org.freedesktop.Notifications on the
// session bus. The desktop asks the user nothing before showing them, so permission is granted.
#include <gio/gio.h>

#include <memory>

#include "base/glib_ptr.h"
#include "plugin_support.h"
#include "shell/arguments.h"
#include "shell/plugins.h"

namespace shell::plugins {
namespace {

// Serves both as the bus name to call and as the interface that holds Notify.
constexpr const char* kBusName = "org.freedesktop.Notifications";
constexpr const char* kObjectPath = "/org/freedesktop/Notifications";

// Replaces the page's Notification interface with one that goes through this plugin.
constexpr const char* kPageScript = R"JS((function () {
  const call = (command, args) =>
    fetch("ipc://localhost/" + encodeURIComponent("plugin:notification|" + command),
          { method: "POST", body: JSON.stringify(args || {}) });
  class ShellNotification extends EventTarget {
    constructor(title, options) {
      super();
      this.title = String(title);
      this.body = (options && options.body) || "";
      this.icon = (options && options.icon) || "";
      this.onclick = null; this.onshow = null; this.onerror = null; this.onclose = null;
      call("notify", { options: { title: this.title, body: this.body, icon: this.icon } })
        .then(() => { if (this.onshow) this.onshow(new Event("show")); })
        .catch(() => { if (this.onerror) this.onerror(new Event("error")); });
    }
    close() {}
    static get permission() { return "granted"; }
    static requestPermission(callback) {
      if (typeof callback === "function") callback("granted");
      return Promise.resolve("granted");
    }
  }
  Object.defineProperty(window, "Notification", { value: ShellNotification, configurable: true });
})();)JS";

// The text of one notification, copied out of the payload. An absent body or icon is an empty
// string.
struct Notice {
  std::string title;
  std::string body;
  std::string icon;
};

// Ends the call begun in send. The data is the heap copy of the Responder released there; taking
// it back into a unique_ptr first frees it on both paths. The id in the service's reply is
// dropped, and the page's call is resolved with null.
void on_sent(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Responder> responder(static_cast<Responder*>(data));
  glib::ErrorPtr error;
  glib::VariantPtr reply(
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
  if (!reply) {
    responder->reject("failed to show the notification: " + std::string(error.message()));
    return;
  }
  responder->resolve(nullptr);
}

// Holds no state: only "notify", "show" and "batch" reach the bus, and the other known commands
// get fixed answers.
class NotificationPlugin final : public Plugin {
 public:
  std::string name() const override { return "notification"; }

  std::vector<std::string> page_scripts() const override { return {kPageScript}; }

  // Returns false, with the call left unanswered, only for a command it does not know. True means
  // that the call was answered here or, for a single notification handed to the bus, will be
  // answered by on_sent.
  bool handle(AppHandle& app, std::string_view command, Invocation& call) override {
    if (command == "is_permission_granted") {
      call.responder.resolve(true);
    } else if (command == "request_permission" || command == "permission_state") {
      call.responder.resolve("granted");
    } else if (command == "check_permissions") {
      call.responder.resolve(Json{{"display", "granted"}});
    } else if (command == "get_pending" || command == "get_active" || command == "list_channels") {
      call.responder.resolve(Json::array());
    } else if (command == "cancel" || command == "remove_active" ||
               command == "register_action_types" || command == "register_listener" ||
               command == "create_channel" || command == "delete_channel") {
      call.responder.resolve(nullptr);
    } else if (command == "notify" || command == "show") {
      auto notice = read_notice(call.payload, command);
      if (!notice) {
        call.responder.reject(notice.error());
      } else {
        send(app, *notice, call.responder);
      }
    } else if (command == "batch") {
      const Json* list = support::member(call.payload, "notifications");
      if (!list || !list->is_array()) {
        // Tells a value of the wrong type from an absent key, so that the rejection names the
        // actual problem.
        const auto reason = list ? shell::arguments::invalid_type(*list, "a sequence")
                                 : shell::arguments::missing_key(command, "notifications");
        call.responder.reject(support::arg_error(command, "notifications", reason));
        return true;
      }
      // Each item is wrapped as "options" so that read_notice takes it like a single notification.
      // An item that cannot be read is skipped and the rest still go out. The items get a
      // Responder of their own, since the page's call is answered once, after the loop, without
      // waiting for the bus.
      for (const auto& item : *list) {
        auto notice = read_notice(Json{{"options", item}}, command);
        if (notice) send(app, *notice, Responder());
      }
      call.responder.resolve(nullptr);
    } else {
      return false;
    }
    return true;
  }

 private:
  // Takes the fields from "options" if present, otherwise from the payload itself, so {"options":
  // {"title": "Hi"}} and {"title": "Hi"} give the same Notice. The title is required. The result
  // owns its strings, which matters in a batch, where the payload is a temporary.
  static std::expected<Notice, std::string> read_notice(const Json& payload,
                                                        std::string_view command) {
    const Json* options = support::member(payload, "options");
    const Json& o = options ? *options : payload;
    support::Args args(o, command);
    auto title = args.string("title");
    if (!title) return std::unexpected(title.error());
    auto body = args.optional_string("body");
    if (!body) return std::unexpected(body.error());
    auto icon = args.optional_string("icon");
    if (!icon) return std::unexpected(icon.error());
    return Notice{*title, body->value_or(""), icon->value_or("")};
  }

  static void send(AppHandle& app, const Notice& n, const Responder& responder) {
    glib::ErrorPtr error;
    // Waits for the session bus if it is not connected yet; GIO shares one connection across the
    // process, and this reference to it is dropped on return. Without a bus the responder is
    // rejected at once and on_sent never runs.
    auto bus = glib::ObjectPtr<GDBusConnection>::adopt(
        g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (!bus) {
      responder.reject("failed to show the notification: " + std::string(error.message()));
      return;
    }
    // Both stay empty, as no actions or hints are sent, but the signature of Notify demands them.
    // g_variant_new consumes the builders, so they need no clearing.
    GVariantBuilder actions, hints;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    const std::string app_name = app.context().package.name;
    // The reply comes after this function has returned, so the responder is copied to the heap and
    // its ownership passes to on_sent.
    auto pending = std::make_unique<Responder>(responder);
    // The 0 replaces no earlier notification, and the -1 leaves the time on screen to the service.
    // The call fails if no reply comes within 10000 ms or if the reply is not a single unsigned
    // integer; on_sent then gets the error.
    g_dbus_connection_call(bus.get(), kBusName, kObjectPath, kBusName, "Notify",
                           g_variant_new("(susssasa{sv}i)", app_name.c_str(), 0u, n.icon.c_str(),
                                         n.title.c_str(), n.body.c_str(), &actions, &hints, -1),
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &on_sent,
                           pending.release());
  }
};

}  // namespace

std::unique_ptr<Plugin> make_notification_plugin() {
  return std::make_unique<NotificationPlugin>();
}

}  // namespace shell::plugins

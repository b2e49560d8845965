// Notifications reach the desktop's notification service: a stand-in for it is served on a
// private session bus, and what the plugin sends is checked there.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include "plugin_call.h"
#include "shell/plugins.h"

namespace {

using shell::Json;

// Implements just enough of the notification interface to record one call and answer it. The
// fixture starts the bus, connects, registers the object and then claims the name. A Notify call
// lands in on_method, which fills received_ for the test to compare. Service and test share the
// default main context, so calls are handled only while the test iterates it.
constexpr const char* kIntrospection = R"XML(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
  </interface>
</node>)XML";

// Holds copies, because the strings in a call's parameters die with them. The count shows whether
// a refused request still reached the bus.
struct Received {
  std::string app_name, icon, summary, body;
  int calls = 0;
};

void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
               GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
  auto* r = static_cast<Received*>(data);
  if (g_strcmp0(method, "Notify") == 0) {
    const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    // The & forms borrow pointers into params instead of allocating, so nothing is freed here.
    // Each nullptr skips one value, and the format must match the argument types declared in the
    // XML.
    g_variant_get(params, "(&su&s&s&sasa{sv}i)", &app, nullptr, &icon, &summary, &body, nullptr,
                  nullptr, nullptr);
    r->app_name = app;
    r->icon = icon;
    r->summary = summary;
    r->body = body;
    ++r->calls;
    // The reply has to match the declared "u" result; without one the caller would be left
    // waiting.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 7u));
  }
}

class Notifications : public ::testing::Test {
 protected:
  void SetUp() override {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    // Starting the test bus points the session address at it, so this must precede g_bus_get_sync,
    // or the connection would go to the user's real desktop.
    g_test_dbus_up(bus_);
    GError* error = nullptr;
    connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    ASSERT_NE(connection_, nullptr) << (error ? error->message : "");
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable = {on_method, nullptr, nullptr, {}};
    registration_ = g_dbus_connection_register_object(connection_, "/org/freedesktop/Notifications",
                                                      info->interfaces[0], &vtable, &received_,
                                                      nullptr, nullptr);
    // The registration keeps its own reference to the interface description.
    g_dbus_node_info_unref(info);
    owner_ = g_bus_own_name_on_connection(connection_, "org.freedesktop.Notifications",
                                          G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr, nullptr,
                                          nullptr);
    // Let the name request go out before a client asks for the name.
    for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  }
  void TearDown() override {
    g_bus_unown_name(owner_);
    g_dbus_connection_unregister_object(connection_, registration_);
    // The connection is released before the bus is brought down, since g_test_dbus_down expects
    // the shared session connection to go away.
    g_object_unref(connection_);
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }

  // Calls the plugin and runs the main loop until the call is answered.
  ulmio::testing::Answer notify(shell::Plugin& plugin, ulmio::testing::FakeApp& app, Json payload) {
    // A blocking call would stop this thread from running the loop that serves the reply.
    auto future = ulmio::testing::call_async(plugin, app, "notify", std::move(payload));
    for (int i = 0;
         i < 20000 && future.wait_for(std::chrono::seconds(0)) != std::future_status::ready; ++i) {
      // TRUE sleeps until an event arrives, while the zero wait above only polls the future.
      g_main_context_iteration(nullptr, TRUE);
    }
    return future.get();
  }

  GTestDBus* bus_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  guint registration_ = 0;
  guint owner_ = 0;
  Received received_;
};

TEST_F(Notifications, AreSentToTheDesktopService) {
  auto plugin = shell::plugins::make_notification_plugin();
  ulmio::testing::FakeApp app{ulmio::testing::plugin_app()};
  auto a =
      notify(*plugin, app, {{"options", {{"title", "Task done"}, {"body", "3 files written"}}}});
  ASSERT_TRUE(a.ok) << a.value;
  EXPECT_EQ(received_.calls, 1);
  EXPECT_EQ(received_.app_name, "Ulmio");
  EXPECT_EQ(received_.summary, "Task done");
  EXPECT_EQ(received_.body, "3 files written");

  a = notify(*plugin, app, {{"options", {{"body", "no title"}}}});
  EXPECT_FALSE(a.ok);
  // Still one call: the missing title was refused before anything was sent.
  EXPECT_EQ(received_.calls, 1);

  // The plain call is enough, as an ACL refusal needs no reply from the service.
  a = ulmio::testing::call(*plugin, app, "notify", {{"options", {{"title", "x"}}}}, "companion");
  EXPECT_EQ(a.error(), "Command plugin:notification|notify not allowed by ACL");
}

}  // namespace

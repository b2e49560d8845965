// The "clerk" plugin as the application drives it: setup, the three commands, the init permit,
// the auth event both ways and the "clerk-store" file across a restart.
#include "signin/clerk_plugin.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "../manifest/plugins/plugin_call.h"
#include "shell/events.h"
#include "signin/log.h"
#include "signin_fakes.h"

namespace {

namespace fs = std::filesystem;
using shell::Json;
using ulmio::signin::ClerkPluginBuilder;
using ulmio::testing::call;
using ulmio::testing::FakeApp;
using ulmio::testing::FakeFapi;

constexpr const char* kKey = "pk_test_MTI3LjAuMC4xOjg0NDMk";

class ClerkPlugin : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(ULMIO_TEST_BINARY_DIR) /
           ("clerk_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fapi_->serve_signed_in();
  }
  void TearDown() override {
    ulmio::signin::log::set_sink({});
    fs::remove_all(dir_);
  }

  // An application as start-up leaves it: event listeners, then the plugin set up.
  std::unique_ptr<FakeApp> start_app(std::unique_ptr<shell::Plugin>& plugin,
                                     std::shared_ptr<ulmio::signin::FapiTransport> fapi = nullptr) {
    auto app = std::make_unique<FakeApp>(ulmio::testing::plugin_app(dir_));
    app->manage(std::make_shared<shell::EventListeners>());
    plugin = ClerkPluginBuilder()
                 .publishable_key(kKey)
                 .with_shell_store()
                 .transport(fapi ? fapi : fapi_)
                 .build();
    auto ready = plugin->initialize(*app);
    EXPECT_TRUE(ready) << ready.error();
    return app;
  }

  // The event as the shell hands a page's emit to native listeners.
  static void page_emits(FakeApp& app, const Json& payload, std::string window = "main") {
    app.state<shell::EventListeners>()->notify(
        {ulmio::signin::kAuthEventName, payload, window, ""});
  }
  static std::vector<FakeApp::Event> auth_events(const FakeApp& app) {
    std::vector<FakeApp::Event> out;
    for (const auto& e : app.events) {
      if (e.name == ulmio::signin::kAuthEventName) out.push_back(e);
    }
    return out;
  }

  fs::path dir_;
  std::shared_ptr<FakeFapi> fapi_ = std::make_shared<FakeFapi>();
};

TEST_F(ClerkPlugin, SetupErrors) {
  FakeApp app{ulmio::testing::plugin_app(dir_)};
  EXPECT_EQ(ClerkPluginBuilder().build()->initialize(app).error(),
            "Clerk: Missing publishable_key");
  EXPECT_EQ(ClerkPluginBuilder().publishable_key("pk_live_").build()->initialize(app).error(),
            "Publishable key not valid.");
  EXPECT_EQ(ClerkPluginBuilder().publishable_key("pk_live_%%%%").build()->initialize(app).error(),
            "Failed to decode frontend API");
  EXPECT_FALSE(app.state<ulmio::signin::ClerkStoreInternal>());

  const ClerkPluginBuilder empty;
  EXPECT_FALSE(empty.key() || empty.proxy() || empty.domain_name() || empty.store() ||
               empty.use_shell_store());
  auto configured = empty.publishable_key(kKey).with_shell_store();
  EXPECT_EQ(configured.key(), std::optional<std::string>(kKey));
  EXPECT_TRUE(configured.use_shell_store());
  EXPECT_FALSE(empty.key());  // each setter hands back a new builder
}

TEST_F(ClerkPlugin, InitializeRepliesTheStateOnceLoadedAndEmitsOnce) {
  std::unique_ptr<shell::Plugin> plugin;
  auto app = start_app(plugin);
  EXPECT_EQ(plugin->name(), "clerk");

  auto reply = call(*plugin, *app, "initialize");
  ASSERT_TRUE(reply.ok) << reply.error();
  EXPECT_EQ(reply.value, (Json{{"environment", ulmio::testing::kEnvironment},
                               {"client", ulmio::testing::signed_in_client()},
                               {"publishableKey", kKey}}));
  // The first load emits the current state once, from "native", to every window.
  auto events = auth_events(*app);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].target, "");
  EXPECT_EQ(events[0].payload["source"], "native");
  EXPECT_EQ(events[0].payload["payload"]["session"]["id"], "sess_1");
  EXPECT_EQ(events[0].payload["payload"]["organization"]["id"], "org_1");

  // A page reload initialises again: no second load, no second event.
  auto again = call(*plugin, *app, "initialize");
  ASSERT_TRUE(again.ok);
  EXPECT_EQ(again.value, reply.value);
  EXPECT_EQ(fapi_->count("environment"), 1u);
  EXPECT_EQ(auth_events(*app).size(), 1u);

  // The companion window holds no permission for the plugin's commands.
  auto refused = call(*plugin, *app, "initialize", Json::object(), "companion");
  EXPECT_FALSE(refused.ok);
  // Commands the plugin does not have are left to the shell.
  shell::Invocation other;
  other.command = "plugin:clerk|sign_out";
  EXPECT_FALSE(plugin->handle(*app, "sign_out", other));
}

TEST_F(ClerkPlugin, ConcurrentInitialiseCallsLoadOnce) {
  std::unique_ptr<shell::Plugin> plugin;
  auto app = start_app(plugin);
  fapi_->hold();
  constexpr int kCallers = 4;
  std::vector<std::thread> callers;
  std::vector<std::expected<void, std::string>> results(kCallers);
  for (int i = 0; i < kCallers; ++i) {
    callers.emplace_back([&, i] { results[i] = ulmio::signin::ensure_clerk_initialized(*app); });
  }
  fapi_->wait_for_request();  // one caller holds the permit and is loading
  // The header commands answer meanwhile: the page's own requests must not wait for the load.
  ASSERT_TRUE(
      call(*plugin, *app, "set_client_authorization_header", {{"header", "Bearer during"}}).ok);
  EXPECT_EQ(call(*plugin, *app, "get_client_authorization_header").value, "Bearer during");
  fapi_->release();
  for (auto& t : callers) t.join();
  for (const auto& r : results) EXPECT_TRUE(r);
  EXPECT_EQ(fapi_->count("environment"), 1u);
  EXPECT_EQ(fapi_->count("client"), 1u);
  EXPECT_EQ(auth_events(*app).size(), 1u) << "one change listener";
}

TEST_F(ClerkPlugin, AFailedLoadReleasesThePermitAndRegistersNothing) {
  std::unique_ptr<shell::Plugin> plugin;
  auto app = start_app(plugin);
  fapi_->fail_all = true;
  auto failed = call(*plugin, *app, "initialize");
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.value, "Failed to load Clerk environment");
  page_emits(*app, {{"source", "main"},
                    {"payload", {{"client", ulmio::testing::signed_in_client("client_2")}}}});
  EXPECT_TRUE(auth_events(*app).empty()) << "no listener yet";

  fapi_->fail_all = false;
  auto retried = call(*plugin, *app, "initialize");
  ASSERT_TRUE(retried.ok) << retried.error();
  EXPECT_EQ(retried.value["client"]["id"], "client_1");
}

TEST_F(ClerkPlugin, HeaderCommands) {
  std::unique_ptr<shell::Plugin> plugin;
  auto app = start_app(plugin);
  // Neither waits for initialisation.
  EXPECT_EQ(call(*plugin, *app, "get_client_authorization_header").value, Json(nullptr));
  auto set = call(*plugin, *app, "set_client_authorization_header", {{"header", "Bearer abc"}});
  ASSERT_TRUE(set.ok);
  EXPECT_EQ(set.value, Json(nullptr));
  EXPECT_EQ(call(*plugin, *app, "get_client_authorization_header").value, "Bearer abc");

  for (const auto& [value, described] : std::vector<std::pair<Json, std::string>>{
           {Json(5), "integer `5`"},
           {Json(1e20), "floating point `100000000000000000000.0`"},
           {Json(true), "boolean `true`"},
           {Json::array(), "sequence"},
           {Json::object(), "map"}}) {
    auto wrong = call(*plugin, *app, "set_client_authorization_header", {{"header", value}});
    EXPECT_FALSE(wrong.ok);
    EXPECT_EQ(wrong.value,
              "invalid args `header` for command `set_client_authorization_header`: "
              "invalid type: " +
                  described + ", expected a string");
  }
  EXPECT_EQ(call(*plugin, *app, "get_client_authorization_header").value, "Bearer abc");

  ASSERT_TRUE(call(*plugin, *app, "set_client_authorization_header", {{"header", nullptr}}).ok);
  EXPECT_EQ(call(*plugin, *app, "get_client_authorization_header").value, Json(nullptr));
  ASSERT_TRUE(call(*plugin, *app, "set_client_authorization_header", {{"header", "Bearer x"}}).ok);
  ASSERT_TRUE(
      call(*plugin, *app, "set_client_authorization_header", Json::object()).ok);  // missing: null
  EXPECT_EQ(call(*plugin, *app, "get_client_authorization_header").value, Json(nullptr));
}

TEST_F(ClerkPlugin, PageEventsReachTheClientAndOnlyChangesGoBack) {
  std::unique_ptr<shell::Plugin> plugin;
  auto app = start_app(plugin);
  ASSERT_TRUE(call(*plugin, *app, "initialize").ok);
  ASSERT_EQ(auth_events(*app).size(), 1u);
  auto held = [&] { return ulmio::signin::clerk_store(*app).value().client.client().value(); };

  auto signed_out = ulmio::testing::signed_in_client();
  signed_out["sessions"] = Json::array();
  signed_out["last_active_session_id"] = nullptr;
  const Json from_main = {{"source", "main"},
                          {"payload",
                           {{"client", signed_out},
                            {"session", nullptr},
                            {"user", nullptr},
                            {"organization", nullptr}}}};

  // Ignored: another window, the native half's own echo, a page claiming to be native, no client.
  page_emits(*app, from_main, "companion");
  page_emits(*app, Json{{"source", "native"}, {"payload", from_main["payload"]}}, "");
  page_emits(*app, Json{{"source", "native"}, {"payload", from_main["payload"]}}, "main");
  page_emits(*app, Json{{"source", "main"}, {"payload", {{"session", nullptr}}}}, "main");
  page_emits(*app, Json("not json"), "main");
  EXPECT_EQ(held(), ulmio::testing::signed_in_client());
  EXPECT_EQ(auth_events(*app).size(), 1u);

  // Applied: the change goes back to every window from "native".
  page_emits(*app, from_main);
  EXPECT_EQ(held(), signed_out);
  auto events = auth_events(*app);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].payload, (Json{{"source", "native"},
                                     {"payload",
                                      {{"client", signed_out},
                                       {"session", nullptr},
                                       {"user", nullptr},
                                       {"organization", nullptr}}}}));

  // The same client again (here as JSON text): applied, nothing to echo.
  page_emits(*app, Json(from_main.dump()));
  EXPECT_EQ(auth_events(*app).size(), 2u);
}

TEST_F(ClerkPlugin, LogLinesMaskTokens) {
  std::vector<std::string> lines;
  std::mutex m;
  ulmio::signin::log::set_sink(
      [&](ulmio::signin::log::Level, std::string_view target, std::string_view text) {
        std::lock_guard lock(m);
        lines.push_back(std::string(target) + " " + std::string(text));
      });
  fapi_->answers["client"].headers = {{"Authorization", "Bearer secret-client-token"}};
  std::unique_ptr<shell::Plugin> plugin;
  auto app = start_app(plugin);
  ASSERT_TRUE(
      call(*plugin, *app, "set_client_authorization_header", {{"header", "Bearer secret-old"}}).ok);
  ASSERT_TRUE(call(*plugin, *app, "initialize").ok);
  auto changed = ulmio::testing::signed_in_client("client_2");
  page_emits(*app, {{"source", "main"}, {"payload", {{"client", changed}}}});

  std::lock_guard lock(m);
  bool emitted = false, received = false;
  for (const auto& line : lines) {
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    EXPECT_EQ(line.find("eyJh.eyJw.sig"), std::string::npos) << line;
    emitted = emitted || line.starts_with("clerk_plugin::events Emiting auth event: {");
    received = received || line.starts_with("clerk_plugin Received ClerkAuthEvent: {");
  }
  EXPECT_TRUE(emitted && received);
}

TEST_F(ClerkPlugin, TheStoreOutlivesARestart) {
  {
    std::unique_ptr<shell::Plugin> plugin;
    auto app = start_app(plugin);
    ASSERT_TRUE(call(*plugin, *app, "initialize").ok);
    ASSERT_TRUE(
        call(*plugin, *app, "set_client_authorization_header", {{"header", "Bearer kept"}}).ok);
  }  // the application ends: pending store changes are written

  const auto file = dir_ / "clerk-store";
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  Json saved = Json::parse(std::ifstream(file));
  EXPECT_EQ(saved["ClerkFapi:authorization_header"], "Bearer kept");
  EXPECT_EQ(saved["ClerkFapi:environment"], ulmio::testing::kEnvironment);
  EXPECT_EQ(saved["ClerkFapi:client"], ulmio::testing::signed_in_client());

  // The next run: the header is there before initialisation, and initialisation needs no network.
  auto offline = std::make_shared<FakeFapi>();
  offline->fail_all = true;
  std::unique_ptr<shell::Plugin> plugin;
  auto app = start_app(plugin, offline);
  EXPECT_EQ(call(*plugin, *app, "get_client_authorization_header").value, "Bearer kept");
  auto reply = call(*plugin, *app, "initialize");
  ASSERT_TRUE(reply.ok) << reply.error();
  EXPECT_EQ(reply.value["client"], ulmio::testing::signed_in_client());
  EXPECT_TRUE(offline->requests.empty());
}

}  // namespace

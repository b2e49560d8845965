// Building the application and routing IPC calls, without a display.
#include <gtest/gtest.h>

#include "app_core.h"
#include "shell/builder.h"

namespace shell {
namespace {

// Owned by the test and referred to by its plugins, so it has to outlive them; it can still be
// read after a failed build.
struct Recorder {
  std::vector<std::string> initialised;
};

// Notes its initialisation and, for "hello", echoes the window and scope it was handed, which lets
// a test see what dispatch passed on. A non-empty failure text makes initialize fail with it.
class RecordingPlugin final : public Plugin {
 public:
  RecordingPlugin(std::string name, Recorder& r, std::string failure = {})
      : name_(std::move(name)), recorder_(r), failure_(std::move(failure)) {}
  std::string name() const override { return name_; }
  std::expected<void, std::string> initialize(AppHandle&) override {
    // Recorded before the failure is returned, so a plugin that fails appears in the list too.
    recorder_.initialised.push_back(name_);
    if (!failure_.empty()) return std::unexpected(failure_);
    return {};
  }
  bool handle(AppHandle&, std::string_view command, Invocation& call) override {
    // False means that the command is unknown here; the call is left unanswered and dispatch
    // answers that it was not found.
    if (command != "hello") return false;
    call.responder.resolve(
        Json{{"plugin", name_}, {"window", call.window_label}, {"allow", call.admission.allow}});
    return true;
  }

 private:
  std::string name_;
  Recorder& recorder_;
  std::string failure_;
};

TEST(Builder, InitialisesPluginsInOrderAndStopsAtTheFirstFailure) {
  Recorder r;
  auto built = Builder()
                   .plugin(std::make_unique<RecordingPlugin>("one", r))
                   .plugin(std::make_unique<RecordingPlugin>("two", r, "no key configured"))
                   .plugin(std::make_unique<RecordingPlugin>("three", r))
                   .build(AppContext{});
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error(), "failed to initialize plugin `two`: no key configured");
  // "two" is listed because it was started before it failed; "three" is absent, so the build
  // stopped there.
  EXPECT_EQ(r.initialised, (std::vector<std::string>{"one", "two"}));
}

TEST(Builder, BuildsWhenEveryPluginInitialises) {
  Recorder r;
  auto built = Builder()
                   .plugin(std::make_unique<RecordingPlugin>("one", r))
                   .plugin(std::make_unique<RecordingPlugin>("two", r))
                   .build(AppContext{});
  ASSERT_TRUE(built) << built.error();
  EXPECT_EQ(r.initialised, (std::vector<std::string>{"one", "two"}));
}

// The application's settings reach the plugins while they initialise; without any, none apply.
TEST(Builder, PluginsSeeTheSettingsHandedToTheBuilder) {
  // Copies the settings into a variable of the test, because the built application and this plugin
  // are gone once the build expression below ends.
  class SettingsReader final : public Plugin {
   public:
    explicit SettingsReader(Settings& seen) : seen_(seen) {}
    std::string name() const override { return "reader"; }
    std::expected<void, std::string> initialize(AppHandle& app) override {
      seen_ = settings_of(app);
      return {};
    }
    bool handle(AppHandle&, std::string_view, Invocation&) override { return false; }

   private:
    Settings& seen_;
  };
  Settings given;
  given.extra_trusted_ca = "/certs/dev.pem";
  given.trusted_ca_origins = {"https://127.0.0.1:8443"};
  given.webdriver_automation = true;
  given.automation_window = "main";
  Settings seen;
  ASSERT_TRUE(
      Builder().settings(given).plugin(std::make_unique<SettingsReader>(seen)).build(AppContext{}));
  EXPECT_EQ(seen.extra_trusted_ca, "/certs/dev.pem");
  EXPECT_EQ(seen.trusted_ca_origins, given.trusted_ca_origins);
  EXPECT_TRUE(seen.webdriver_automation);
  EXPECT_EQ(seen.automation_window, "main");

  Settings defaults;
  ASSERT_TRUE(Builder().plugin(std::make_unique<SettingsReader>(defaults)).build(AppContext{}));
  EXPECT_TRUE(defaults.extra_trusted_ca.empty());
  EXPECT_FALSE(defaults.webdriver_automation);
  EXPECT_TRUE(defaults.automation_window.empty());
}

// Admits "allowed" commands for "main" only, with one scope entry.
class TestChecker final : public PermissionChecker {
 public:
  std::expected<Admission, std::string> admit(std::string_view window, std::string_view plugin,
                                              std::string_view command) const override {
    // The plugin name is not looked at, so a call to an unregistered plugin can pass and reach the
    // lookup. "missing" is admitted so that the plugin's own refusal of a command can be tested.
    if (window == "main" && (command == "hello" || command == "missing")) {
      Admission a;
      a.allow.push_back(Json{{"path", "$HOME/**"}});
      return a;
    }
    return std::unexpected(std::string(plugin) + "." + std::string(command) +
                           " not allowed on window " + std::string(window));
  }
};

// Runs calls through a real AppCore with one plugin, "greeter", and an invoke handler whose
// commands each show one way for a body to end: answering, throwing, answering later or not
// knowing the name.
class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::unique_ptr<Plugin>> plugins;
    plugins.push_back(std::make_unique<RecordingPlugin>("greeter", recorder_));
    AppContext context;
    context.permissions = std::make_shared<TestChecker>();
    core_ = std::make_unique<AppCore>(
        std::move(context), std::move(plugins),
        [this](AppHandle&, Invocation& call) {
          if (call.command == "open_app") {
            call.responder.resolve("opened " + call.payload.value("name", std::string()));
            return true;
          }
          if (call.command == "throws") throw std::runtime_error("body failed");
          if (call.command == "note") {
            notes_.push_back(call.payload.value("n", 0));
            call.responder.resolve(nullptr);
            return true;
          }
          if (call.command == "later") {
            // The copy keeps the call open after the handler returns true, so the command counts
            // as handled although no answer has been given.
            kept_ = call.responder;  // answered some other time
            return true;
          }
          return false;
        },
        nullptr);
  }
  // Sends one call and returns its answer. The answer starts as "no answer", so a call that was
  // dropped is not mistaken for a real result. The responder writes to a local variable, so it has
  // to be used before dispatch returns.
  std::pair<bool, Json> call(std::string command, Json payload, std::string window = "main",
                             std::vector<AheadCall> ahead = {}) {
    std::pair<bool, Json> answer{false, Json("no answer")};
    Invocation inv;
    inv.command = std::move(command);
    inv.payload = std::move(payload);
    inv.window_label = std::move(window);
    inv.ahead = std::move(ahead);
    inv.responder = Responder([&](bool ok, Json v) { answer = {ok, std::move(v)}; });
    core_->dispatch(std::move(inv));
    return answer;
  }
  Recorder recorder_;
  std::vector<int> notes_;
  Responder kept_;
  // Declared last and so destroyed first, while the recorder and notes that its plugin and handler
  // refer to still exist.
  std::unique_ptr<AppCore> core_;
};

TEST_F(DispatchTest, OwnCommandsGoToTheInvokeHandler) {
  EXPECT_EQ(call("open_app", {{"name", "Files"}}), std::make_pair(true, Json("opened Files")));
  // The companion succeeds although the checker admits just "main": the application's own commands
  // do not pass through the checker.
  EXPECT_EQ(call("open_app", {{"name", "Files"}}, "companion"),
            std::make_pair(true, Json("opened Files")));
}

TEST_F(DispatchTest, UnknownNamesAreNotFound) {
  EXPECT_EQ(call("browser_reload", Json::object()),
            std::make_pair(false, Json("Command browser_reload not found")));
  // The checker admits "hello" for main whatever the plugin, so this refusal comes from the plugin
  // lookup.
  EXPECT_EQ(call("plugin:nope|hello", Json::object()),
            std::make_pair(false, Json("Command plugin:nope|hello not found")));
  // A window that may not call a command is refused before the plugin is looked up, so it
  // cannot tell registered plugins from others.
  EXPECT_EQ(call("plugin:menu|new", Json::object(), "companion"),
            std::make_pair(false, Json("menu.new not allowed on window companion")));
  // Admitted, but the plugin has no such command.
  EXPECT_EQ(call("plugin:greeter|missing", Json::object()),
            std::make_pair(false, Json("Command plugin:greeter|missing not found")));
}

TEST_F(DispatchTest, PluginCommandsPassThePermissionCheckerWithTheirScopes) {
  auto [ok, value] = call("plugin:greeter|hello", Json::object());
  ASSERT_TRUE(ok) << value;
  EXPECT_EQ(value["plugin"], "greeter");
  EXPECT_EQ(value["window"], "main");
  // The single entry set by the checker arrives at the plugin unchanged, so a plugin can rely on
  // the scope it finds in the call.
  EXPECT_EQ(value["allow"], Json::array({{{"path", "$HOME/**"}}}));
  EXPECT_EQ(call("plugin:greeter|hello", Json::object(), "companion"),
            std::make_pair(false, Json("greeter.hello not allowed on window companion")));
}

// A page sends a call ahead of its later ones when what they do must come after it: each runs,
// in order, before the call it came with, and its own answer is dropped.
TEST_F(DispatchTest, CallsSentAheadRunFirstAndMustAnswerInPlace) {
  // The third call sent ahead throws. Its error counts as an answer given in place, so it is
  // dropped like the others and the main call still runs.
  EXPECT_EQ(call("open_app", {{"name", "Files"}}, "main",
                 {{"note", {{"n", 1}}}, {"note", {{"n", 2}}}, {"throws", Json::object()}}),
            std::make_pair(true, Json("opened Files")));
  EXPECT_EQ(call("note", {{"n", 3}}, "main", {{"note", {{"n", 4}}}}), std::make_pair(true, Json()));
  // 4 stands before 3 because it was sent ahead of it, although the call for 3 is the one that was
  // made.
  EXPECT_EQ(notes_, (std::vector<int>{1, 2, 4, 3}));
  // One that answers later cannot be ordered before the call: nothing else runs.
  EXPECT_EQ(
      call("note", {{"n", 5}}, "main", {{"later", Json::object()}, {"note", {{"n", 6}}}}),
      std::make_pair(false, Json("the call later sent ahead of note was not answered in place")));
  // Unchanged: neither 6, which came after the unanswered call, nor the main call with 5 was run.
  EXPECT_EQ(notes_, (std::vector<int>{1, 2, 4, 3}));
}

TEST_F(DispatchTest, AnExceptionInABodyBecomesTheCallsError) {
  // The exception must not leave dispatch. Its text becomes the rejection, so the page still gets
  // an answer.
  EXPECT_EQ(call("throws", Json::object()), std::make_pair(false, Json("body failed")));
}

// Copies share one answered state: resolving the first makes the second report answered, and its
// late rejection is ignored, which leaves the count at 1. Handlers may therefore keep copies
// without risking a second answer.
TEST(Responder, AnswersOnlyOnce) {
  int answers = 0;
  Responder r([&](bool, Json) { ++answers; });
  Responder copy = r;
  EXPECT_FALSE(r.answered());
  r.resolve(1);
  copy.reject("late");
  EXPECT_TRUE(copy.answered());
  EXPECT_EQ(answers, 1);
  Responder empty;
  empty.resolve(1);  // no sink: nothing happens
}

}  // namespace
}  // namespace shell

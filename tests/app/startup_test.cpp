/*
 * Drives the application's start-up sequence with parts swapped for test ones, and checks the
 * order of steps, the exit status and what reaches standard error. One assembly only records the
 * calls made to it, which shows the order without a real shell; the failure tests for plugins use
 * the real shell builder instead. The remaining tests take the settings, the setup hook and the
 * run event handler on their own, with callbacks that count calls or return a chosen error.
 */
#include "app/run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <ulmio/settings.h>

#include "dispatch_fakes.h"
#include "signin/clerk_plugin.h"

namespace {

using shell::Json;
using ::testing::HasSubstr;
using ::testing::Not;
using ulmio::app::StartupParts;
using ulmio::testing::FakeApp;

// Records what start-up asks of the builder, in order.
class RecordingAssembly final : public ulmio::app::Assembly {
 public:
  // Holds a reference, so the vector must outlive the assembly.
  explicit RecordingAssembly(std::vector<std::string>& log) : log_(log) {}
  void setup(shell::SetupHook hook) override {
    log_.push_back("setup");
    setup_hook = std::move(hook);
  }
  // Notes the name and lets the plugin be destroyed on return; it is not initialised here.
  void plugin(std::unique_ptr<shell::Plugin> p) override { log_.push_back("plugin " + p->name()); }
  void invoke_handler(shell::InvokeHandler h) override {
    log_.push_back("invoke");
    invoke = std::move(h);
  }
  std::expected<void, std::string> build(shell::AppContext context) override {
    log_.push_back("build " + context.identity.product_name);
    // The death test runs start-up in a child process, whose vector the parent cannot read. This
    // marker on standard error is how it sees whether the build was reached.
    std::fputs("BUILD\n", stderr);
    return {};
  }
  int run(shell::RunEventHandler) override {
    log_.push_back("run");
    // A value unlike the usual 0 or 1, so that getting it back from start shows the status was
    // passed through.
    return 7;
  }
  shell::SetupHook setup_hook;
  // Kept past start-up so that a test can send calls through the handler that was installed.
  shell::InvokeHandler invoke;

 private:
  std::vector<std::string>& log_;
};

shell::AppContext named_context(std::string name) {
  shell::AppContext c;
  c.identity.product_name = std::move(name);
  return c;
}

// A plugin that notes its initialisation and fails it when told to.
class NotingPlugin final : public shell::Plugin {
 public:
  // The log is shared because the assembly owns the plugins, while the test reads the log after
  // handing them over.
  NotingPlugin(std::string name, std::shared_ptr<std::vector<std::string>> log, bool fail)
      : name_(std::move(name)), log_(std::move(log)), fail_(fail) {}
  std::string name() const override { return name_; }
  std::expected<void, std::string> initialize(shell::AppHandle&) override {
    // The name is noted before the failure is returned, so a failing plugin still appears in the
    // log.
    log_->push_back(name_);
    if (fail_) return std::unexpected("it broke");
    return {};
  }
  bool handle(shell::AppHandle&, std::string_view, shell::Invocation&) override { return false; }

 private:
  std::string name_;
  std::shared_ptr<std::vector<std::string>> log_;
  bool fail_;
};

// The standard parts stay in place except for the context maker, which is replaced by a probe of
// the thread it runs on.
TEST(Startup, AssemblesInOrderWithTheContextOnItsOwnBigThread) {
  std::vector<std::string> log;
  RecordingAssembly assembly(log);
  auto parts = ulmio::app::standard_parts();
  const auto test_thread = std::this_thread::get_id();
  std::size_t stack_size = 0;
  bool on_other_thread = false;
  // Captures locals by reference and writes them from another thread; the test reads them after
  // start has returned.
  parts.make_context = [&]() -> std::expected<shell::AppContext, std::string> {
    log.push_back("context");
    on_other_thread = std::this_thread::get_id() != test_thread;
    pthread_attr_t attr;
    // A GNU extension that reads the attributes of the running thread, including its actual stack
    // size. The attribute object has to be destroyed afterwards.
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack_size);
    pthread_attr_destroy(&attr);
    return named_context("Ulmio");
  };

  EXPECT_EQ(ulmio::app::start(assembly, std::move(parts)), 7);  // the loop's exit status
  // The list fixes the plugin order as well as the steps. The context is made after the plugins
  // and the invoke handler are registered, and just before the build that consumes it.
  const std::vector<std::string> expected = {
      "setup",
      "plugin shell",
      "plugin window-state",
      "plugin fs",
      "plugin persisted-scope",
      "plugin process",
      "plugin positioner",
      "plugin os",
      "plugin clipboard-manager",
      "plugin notification",
      "plugin opener",
      "plugin http",
      "plugin store",
      "plugin clerk",
      "invoke",
      "context",
      "build Ulmio",
      "run",
  };
  EXPECT_EQ(log, expected);
  EXPECT_TRUE(on_other_thread);
  // The bound is 8 MiB, 8388608 bytes; a larger stack passes too.
  EXPECT_GE(stack_size, 8u * 1024 * 1024);

  // The installed handler is the own-command dispatcher: it takes table names only.
  FakeApp app{ulmio::testing::dispatch_app()};
  auto unknown = ulmio::testing::make_call("browser_reload", Json::object());
  // False means the handler did not take the command.
  EXPECT_FALSE(assembly.invoke(app, unknown.call));
  auto known = ulmio::testing::make_call("computer_type", Json::object());
  // True means the command was taken, not that it succeeded: the empty arguments lack `text`, and
  // that error arrives through the answer.
  EXPECT_TRUE(assembly.invoke(app, known.call));
  // The answer is read after draining the fake application, so queued work has had its turn.
  app.drain();
  ASSERT_TRUE(known.answer->has_value());
  EXPECT_EQ((*known.answer)->value,
            Json("invalid args `text` for command `computer_type`: command computer_type missing "
                 "required key text"));
}

TEST(Startup, APluginThatFailsStopsTheBuildBeforeTheLoop) {
  auto inits = std::make_shared<std::vector<std::string>>();
  bool loop_ran = false;
  StartupParts parts;
  parts.setup = [](shell::AppHandle&) -> std::expected<void, std::string> { return {}; };
  // Each factory copies its name and flag, because start calls it after the loop variables are
  // gone.
  for (auto [name, fail] : {std::pair{"first", false}, {"second", true}, {"third", false}}) {
    parts.plugins.push_back([inits, name = std::string(name), fail = fail] {
      return std::make_unique<NotingPlugin>(name, inits, fail);
    });
  }
  parts.invoke = [](shell::AppHandle&, shell::Invocation&) { return false; };
  parts.make_context = [] {
    return std::expected<shell::AppContext, std::string>(named_context("Ulmio"));
  };
  // Would set the flag if the event loop delivered anything; it must stay false when the build
  // fails.
  parts.on_run_event = [&](shell::AppHandle&, const shell::RunEvent&) { loop_ran = true; };

  ulmio::app::ShellAssembly assembly;  // the real shell builder; no display is touched
  ::testing::internal::CaptureStderr();
  int status = ulmio::app::start(assembly, std::move(parts));
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(status, 0);
  EXPECT_THAT(err, HasSubstr("failed to initialize plugin `second`"));
  EXPECT_THAT(err, HasSubstr("it broke"));
  // One line end means the whole failure is reported as a single line.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  // The second plugin is listed because it notes its name before failing; the third is absent
  // because initialisation stops at the first error.
  EXPECT_EQ(*inits, (std::vector<std::string>{"first", "second"}));  // third never initialised
  EXPECT_FALSE(loop_ran);
}

TEST(Startup, AMalformedPublishableKeyStopsStartUpNamingTheSignInPlugin) {
  StartupParts parts;
  parts.setup = [](shell::AppHandle&) -> std::expected<void, std::string> { return {}; };
  parts.plugins = {[] {
    return ulmio::signin::ClerkPluginBuilder()
        .publishable_key("pk_live_%%%%")
        .with_shell_store()
        .build();
  }};
  parts.invoke = [](shell::AppHandle&, shell::Invocation&) { return false; };
  parts.make_context = [] {
    return std::expected<shell::AppContext, std::string>(named_context("Ulmio"));
  };
  parts.on_run_event = [](shell::AppHandle&, const shell::RunEvent&) {
    // Records a test failure from inside the callback if the loop ever runs.
    ADD_FAILURE() << "loop ran";
  };
  ulmio::app::ShellAssembly assembly;
  ::testing::internal::CaptureStderr();
  EXPECT_NE(ulmio::app::start(assembly, std::move(parts)), 0);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("failed to initialize plugin `clerk`: Failed to decode frontend API"));
}

using StartupDeathTest = ::testing::Test;

TEST_F(StartupDeathTest, AContextThatFailsEndsTheProcessWithStatus101BeforeTheBuild) {
  // This style starts the test binary afresh for the child instead of continuing from a plain
  // fork, which suits code that starts threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Runs inside the child process of the death test, so its local log is of no use to the parent.
  auto fails_with = [](auto thrower) {
    std::vector<std::string> log;
    RecordingAssembly assembly(log);
    auto parts = ulmio::app::standard_parts();
    parts.make_context = thrower;
    ulmio::app::start(assembly, std::move(parts));
  };
  // The text must end in a line end right after "table", and the build marker must not appear
  // anywhere in the child's output.
  const auto panic_line = ::testing::AllOf(
      HasSubstr("the generated application context panicked during creation: broken asset table\n"),
      Not(HasSubstr("BUILD")));
  // The thrown text contains a line break, yet the expected message has a space there: "broken
  // asset\ntable" must come out as "broken asset table".
  EXPECT_EXIT(fails_with([]() -> std::expected<shell::AppContext, std::string> {
                throw std::runtime_error("broken asset\ntable");
              }),
              ::testing::ExitedWithCode(101), panic_line);
  // A returned error must end the process just as a thrown one does, with the same status and
  // message.
  EXPECT_EXIT(fails_with([]() -> std::expected<shell::AppContext, std::string> {
                return std::unexpected("broken asset table");
              }),
              ::testing::ExitedWithCode(101), panic_line);
}

// What the shell is told of the build: the extra authority for the two service hosts, and
// automation of the window "main" exactly when the build allows it.
TEST(Startup, TheShellGetsTheBuildsSettings) {
  const auto s = ulmio::app::shell_settings();
  EXPECT_EQ(s.extra_trusted_ca, ulmio::settings::extra_trusted_ca);
  // Vectors compare in order, so the service address must come before the sign-in origin.
  EXPECT_EQ(s.trusted_ca_origins,
            (std::vector<std::string>{ulmio::settings::service_base_url,
                                      ulmio::settings::auth_frontend_origin}));
  EXPECT_EQ(s.webdriver_automation, ulmio::settings::webdriver_automation);
  EXPECT_EQ(s.automation_window, "main");
}

TEST(SetupHook, ABrowserClientThatFailsIsOneLineOnStderrAndStartUpGoesOn) {
  FakeApp app{ulmio::testing::dispatch_app()};
  int calls = 0;
  auto failing =
      ulmio::app::make_setup_hook([&](shell::AppHandle&) -> std::expected<void, std::string> {
        ++calls;
        return std::unexpected("no application data directory");
      });
  ::testing::internal::CaptureStderr();
  // The hook reports success although its inner step failed; the error survives only as the
  // printed line.
  EXPECT_TRUE(failing(app));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "browser sidecar init failed: no application data directory\n");
  EXPECT_EQ(calls, 1);

  auto fine = ulmio::app::make_setup_hook(
      [](shell::AppHandle&) -> std::expected<void, std::string> { return {}; });
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(fine(app));
  // Comparing the whole capture with an empty string shows that success prints nothing.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(RunEvents, EachExitRequestStartsOneBrowserCloseAndNothingElseDoes) {
  FakeApp app{ulmio::testing::dispatch_app()};
  int closes = 0;
  auto handler = ulmio::app::make_run_event_handler([&](shell::AppHandle&) { ++closes; });
  handler(app, {shell::RunEventKind::ready});
  // Closing the main window is not itself an exit request, so the count stays at 0.
  handler(app, {shell::RunEventKind::window_closed, "main"});
  EXPECT_EQ(closes, 0);
  handler(app, {shell::RunEventKind::exit_requested, nullptr, 0});
  EXPECT_EQ(closes, 1);
  // A second request, differing in its last field, starts another close: the handler does not
  // remember the first.
  handler(app, {shell::RunEventKind::exit_requested, nullptr, 3});
  EXPECT_EQ(closes, 2);
  // The final exit event adds nothing, since the close belongs to the request before it.
  handler(app, {shell::RunEventKind::exit});
  EXPECT_EQ(closes, 2);
}

}  // namespace

// The real shell under Xvfb: a window on the embedded page, a page that calls commands over the
// IPC scheme, events both ways, the exit after the last window closes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

#include <unistd.h>

#include "shell/builder.h"
#include "shell/events.h"
#include "shell/plugins.h"
#include "web_assets.h"

namespace {

using shell::Json;

// A page script that runs the checks in the page and reports them as one event.
constexpr const char* kProbe = R"JS(
(function () {
  if (location.protocol !== "customprotocol:") return;
  const call = (cmd, args, body) =>
    fetch("ipc://localhost/" + encodeURIComponent(cmd), {
      method: "POST",
      body: body !== undefined ? body : JSON.stringify(args ?? {}),
    }).then(async (r) => ({ status: r.status, body: await r.json() }));
  window.addEventListener("DOMContentLoaded", async () => {
    const report = {};
    try {
      report.echo = await call("echo", { text: "héllo \"quoted\" </script>" });
      report.missing = await call("no_such_command", {});
      report.plugin_missing = await call("plugin:nope|x", {});
      report.raw = await call("echo", null, "not json");
      report.big = await call("echo", { text: "x".repeat(300000) });
      report.big.body = report.big.body.length;
      report.task = await call("slow_task", {});
      const csp = await fetch("customprotocol://localhost/index.html");
      report.policy = csp.headers.get("Content-Security-Policy");
      // A native event back to this page, through the dispatcher of the init script.
      await call("plugin:event|listen", { event: "test:ping", handler: 7 });
      const got = new Promise((resolve) =>
        window.__ULMIO_SHELL_EVENTS__.register(7, "test:ping", (e) => resolve(e.payload)));
      await call("emit_ping", {});
      report.ping = await got;
    } catch (e) {
      report.error = String(e);
    }
    await call("plugin:event|emit", { event: "test:report", payload: report });
  });
})();
)JS";

// Brings kProbe into the page and claims no call itself, since handle returns false. What the
// script finds comes back as the event "test:report", not through this class.
class ProbePlugin final : public shell::Plugin {
 public:
  std::string name() const override { return "probe"; }
  std::vector<std::string> page_scripts() const override { return {kProbe}; }
  bool handle(shell::AppHandle&, std::string_view, shell::Invocation&) override { return false; }
};

// One run covers the whole round trip: the page script calls the commands registered below,
// gathers the answers in one object and emits it as "test:report". The listener stores that object
// and requests the exit, which makes run return, and the checks on the stored answers follow.
TEST(AppWindow, PageCallsCommandsAndGetsEvents) {
  const auto home = std::filesystem::path(ULMIO_TEST_BINARY_DIR) / "app_window_home";
  std::filesystem::create_directories(home);
  // Set before the application is built, so XDG lookups made from then on lead into the test's own
  // directory and not into the user's home.
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);

  shell::AppContext context;
  context.identity = {"Ulmio", "0.6.2", "app.ulmio.shelltest"};
  shell::WindowConfig main;
  main.label = "main";
  main.url = "index.html";
  main.title = "Ulmio";
  main.width = 640;
  main.height = 900;
  main.overlay_title_bar = true;
  main.hidden_title = true;
  context.windows.push_back(main);
  // The policy has a script-src and a style-src of its own, so that the check at the end can tell
  // which of them the page's hashes are added to.
  context.content_security_policy =
      "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; connect-src 'self' "
      "ipc:";
  context.assets = std::make_shared<shell::AssetTable>(ulmio::web::embedded_assets());

  // The hooks and listeners hold references to these three, so they are declared before `built`
  // and destroyed after it.
  Json report;
  bool setup_ran = false;
  std::vector<std::string> run_events;
  auto built = shell::Builder()
                   .setup([&](shell::AppHandle& app) -> std::expected<void, std::string> {
                     // Records whether the window was already there when the setup hook ran;
                     // checked after the run.
                     setup_ran = app.window("main") != nullptr;
                     // Registered in the setup hook, so that it is in place when the page reports.
                     // This listener is the regular way out of the run; without it the alarm would
                     // end the process.
                     app.state<shell::EventListeners>()->listen(
                         "test:report", [&app, &report](const shell::EventListeners::Event& e) {
                           report = e.payload;
                           // The sender is stored beside the page's own answers, so the check
                           // below can tell that the event came from window "main".
                           report["source"] = std::string(e.source);
                           // The code given here is what run returns, hence the expected status of
                           // 0.
                           app.request_exit(0);
                         });
                     return {};
                   })
                   .plugin(std::make_unique<ProbePlugin>())
                   .invoke_handler([](shell::AppHandle& app, shell::Invocation& call) {
                     if (call.command == "echo") {
                       // The script sends the body `not json` for this case, which arrives as a
                       // raw payload with no `text` to read, so the handler words the refusal
                       // itself.
                       if (call.payload_is_raw) {
                         call.responder.reject("invalid args `text` for command `echo`: raw body");
                       } else {
                         call.responder.resolve(call.payload.value("text", Json()));
                       }
                       return true;
                     }
                     if (call.command == "slow_task") {
                       // The task outlives this handler call, so it takes copies of the responder
                       // and the label and does not refer to `call`.
                       app.spawn_task([r = call.responder, label = call.window_label] {
                         // The wait lets the handler return first, so the answer is a late one
                         // from another thread.
                         std::this_thread::sleep_for(std::chrono::milliseconds(20));
                         r.resolve(Json{{"label", label}});
                       });
                       return true;
                     }
                     if (call.command == "emit_ping") {
                       // A quote, a closing script tag and U+2028 can each break script source
                       // they are pasted into, so the payload arrives intact only if the event is
                       // escaped on its way to the page.
                       app.emit_to("main", "test:ping", Json{{"text", "a'b\"c</script>\u2028"}});
                       // The page registers its handler before it makes this call, so the event
                       // and this answer may arrive in either order.
                       call.responder.resolve(nullptr);
                       return true;
                     }
                     // Leaves the command unclaimed, which is how `no_such_command` gets its
                     // status 400 and "not found" text.
                     return false;
                   })
                   .build(std::move(context));
  ASSERT_TRUE(built.has_value()) << built.error();
  // A guard against a hang: the process ends instead of waiting forever.
  alarm(60);
  const int status = built->run([&](shell::AppHandle&, const shell::RunEvent& e) {
    // Indexed by the number of the event kind, so the names have to stay in the order of
    // shell::RunEventKind.
    static const char* kNames[] = {"ready", "window_closed", "exit_requested", "exit"};
    std::string name = kNames[static_cast<int>(e.kind)];
    // The label is null for events that concern no window; with one the entry reads
    // "window_closed:main".
    if (e.window_label) name += std::string(":") + e.window_label;
    run_events.push_back(name);
  });

  EXPECT_EQ(status, 0);
  EXPECT_TRUE(setup_ran);
  // request_exit announces the exit before the window goes. When the window is closed first, as in
  // ClosingTheLastWindowRequestsTheExit, the two come the other way round.
  EXPECT_EQ(run_events,
            (std::vector<std::string>{"ready", "exit_requested", "window_closed:main", "exit"}));
  // `report` is still null if the page never reported, and the lookups below would then say
  // nothing useful, so the test stops here.
  ASSERT_TRUE(report.is_object()) << report.dump();
  // An exception in the page script is caught there and stored under `error`, with the answers
  // gathered up to that point.
  EXPECT_FALSE(report.contains("error")) << report.dump();
  EXPECT_EQ(report["source"], "main");
  EXPECT_EQ(report["echo"], (Json{{"status", 200}, {"body", "héllo \"quoted\" </script>"}}));
  EXPECT_EQ(report["missing"],
            (Json{{"status", 400}, {"body", "Command no_such_command not found"}}));
  EXPECT_EQ(report["plugin_missing"],
            (Json{{"status", 400}, {"body", "Command plugin:nope|x not found"}}));
  EXPECT_EQ(report["raw"]["body"], "invalid args `text` for command `echo`: raw body");
  // The script replaced this body by its length, so a number is compared and not the long text
  // itself.
  EXPECT_EQ(report["big"]["body"], 300000);
  EXPECT_EQ(report["task"]["body"], (Json{{"label", "main"}}));
  // The page's inline-script hashes join script-src; style-src keeps 'unsafe-inline' alone.
  std::string script_src = "script-src 'self'";
  auto assets = ulmio::web::embedded_assets();  // a temporary would end before the loop
  // The header is compared as one string, so the hashes have to be appended in the order of the
  // asset table.
  for (const auto& h : assets.script_hashes["/index.html"]) script_src += " " + h;
  EXPECT_EQ(report["policy"], "default-src 'self'; " + script_src +
                                  "; style-src 'self' 'unsafe-inline'; connect-src 'self' ipc:");
  EXPECT_EQ(report["ping"], (Json{{"text", "a'b\"c</script>\u2028"}}));
}

// The least that opens the embedded page in a window, for the tests that look only at start and
// exit.
shell::AppContext one_window_context() {
  shell::AppContext context;
  context.identity = {"Ulmio", "0.6.2", "app.ulmio.shelltest"};
  shell::WindowConfig main;
  main.label = "main";
  main.url = "index.html";
  main.title = "Ulmio";
  context.windows.push_back(main);
  context.assets = std::make_shared<shell::AssetTable>(ulmio::web::embedded_assets());
  return context;
}

// build still succeeds here; the hook's error comes out of run, as status 1 and as a line on
// standard error.
TEST(AppWindow, ASetupFailureEndsTheProgramWithItsMessage) {
  alarm(60);
  std::vector<int> kinds;
  auto built = shell::Builder()
                   .setup([](shell::AppHandle& app) -> std::expected<void, std::string> {
                     EXPECT_NE(app.window("main"), nullptr);  // windows exist before the hook
                     return std::unexpected(std::string("setup went wrong"));
                   })
                   .build(one_window_context());
  ASSERT_TRUE(built) << built.error();
  // Capturing starts after the build check, so a build error is still shown in the test's own
  // output.
  testing::internal::CaptureStderr();
  const int status = built->run([&](shell::AppHandle&, const shell::RunEvent& e) {
    kinds.push_back(static_cast<int>(e.kind));
  });
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_NE(err.find("setup went wrong\n"), std::string::npos) << err;
  // No ready event: the program ends before it is ready.
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), static_cast<int>(shell::RunEventKind::ready)),
            0);
}

// Closing the only window from the setup hook leaves the loop nothing to wait for. The hook runs
// before `ready`, yet that event still comes first in the list.
TEST(AppWindow, ClosingTheLastWindowRequestsTheExit) {
  alarm(60);
  std::vector<std::string> events;
  auto built = shell::Builder()
                   .setup([](shell::AppHandle& app) -> std::expected<void, std::string> {
                     app.window("main")->close();
                     return {};
                   })
                   .build(one_window_context());
  ASSERT_TRUE(built) << built.error();
  const int status = built->run([&](shell::AppHandle&, const shell::RunEvent& e) {
    events.push_back(std::to_string(static_cast<int>(e.kind)) +
                     (e.window_label ? std::string(":") + e.window_label : ""));
  });
  EXPECT_EQ(status, 0);
  // ready, window_closed(main), exit_requested, exit
  EXPECT_EQ(events, (std::vector<std::string>{"0", "1:main", "2", "3"}));
}

// A call still running when the window closes (a browser call waiting on its child) ends before
// the application goes: it may still use the application as it finishes.
TEST(AppWindow, ATaskRunningAtTheExitFinishesBeforeTheApplicationGoes) {
  alarm(60);
  std::promise<void> exit_seen;
  // A shared_future can be copied into the hook and on into the task, while the promise stays here
  // for the exit event to fulfil.
  std::shared_future<void> exited = exit_seen.get_future().share();
  // Atomic because the task's thread writes it and the test's thread reads it.
  std::atomic<bool> finished{false};
  auto built = shell::Builder()
                   .setup([&](shell::AppHandle& app) -> std::expected<void, std::string> {
                     // Owned by both the hook and the task: the hook may wake and return while
                     // set_value is still finishing on the other thread, and the promise has to
                     // survive that.
                     auto started = std::make_shared<std::promise<void>>();
                     app.spawn_task([&app, &finished, exited, started] {
                       started->set_value();
                       exited.wait();  // like a child that the exit ends
                       (void)app.app_data_dir();
                       // Uses `app` after the exit event was seen, which works only while the
                       // application is still alive.
                       app.emit("test:late", Json{{"after", "exit"}});
                       finished = true;
                     });
                     // Without this wait the window could close before the task has begun, and the
                     // test would not show a task running at the exit.
                     started->get_future().wait();
                     app.window("main")->close();
                     return {};
                   })
                   .build(one_window_context());
  ASSERT_TRUE(built) << built.error();
  const int status = built->run([&](shell::AppHandle&, const shell::RunEvent& e) {
    // Releases the task. The exit event has to come just once, as a second set_value would throw.
    if (e.kind == shell::RunEventKind::exit) exit_seen.set_value();
  });
  EXPECT_EQ(status, 0);
  // Read as soon as run has returned, so it fails if run does not wait for the task.
  EXPECT_TRUE(finished);
}

// A task that outlives the exit's bound: the process ends at once, with the exit code, rather
// than free the application under it.
TEST(AppWindowDeathTest, ATaskOutlivingTheBoundEndsTheProcessAtOnce) {
  // In this style the child starts the test binary afresh and does not continue from a fork of a
  // process that may already have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child has to end inside run, with code 0 and the message on standard error. If the build
  // fails or run returns, std::exit(3) is reached and the code no longer matches.
  EXPECT_EXIT(
      {
        alarm(60);
        auto built = shell::Builder()
                         .setup([](shell::AppHandle& app) -> std::expected<void, std::string> {
                           auto started = std::make_shared<std::promise<void>>();
                           app.spawn_task([started] {
                             started->set_value();
                             std::promise<void> never;
                             // Nobody fulfils this promise, and it stays alive during the wait, so
                             // the task never ends by itself.
                             never.get_future().wait();
                           });
                           started->get_future().wait();
                           app.window("main")->close();
                           return {};
                         })
                         .build(one_window_context());
        if (built) (void)built->run(nullptr);
        std::exit(3);
      },
      ::testing::ExitedWithCode(0), "exiting while tasks still run");
}

}  // namespace

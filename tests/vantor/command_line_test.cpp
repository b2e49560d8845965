/*
 * Drives the command line end to end against a fake desktop and checks exit status, JSON output
 * and the input events posted. A test fills a Cli, changes the fake application or its elements
 * where needed, calls run with the operands, and then reads out, the posted events, the activation
 * requests or the sleeps. Two tests go below the verbs and call focused_info and activate
 * directly. Time is the fake clock's, so waits of seconds are checked as exact durations.
 */
#include <gtest/gtest.h>

#include "ax/fake.h"
#include "records.h"
#include "run.h"
#include "target.h"

using namespace ulmio;
using namespace ulmio::vantor;
using namespace std::chrono_literals;

namespace {
constexpr const char* fixture = R"({"applications": [{"pid": 5, "focused": "field", "tree": {
  "AXRole": "AXApplication", "focused": "field",
  "children": [{"id": "window", "AXRole": "AXWindow", "frame": [0, 0, 400, 300], "children": [
    {"id": "button", "AXRole": "AXButton", "AXTitle": "Go", "frame": [10, 10, 50, 20]},
    {"id": "field", "AXRole": "AXTextField", "AXValue": "typed/text", "frame": [10, 40, 100, 20]}]}]}}]})";

// Appends each piece, so the result is the same however the output is split into writes.
struct StringOutput : Output {
  std::string bytes;
  void write(std::string_view b) override { bytes.append(b); }
};

// Starts with pid 5 both active and frontmost, so a verb needs no activation wait unless a test
// clears that state. Runs on one Cli share fp, so posted events, sleeps and element changes add
// up, while out holds the output of the last run alone.
struct Cli {
  ax::fake::FakePlatform fp;
  std::map<std::string, ax::Element> ids = fp.accessibility.load_fixture(fixture);
  Cli() {
    auto& app = fp.workspace.apps[5];
    app.info = {5, "Demo", "org.example.demo", "/apps/demo.desktop", {}, true};
    app.active = true;
    fp.workspace.frontmost = 5;
  }
  std::string out;
  int run(std::vector<std::string> args) {
    StringOutput o;
    auto p = fp.platform();
    int status = vantor::run(args, p, o);
    out = o.bytes;
    return status;
  }
};
}  // namespace

TEST(CommandLine, UsageAndArgumentErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
    int status;
  };
  // Status 2 goes with operands that are missing, surplus or unreadable, status 1 with well-formed
  // commands that fail at the target. The operand count is checked first, then values from left to
  // right: "click -3 nan 1" reports the pid, not x. Numbers are read strictly, so a leading space,
  // an empty string or a fractional deltaY is refused.
  const Case cases[] = {
      {{}, "usage: vantor <open|traverse|click|axpress|setvalue|type|press|scroll> ...", 2},
      {{"Open", "x"}, "unknown verb: Open", 2},
      {{"open"}, "usage: open <identifier>", 2},
      {{"open", "a", "b"}, "usage: open <identifier>", 2},
      {{"traverse"}, "usage: traverse <pid> [--all]", 2},
      {{"click", "5", "1"}, "usage: click <pid> <x> <y> [--button left|right|double]", 2},
      {{"axpress", "5", "1", "2", "3"}, "usage: axpress <pid> <x> <y>", 2},
      {{"setvalue", "5", "1", "2"}, "usage: setvalue <pid> <x> <y> <value>", 2},
      {{"type", "5"}, "usage: type <pid> <text>", 2},
      {{"press", "5"}, "usage: press <pid> <keyName> [--mod <name>]...", 2},
      {{"scroll", "5", "1", "2"}, "usage: scroll <pid> <x> <y> <deltaY> [deltaX]", 2},
      {{"traverse", "0"}, "invalid pid: 0", 2},
      {{"click", "-3", "nan", "1"}, "invalid pid: -3", 2},
      {{"click", "5", "nan", "1"}, "invalid x: nan", 2},
      {{"axpress", "5", "1", " 2"}, "invalid y:  2", 2},
      {{"setvalue", "5", "", "2", "v"}, "invalid x: ", 2},
      {{"scroll", "5", "10", "20", "3.5"}, "invalid deltaY: 3.5", 2},
      {{"press", "5", "nosuchkey"}, "unknown key: nosuchkey", 2},
      // Echoed operands are shown escaped: no line of their own, no turned text.
      {{"press", "5", "a\nInjected\u2028\u202e"}, "unknown key: a\\nInjected\\u{2028}\\u{202e}", 2},
      {{"Open\n", "x"}, "unknown verb: Open\\n", 2},
      {{"press", "5", "a", "--mod", "meta"}, "unknown modifier: meta", 2},
      {{"click", "5", "10", "20", "--button", "middle"},
       "button must be left, right, or double",
       2},
      {{"click", "77", "10", "20"}, "no running application with pid 77", 1},
      {{"type", "77", "x"}, "no running application with pid 77", 1},
      {{"traverse", "77"}, "No running application found with PID 77.", 1},
      {{"axpress", "5", "390", "290"},
       "Internal SDK error: Input Simulation Failed: AXUIElementPerformAction(kAXPressAction) on "
       "AXWindow "
       "failed at (390.0, 290.0) \u2014 AXError -25206",
       1},
  };
  for (const auto& c : cases) {
    Cli cli;
    // Serves the last case: (390, 290) lies in the window but outside the button and the field, so
    // the press falls back to the window, which refuses with this code.
    cli.fp.accessibility.node(cli.ids["window"]).write_errors["AXPress"] = -25206;
    EXPECT_EQ(cli.run(c.args), c.status) << c.error;
    EXPECT_EQ(cli.out, *encode(ErrorOut{c.error}) + "\n");
  }
}

TEST(CommandLine, ArgumentErrorsTouchNothingAndLateOnesComeAfterActivation) {
  {
    Cli cli;
    // The target is put in the background so that activation would leave a request behind. An
    // empty request list then proves that the key name is checked first.
    cli.fp.workspace.apps[5].active = false;
    cli.fp.workspace.frontmost.reset();
    cli.run({"press", "5", "nosuchkey"});
    EXPECT_TRUE(cli.fp.workspace.requests.empty());
    EXPECT_TRUE(cli.fp.input.posted.empty());
  }
  {
    Cli cli;
    cli.run({"click", "5", "10", "20", "--button", "middle"});
    // The button name is checked only after the pointer has moved, so one event is out although
    // the command fails.
    EXPECT_EQ(cli.fp.input.posted, (std::vector<ax::InputEvent>{ax::MouseMoved{{10, 20}}}));
  }
  {
    Cli cli;
    EXPECT_EQ(cli.run({"click", "77", "10", "20"}), 1);
    EXPECT_TRUE(cli.fp.input.posted.empty());
    // When the workspace gives a reason for being unreachable, it is appended to the usual
    // message.
    cli.fp.workspace.unreachable = "no X display (DISPLAY is not set)";
    EXPECT_EQ(cli.run({"press", "77", "a"}), 1);
    EXPECT_EQ(
        cli.out,
        R"j({"success":false,"error":"no running application with pid 77: no X display (DISPLAY is not set)"})j"
        "\n");
  }
}

TEST(CommandLine, OperandRules) {
  {  // "--button" as the last operand: a left click.
    Cli cli;
    EXPECT_EQ(cli.run({"click", "5", "10", "20", "--button"}), 0);
    EXPECT_EQ(cli.fp.input.posted.size(), 3u);
  }
  {  // Modifier pairs from the third operand; other pairs and a lone last operand are ignored.
    Cli cli;
    // After the key the operands are taken two at a time: (--mod cmd), (x y), (--mod shift), and a
    // last --mod without a partner. The expected mask 0x120000 carries both modifiers, so the
    // unknown pair neither stops the scan nor shifts it.
    EXPECT_EQ(cli.run({"press", "5", "a", "--mod", "cmd", "x", "y", "--mod", "shift", "--mod"}), 0);
    EXPECT_EQ(cli.fp.input.posted[0], (ax::InputEvent{ax::KeyEvent{0, true, 0x120000, {}}}));
  }
  {  // A deltaX that does not read is 0; a sixth operand is ignored.
    Cli cli;
    EXPECT_EQ(cli.run({"scroll", "5", "10", "20", "3", "abc"}), 0);
    EXPECT_EQ(cli.fp.input.posted[1], (ax::InputEvent{ax::ScrollWheel{{10, 20}, 3, 0}}));
    // A second Cli is needed because posted keeps growing, and index 1 would still be the first
    // scroll. Coordinates accept hexadecimal and exponent forms: 0x10 becomes 16 and 1e1 becomes
    // 10.
    Cli cli2;
    EXPECT_EQ(cli2.run({"scroll", "5", "0x10", "1e1", "-3", "2", "99"}), 0);
    EXPECT_EQ(cli2.fp.input.posted[1], (ax::InputEvent{ax::ScrollWheel{{16, 10}, -3, 2}}));
  }
  {  // "--all" anywhere after the pid.
    Cli cli;
    // The added button has a title but no frame. The plain listing leaves it out, and --all brings
    // it in.
    cli.fp.accessibility.add(
        5, {{"AXRole", std::string("AXButton")}, {"AXTitle", std::string("hidden")}},
        cli.ids["window"]);
    EXPECT_EQ(cli.run({"traverse", "5", "foo", "--all"}), 0);
    EXPECT_NE(cli.out.find("hidden"), std::string::npos);
    // A leading plus sign is accepted in a pid, and this run lacks --all, so the same element
    // disappears again.
    EXPECT_EQ(cli.run({"traverse", "+5"}), 0);
    EXPECT_EQ(cli.out.find("hidden"), std::string::npos);
  }
}

TEST(CommandLine, ReportsOfTheVerbs) {
  Cli cli;
  EXPECT_EQ(cli.run({"traverse", "5"}), 0);
  EXPECT_EQ(cli.out,
            R"({"success":true,"appName":"Demo","count":3,"truncated":false,"elements":[)"
            R"({"role":"AXWindow","x":0,"y":0,"width":400,"height":300},)"
            R"({"role":"AXButton","text":"Go","x":10,"y":10,"width":50,"height":20},)"
            R"({"role":"AXTextField","text":"typed\/text","x":10,"y":40,"width":100,"height":20}]})"
            "\n");

  // (20, 15) hits the button, yet the report names the field: it describes the element that has
  // the focus, not the one pressed.
  EXPECT_EQ(cli.run({"axpress", "5", "20", "15"}), 0);
  EXPECT_EQ(cli.out, R"({"success":true,"focused":{"role":"AXTextField","value":"typed\/text"}})"
                     "\n");
  EXPECT_EQ(cli.fp.accessibility.performed.back().element, cli.ids["button"]);

  // The focus is read after the write, so the new value shows. An empty value is reported as ""
  // and not left out.
  EXPECT_EQ(cli.run({"setvalue", "5", "20", "45", ""}), 0);
  EXPECT_EQ(cli.out, R"({"success":true,"focused":{"role":"AXTextField","value":""}})"
                     "\n");

  EXPECT_EQ(cli.run({"scroll", "5", "1", "2", "1"}), 0);
  EXPECT_EQ(cli.out, "{\"success\":true}\n");

  // An empty text is still a success and activates the target first.
  EXPECT_EQ(cli.run({"type", "5", ""}), 0);
}

TEST(CommandLine, TypeWarnsWhenTheTargetHasNoWindow) {
  Cli cli;
  // Empties the window list alone and leaves the tree in place. The missing window gives a
  // warning, not an error, and the text is still typed.
  cli.fp.accessibility.node(cli.fp.accessibility.application_element(5))
      .element_lists["AXWindows"]
      .clear();
  EXPECT_EQ(cli.run({"type", "5", "hi"}), 0);
  EXPECT_NE(cli.out.find(
                R"j("warning":"target app has no open window — keystrokes may go nowhere; open a )j"
                R"j(window first (e.g. via its menu or cmd+n)"})j"),
            std::string::npos)
      << cli.out;
  // Two characters, each with a key down and a key up.
  EXPECT_EQ(cli.fp.input.posted.size(), 4u);
}

TEST(CommandLine, FocusReport) {
  Cli cli;
  auto& field = cli.fp.accessibility.node(cli.ids["field"]);
  std::string long_text;
  for (int i = 0; i < 1000; ++i) long_text += char('a' + i % 26);
  // The text is 1000 letters plus an e with a combining accent, which counts as one character
  // though it takes three bytes. The value keeps the last 300 characters, here 299 letters and the
  // accented e. Cutting by bytes or code points would give a different start.
  field.attributes["AXValue"] = long_text + "e\xCC\x81";  // ends in a combining sequence
  auto p = cli.fp.platform();
  auto info = focused_info(p, 5);
  ASSERT_TRUE(info && info->value);
  EXPECT_EQ(*info->value, long_text.substr(long_text.size() - 299) + "e\xCC\x81");

  field.attributes["AXValue"] = 1.0;  // a number falls through to the title
  field.attributes["AXTitle"] = std::string("Bold");
  EXPECT_EQ(focused_info(p, 5)->value, "Bold");

  // Removes the application's reference to its focused element. focused_info then returns nothing,
  // and the verb succeeds with no focused key in its output.
  cli.fp.accessibility.node(cli.fp.accessibility.application_element(5)).element_refs.clear();
  EXPECT_FALSE(focused_info(p, 5));
  EXPECT_EQ(cli.run({"press", "5", "return"}), 0);
  EXPECT_EQ(cli.out, "{\"success\":true}\n");
}

TEST(Activation, Timelines) {
  // Runs activate once on a fresh Cli and returns the fake state, the warning and the elapsed fake
  // seconds. An empty after means the application never comes forward on the first request. The
  // result of activate has two layers: the outer one must hold a value here, while the inner one
  // is empty when there is nothing to warn about, and value_or flattens them. The Cli lives on the
  // heap so it can be handed out without being moved.
  auto activation_run = [](std::optional<ax::Clock::Duration> after, bool reopen, bool has_location,
                           bool already_front = false) {
    auto cli = std::make_unique<Cli>();
    auto& app = cli->fp.workspace.apps[5];
    app.active = already_front;
    cli->fp.workspace.frontmost = already_front ? std::optional<int>(5) : std::nullopt;
    app.activates_after = after;
    app.reopen_activates = reopen;
    if (!has_location) app.info.bundle_location.reset();
    auto p = cli->fp.platform();
    auto start = cli->fp.clock.now();
    auto warning = activate(p, 5);
    EXPECT_TRUE(warning.has_value());
    double took = ax::seconds_between(start, cli->fp.clock.now());
    return std::tuple{std::move(cli), warning.value_or(std::nullopt), took};
  };

  {  // Already frontmost: nothing asked, no pause.
    auto [cli, warning, took] = activation_run(std::nullopt, false, true, true);
    EXPECT_FALSE(warning);
    EXPECT_TRUE(cli->fp.workspace.requests.empty());
    EXPECT_EQ(took, 0);
  }
  {  // Active after 300 ms: no reopen, then the 150 ms pause.
    auto [cli, warning, took] = activation_run(300ms, false, true);
    EXPECT_FALSE(warning);
    ASSERT_EQ(cli->fp.workspace.requests.size(), 1u);
    EXPECT_NEAR(took, 0.30 + 0.15, 1e-9);
  }
  {  // Never: 1 s wait, reopen, 2 s wait, pause, warning.
    auto [cli, warning, took] = activation_run(std::nullopt, false, true);
    ASSERT_TRUE(warning);
    EXPECT_EQ(*warning,
              "could not confirm Demo is frontmost \u2014 verify the action landed (check "
              "`focused`) before "
              "assuming success");
    ASSERT_EQ(cli->fp.workspace.requests.size(), 2u);
    EXPECT_EQ(cli->fp.workspace.requests[1].what, "open /apps/demo.desktop");
    // Measured from the default time point, so it relies on the fake clock starting there. The
    // first request is the activation, and the reopen follows once the full first second has
    // passed.
    EXPECT_NEAR(ax::seconds_between({}, cli->fp.workspace.requests[1].at), 1.0, 1e-9);
    EXPECT_NEAR(took, 1.0 + 2.0 + 0.15, 1e-9);
  }
  {  // Reopen brings it forward.
    auto [cli, warning, took] = activation_run(std::nullopt, true, true);
    EXPECT_FALSE(warning);
    // The application is active as soon as it is reopened, so none of the 2 s second wait is used.
    EXPECT_NEAR(took, 1.0 + 0.15, 1e-9);
  }
  {  // No location: no reopen.
    auto [cli, warning, took] = activation_run(std::nullopt, false, false);
    // Without a location the second wait is skipped as well: 1.15 s instead of 3.15 s, but still
    // with the warning.
    EXPECT_TRUE(warning);
    EXPECT_EQ(cli->fp.workspace.requests.size(), 1u);
    EXPECT_NEAR(took, 1.0 + 0.15, 1e-9);
  }
}

TEST(CommandLine, ActionsWaitBeforeReadingTheFocus) {
  Cli cli;
  EXPECT_EQ(cli.run({"click", "5", "10", "20", "--button", "double"}), 0);
  // move, down, up (15 ms each), then 120 ms before the focus is read.
  EXPECT_EQ(cli.fp.clock.sleeps, (std::vector<ax::Clock::Duration>{15ms, 15ms, 15ms, 120ms}));
  // Index 1 is the button down, after the move. The double click is marked by a click_state of 2
  // on the event, and the three 15 ms sleeps above leave no room for a second down and up.
  EXPECT_EQ(std::get<ax::MouseButtonEvent>(cli.fp.input.posted[1]).click_state, 2);
}

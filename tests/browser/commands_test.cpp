#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <tuple>

#include "browser/types.h"
#include "fake_brixel_fixture.h"
#include "payload/shaping.h"
#include "shell/file_access_scope.h"

namespace {

using namespace browser_test;
namespace browser = ulmio::browser;
using Json = shell::Json;
using Args = std::vector<std::string>;
using namespace std::chrono_literals;

// Puts value and error into one string with different prefixes, so a single comparison covers both
// outcomes and a mismatch prints the whole reply or message. Expected values therefore have to
// match the compact dump, including its key order.
std::string show(const browser::Result& r) {
  return r ? "value: " + r->dump() : "error: " + r.error();
}

class Commands : public FakeBrixelTest {};

TEST_F(Commands, EveryCommandBuildsItsCommandLine) {
  auto& a = app();
  // Longer than the 5000 that fill accepts. The dismiss case passes it to show that the text is
  // dropped without a length error, since dismiss sends no text.
  const std::string long_text(6000, 't');
  struct Case {
    const char* name;
    std::function<browser::Result()> call;
    Args argv;  // after the leading options
  };
  // Some rows pin choices that are easy to break. "get text" sends its selector untouched, blanks
  // included, while "get value" normalizes it. Wait prefers the milliseconds when a selector is
  // given too, and "tab list" drops its extra argument. An empty string is still a value: wait,
  // press and diff pass it on as an empty argument.
  const std::vector<Case> cases = {
      {"open",
       [&] { return browser::browser_open(a, "https://example.com/"); },
       {"open", "https://example.com/"}},
      {"snapshot",
       [&] {
         // The options are filled by position: the three flags, the depth, the selector and last
         // the page. The page has no command-line argument of its own.
         return browser::browser_snapshot(
             a, browser::SnapshotOpts{true, true, true, 5, "#main", std::nullopt});
       },
       {"snapshot", "-i", "-u", "-c", "-d", "5", "-s", "#main"}},
      {"snapshot defaults",
       [&] { return browser::browser_snapshot(a, std::nullopt); },
       {"snapshot"}},
      {"click", [&] { return browser::browser_click(a, "e12"); }, {"click", "@e12"}},
      {"dblclick", [&] { return browser::browser_dblclick(a, " e3 "); }, {"dblclick", "@e3"}},
      {"check", [&] { return browser::browser_check(a, "[ref=e4]"); }, {"check", "@e4"}},
      {"uncheck", [&] { return browser::browser_uncheck(a, "#agree"); }, {"uncheck", "#agree"}},
      {"hover", [&] { return browser::browser_hover(a, "E12"); }, {"hover", "E12"}},
      {"scrollintoview",
       [&] { return browser::browser_scrollintoview(a, "@e9"); },
       {"scrollintoview", "@e9"}},
      {"get text", [&] { return browser::browser_get_text(a, " e12 "); }, {"get", "text", " e12 "}},
      {"get value",
       [&] { return browser::browser_get_value(a, " e12 "); },
       {"get", "value", "@e12"}},
      {"fill",
       [&] { return browser::browser_fill(a, "link [ref=e7]", "hello"); },
       {"fill", "@e7", "hello"}},
      {"type", [&] { return browser::browser_type(a, "   ", ""); }, {"type", "", ""}},
      {"select",
       [&] { return browser::browser_select(a, "e2", "Option B"); },
       {"select", "@e2", "Option B"}},
      {"press", [&] { return browser::browser_press(a, ""); }, {"press", ""}},
      {"keyboard insert",
       [&] { return browser::browser_keyboard_insert(a, "h\xC3\xA9llo"); },
       {"keyboard", "inserttext", "h\xC3\xA9llo"}},
      {"frame", [&] { return browser::browser_frame(a, "main"); }, {"frame", "main"}},
      {"wait ms", [&] { return browser::browser_wait(a, 500, "#x"); }, {"wait", "500"}},
      {"wait selector", [&] { return browser::browser_wait(a, std::nullopt, ""); }, {"wait", ""}},
      {"scroll",
       [&] { return browser::browser_scroll(a, "down", 50000); },
       {"scroll", "down", "50000"}},
      {"find",
       [&] { return browser::browser_find(a, "label", "Email", "fill", "hello"); },
       {"find", "label", "Email", "fill", "hello"}},
      {"find click",
       [&] { return browser::browser_find(a, "label", "Email", "click", std::nullopt); },
       {"find", "label", "Email", "click"}},
      {"dialog dismiss",
       [&] { return browser::browser_dialog(a, "dismiss", long_text); },
       {"dialog", "dismiss"}},
      {"dialog accept",
       [&] { return browser::browser_dialog(a, "accept", "yes"); },
       {"dialog", "accept", "yes"}},
      {"screenshot", [&] { return browser::browser_screenshot(a, std::nullopt); }, {"screenshot"}},
      {"screenshot full",
       [&] { return browser::browser_screenshot(a, true); },
       {"screenshot", "--full"}},
      {"diff",
       [&] { return browser::browser_diff_snapshot(a, ""); },
       {"diff", "snapshot", "--selector", ""}},
      {"tab list", [&] { return browser::browser_tab(a, "list", "ignored"); }, {"tab"}},
      {"tab switch", [&] { return browser::browser_tab(a, "switch", "t2"); }, {"tab", "t2"}},
      {"tab new", [&] { return browser::browser_tab(a, "new", std::nullopt); }, {"tab", "new"}},
      {"close", [&] { return browser::browser_close(a); }, {"close"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the records of the previous row, so that exactly one call is expected for each row.
    fs::remove_all(control() / "calls");
    EXPECT_EQ(show(c.call()), R"(value: {"success":true})");
    auto recorded = calls();
    // Stops the test here if nothing ran, because the next lines index the first record.
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].argv, with_leading(c.argv));
    // These commands pass everything as arguments; standard input stays empty.
    EXPECT_EQ(recorded[0].input, "");
  }
}

// Sets up a last URL and a cached snapshot first, because a rejected command must leave both alone
// as well as start no process.
TEST_F(Commands, FailedChecksStartNothingAndChangeNothing) {
  auto& a = app();
  ASSERT_TRUE(browser::browser_open(a, "https://a.example"));
  behave(
      R"sh(echo '{"success":true,"data":{"snapshot":"'"$(head -c 30000 /dev/zero | tr '\0' 'x')"'"}}')sh");
  // 30000 bytes of text do not fit into one reply, so this snapshot is split into pages and
  // cached.
  ASSERT_TRUE(browser::browser_snapshot(a, std::nullopt));
  ASSERT_TRUE(browser::testing::snapshot_cached());
  const auto before = calls().size();

  // Rows with two faults fix the order of the checks. Fill with a 501-byte target and a 6000-byte
  // text reports the target, and depth 0 together with page 2 reports the depth, so options are
  // checked even when the page could come from the cache. Action and direction words are
  // case-sensitive: "List", "Down" and "Accept" are refused.
  const std::vector<std::pair<std::function<browser::Result()>, std::string>> cases = {
      {[&] { return browser::browser_click(a, ""); }, "target (ref or selector) is required"},
      {[&] { return browser::browser_fill(a, std::string(501, 'x'), std::string(6000, 'y')); },
       "target too long: 501 chars (max 500)"},
      {[&] { return browser::browser_fill(a, "e1", std::string(5001, 'y')); },
       "text too long: 5001 chars (max 5000)"},
      {[&] { return browser::browser_open(a, "file:///etc/passwd"); },
       "Only http(s) URLs are allowed: file:///etc/passwd"},
      {[&] { return browser::browser_tab(a, "List", std::nullopt); },
       "action must be list, new, switch, or close"},
      {[&] { return browser::browser_tab(a, "switch", std::nullopt); },
       "switch requires a tab id (t1, t2\xE2\x80\xA6)"},
      {[&] { return browser::browser_tab(a, "new", "ftp://x"); },
       "Only http(s) URLs are allowed: ftp://x"},
      {[&] { return browser::browser_snapshot(a, browser::SnapshotOpts{.depth = 0, .page = 2}); },
       "depth must be between 1 and 20"},
      {[&] { return browser::browser_scroll(a, "Down", std::nullopt); },
       "direction must be up, down, left, or right"},
      {[&] { return browser::browser_wait(a, std::nullopt, std::nullopt); },
       "provide milliseconds or selector"},
      {[&] { return browser::browser_press(a, std::string(65, 'k')); },
       "key too long: 65 chars (max 64)"},
      {[&] { return browser::browser_frame(a, ""); }, "selector (or \"main\") is required"},
      {[&] { return browser::browser_dialog(a, "Accept", std::nullopt); },
       "action must be accept, dismiss, or status"},
      {[&] { return browser::browser_find(a, "role", "x", "type", std::nullopt); },
       "fill/type require `text`"},
      {[&] { return browser::browser_diff_snapshot(a, std::string(501, 's')); },
       "selector too long: 501 chars (max 500)"},
      {[&] { return browser::browser_batch(a, {}, std::nullopt); },
       "batch requires at least one step"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(show(cases[i].first()), "error: " + cases[i].second) << i;
  // Compared with the count from before the table, as the open and the snapshot of the setup are
  // recorded too.
  EXPECT_EQ(calls().size(), before);
  EXPECT_EQ(browser::last_url(), "https://a.example");
  EXPECT_TRUE(browser::testing::snapshot_cached());
}

TEST_F(Commands, OpenSkipsAnEquivalentUrl) {
  auto& a = app();
  ASSERT_TRUE(browser::browser_open(a, "https://Example.com/path/"));
  EXPECT_EQ(browser::last_url(), "https://Example.com/path/");
  for (const char* same : {"https://example.com/PATH", "https://example.com/path#section",
                           "https://example.com/path//#x"}) {
    // The reply repeats the URL as it was asked for, not the one remembered from the first open.
    EXPECT_EQ(
        show(browser::browser_open(a, same)),
        std::string(
            R"(value: {"reason":"already at this url; preserving page state","skipped":true,"success":true,"url":")") +
            same + "\"}");
  }
  EXPECT_EQ(calls().size(), 1u);
  // A click that navigates does not change the last URL: opening it again is still skipped.
  ASSERT_TRUE(browser::browser_click(a, "e1"));
  EXPECT_EQ((*browser::browser_open(a, "https://example.com/path"))["skipped"], true);

  // Another query, or "?" where the fragment was, runs brixel.
  ASSERT_TRUE(browser::browser_open(a, "https://example.com/path?q=1"));
  ASSERT_TRUE(browser::browser_open(a, "https://example.com/path?section"));
  // The first open, the click and the two opens with another query make four; the skipped opens
  // add nothing.
  EXPECT_EQ(calls().size(), 4u);
}

TEST_F(Commands, FailedOpenKeepsTheLastUrlAndStateResetsClearIt) {
  auto& a = app();
  ASSERT_TRUE(browser::browser_open(a, "https://a.example"));
  // This failing script also answers the tab commands further down, which is how they show that
  // the URL is forgotten without a success.
  behave(R"sh(echo '{"success":false,"error":"net::ERR_NAME_NOT_RESOLVED"}'; exit 1)sh");
  EXPECT_EQ(show(browser::browser_open(a, "https://b.example")),
            "error: net::ERR_NAME_NOT_RESOLVED");
  EXPECT_EQ(browser::last_url(), "https://a.example");

  // A tab action other than list, close and cancel forget the page even when brixel fails.
  EXPECT_FALSE(browser::browser_tab(a, "list", std::nullopt));
  EXPECT_EQ(browser::last_url(), "https://a.example");
  EXPECT_FALSE(browser::browser_tab(a, "switch", "t2"));
  EXPECT_EQ(browser::last_url(), std::nullopt);

  // An empty script brings back the fake's default successful reply.
  behave("");
  // Each action starts from a freshly recorded URL, so that one reset cannot hide that another
  // does nothing.
  for (auto reset : std::vector<std::function<void()>>{
           [&] { (void)browser::browser_close(a); },
           [&] { (void)browser::browser_cancel_active(a); },
           [&] { (void)browser::browser_tab(a, "new", std::nullopt); }}) {
    ASSERT_TRUE(browser::browser_open(a, "https://a.example"));
    reset();
    EXPECT_EQ(browser::last_url(), std::nullopt);
    // Opening the same URL again is the real proof: had the reset left the URL in place, the open
    // would be skipped and the count would not grow.
    const auto before = calls().size();
    ASSERT_TRUE(browser::browser_open(a, "https://a.example"));
    EXPECT_EQ(calls().size(), before + 1) << "runs again after the reset";
    (void)browser::browser_close(a);
  }
}

// Follows one snapshot through its life in the cache: split on the first request, read page by
// page without a run, kept through failures, and dropped once a small snapshot arrives.
TEST_F(Commands, SnapshotPagesComeFromTheCache) {
  auto& a = app();
  // 25,000 bytes of 50-byte lines: three pages.
  behave(R"sh(
line=$(printf 'x%.0s' {1..49})
text=""; for i in $(seq 500); do text+="$line\n"; done
echo "{\"success\":true,\"lifecycle\":{\"ms\":3},\"data\":{\"snapshot\":\"$text\",\"refs\":{\"e1\":{\"role\":\"link\"}},\"url\":\"u\"}}"
)sh");
  auto first = browser::browser_snapshot(a, std::nullopt);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ((*first)["page"], 1);
  EXPECT_EQ((*first)["total_pages"], 3);
  EXPECT_TRUE((*first)["note"].get<std::string>().find("request page=2") != std::string::npos);
  // A paginated reply leaves out the refs and the lifecycle entry, while other data such as the
  // url is repeated on each page.
  EXPECT_FALSE((*first)["data"].contains("refs"));
  EXPECT_FALSE(first->contains("lifecycle"));
  EXPECT_EQ(calls().size(), 1u);

  std::string joined = (*first)["data"]["snapshot"].get<std::string>();
  for (std::uint32_t n : {2u, 3u}) {
    auto page = browser::browser_snapshot(a, browser::SnapshotOpts{.page = n});
    ASSERT_TRUE(page) << page.error();
    EXPECT_EQ((*page)["page"], n);
    EXPECT_EQ((*page)["data"]["url"], "u");
    // The note points to the next page, so the last page has none.
    EXPECT_EQ(page->contains("note"), n < 3);
    // The bound covers the whole reply as JSON, not the snapshot text alone.
    EXPECT_LE(ulmio::payload::json_byte_len(*page), 13000u);
    joined += (*page)["data"]["snapshot"].get<std::string>();
  }
  // 500 lines of 49 letters and a newline give 500 × 50 = 25000 bytes. The sum shows that the page
  // breaks neither lose nor repeat text, as the pages are joined with nothing between them.
  EXPECT_EQ(joined.size(), 25000u);
  EXPECT_EQ(calls().size(), 1u) << "later pages run nothing";
  EXPECT_EQ(show(browser::browser_snapshot(a, browser::SnapshotOpts{.page = 4})),
            "error: page 4 out of range \xE2\x80\x94 snapshot has 3 pages");

  // A failing snapshot and one too large without a text leave the cache alone.
  behave(R"sh(echo '{"error":"no page"}'; exit 1)sh");
  // Page 0 is no cached page: it takes a fresh snapshot, and so the error comes from brixel and
  // not from a range check.
  EXPECT_EQ(show(browser::browser_snapshot(a, browser::SnapshotOpts{.page = 0})), "error: no page");
  behave(R"sh(echo "{\"success\":true,\"items\":\"$(head -c 20000 /dev/zero | tr '\0' z)\"}")sh");
  EXPECT_TRUE(browser::browser_snapshot(a, std::nullopt));
  EXPECT_TRUE(browser::browser_snapshot(a, browser::SnapshotOpts{.page = 3}));

  // A small fresh snapshot empties it; so does a successful open.
  behave(R"sh(echo '{"success":true,"data":{"snapshot":"- button [ref=e1]","refs":{"e1":{}}}}')sh");
  // A reply that fits is passed on with its refs, unlike the paginated one above.
  EXPECT_EQ((*browser::browser_snapshot(a, std::nullopt))["data"]["refs"],
            Json({{"e1", Json::object()}}));
  EXPECT_EQ(
      show(browser::browser_snapshot(a, browser::SnapshotOpts{.page = 2})),
      "error: no paginated snapshot cached \xE2\x80\x94 take a fresh snapshot (page 1) first");
}

TEST_F(Commands, BatchWritesStepsOnStandardInput) {
  auto& a = app();
  // Steps may be objects with a verb or plain argument arrays, and both forms can be mixed in one
  // batch.
  auto steps = browser::read_batch_steps(Json::parse(R"([
      {"verb": "click", "target": "e3"},
      {"verb": "fill", "target": "[ref=e4]", "text": "h\u00e9 \"quoted\""},
      ["press", "Enter"]])"));
  ASSERT_TRUE(steps) << steps.error();
  // Without a choice the batch stops at the first failing step: no value gives --bail, and so does
  // true, while false leaves it out.
  EXPECT_EQ(show(browser::browser_batch(a, *steps, std::nullopt)), R"(value: {"success":true})");
  auto c = calls();
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].argv, with_leading({"batch", "--json", "--bail"}));
  // Standard input carries one JSON array of argument arrays. Targets are normalized as in the
  // single commands ("[ref=e4]" becomes "@e4"), quotes are escaped and the accented letter is
  // written as plain UTF-8.
  EXPECT_EQ(c[0].input,
            "[[\"click\",\"@e3\"],[\"fill\",\"@e4\",\"h\xC3\xA9 "
            "\\\"quoted\\\"\"],[\"press\",\"Enter\"]]");
  // The fixture removes this variable from the test's own environment, so the value read here was
  // set by the client for the run.
  EXPECT_EQ(c[0].env, "8000");

  // Clears the first batch's record, so that index 0 below is the second one.
  fs::remove_all(control() / "calls");
  ASSERT_TRUE(browser::browser_batch(a, *steps, false));
  EXPECT_EQ(calls().at(0).argv, with_leading({"batch", "--json"}));
}

TEST_F(Commands, BatchStepChecksAndLimits) {
  auto& a = app();
  // Dereferences the result without a check, so it is meant for steps that are known to parse.
  auto read = [](const char* json) { return *browser::read_batch_steps(Json::parse(json)); };
  // The first three steps are valid and still do not run: all steps are checked before the process
  // starts.
  EXPECT_EQ(
      show(browser::browser_batch(
          a,
          read(
              R"([{"verb":"press","key":"a"},{"verb":"press","key":"b"},{"verb":"press","key":"c"},{"verb":"click","target":""}])"),
          true)),
      "error: target (ref or selector) is required");
  // 51 steps with a faulty last one. The count is reported, which shows that the limit is checked
  // before the single steps.
  std::vector<browser::BatchStep> many(51, read(R"([{"verb":"press","key":"a"}])")[0]);
  many.back() = read(R"([{"verb":"frame","selector":""}])")[0];
  EXPECT_EQ(show(browser::browser_batch(a, many, true)), "error: batch limited to 50 steps");
  EXPECT_TRUE(calls().empty());
}

// The seconds in the message grow with the steps and have a floor and a ceiling. The rows fit 30 +
// 8 × steps held between 90 and 200: 8 steps give 94 and 21 give 198, the counts nearest to the
// bounds, while 1 step is raised to 90 and 50 are cut to 200.
TEST_F(Commands, BatchDeadlineFollowsTheStepCount) {
  auto& a = app();
  // With exec, sleep takes the place of the fake's own process, so no separate child is left
  // sleeping when that process is ended.
  behave("exec sleep 30");
  // Shortens the real wait only; the message still names the computed seconds.
  browser::testing::set_deadline(200ms);
  auto press = *browser::read_batch_steps(Json::parse(R"([{"verb":"press","key":"a"}])"));
  const std::vector<std::pair<std::size_t, int>> cases = {{1, 90}, {8, 94}, {21, 198}, {50, 200}};
  for (auto [n, secs] : cases) {
    std::vector<browser::BatchStep> steps(n, press[0]);
    EXPECT_EQ(show(browser::browser_batch(a, steps, true)),
              "error: brixel command timed out after " + std::to_string(secs) + "s");
  }
}

TEST_F(Commands, BatchWithOpenRecordsTheLastOpenedUrl) {
  auto& a = app();
  auto steps = *browser::read_batch_steps(Json::parse(R"([
      {"verb": "open", "url": "https://one.example"},
      {"verb": "open", "url": "https://two.example"},
      {"verb": "click", "target": "e1"}])"));

  behave(R"sh(echo '{"success":false,"error":"step 2 failed"}'; exit 1)sh");
  EXPECT_EQ(show(browser::browser_batch(a, steps, true)), "error: step 2 failed");
  // A failed batch records nothing, even though its first open may have gone through.
  EXPECT_EQ(browser::last_url(), std::nullopt);

  // A report that lists failed steps still counts when brixel exits with 0.
  behave(R"sh(echo '{"success":false,"results":[{"ok":false}]}'; exit 0)sh");
  ASSERT_TRUE(browser::browser_batch(a, steps, true));
  // Of two open steps, the later one is remembered.
  EXPECT_EQ(browser::last_url(), "https://two.example");

  // No skip inside a batch: the same URL opens again and the cache is emptied.
  behave(
      R"sh(echo '{"success":true,"data":{"snapshot":"'"$(head -c 30000 /dev/zero | tr '\0' 'x')"'"}}')sh");
  ASSERT_TRUE(browser::browser_snapshot(a, std::nullopt));
  ASSERT_TRUE(browser::testing::snapshot_cached());
  behave("");
  auto again = *browser::read_batch_steps(
      Json::parse(R"([{"verb": "open", "url": "https://two.example"}])"));
  const auto before = calls().size();
  ASSERT_TRUE(browser::browser_batch(a, again, true));
  // browser_open would skip this URL, as it equals the remembered one; the extra call shows that
  // the batch did run it.
  EXPECT_EQ(calls().size(), before + 1);
  EXPECT_FALSE(browser::testing::snapshot_cached());

  // A batch without open steps leaves the URL as it is.
  ASSERT_TRUE(browser::browser_batch(
      a, *browser::read_batch_steps(Json::parse(R"([["press","Tab"]])")), true));
  EXPECT_EQ(browser::last_url(), "https://two.example");
}

// Adds a granted folder, a folder outside it and links across the border in both directions, to
// show that an upload is judged by the file a path leads to and not by where the path itself lies.
class Upload : public FakeBrixelTest {
 protected:
  void SetUp() override {
    // Has to come first: it empties and recreates root_ and creates the application that receives
    // the scope below.
    FakeBrixelTest::SetUp();
    granted_ = root_ / "granted";
    fs::create_directories(granted_ / "sub");
    fs::create_directories(root_ / "outside");
    std::ofstream(granted_ / "a.pdf") << "a";
    std::ofstream(granted_ / "b.txt") << "b";
    std::ofstream(root_ / "outside" / "secret.txt") << "s";
    fs::create_symlink(granted_ / "b.txt", root_ / "outside" / "link-in.txt");
    fs::create_symlink(root_ / "outside" / "secret.txt", granted_ / "link-out.txt");
    scope_ = std::make_shared<shell::FileAccessScope>();
    ASSERT_TRUE(scope_->allow_directory(granted_, true));
    // The scope is added after browser::init has run in the base class, so the upload has to look
    // it up when it is called.
    app().manage(scope_);
  }
  fs::path granted_;
  std::shared_ptr<shell::FileAccessScope> scope_;
};

// brixel reads an upload by name, later; it gets a private copy of the file as it was opened
// through its grant, under the file's own name (the second given through a link into the grant).
TEST_F(Upload, AllowedRegularFilesOnlyStagedAsOpened) {
  auto& a = app();
  EXPECT_EQ(show(browser::browser_upload(
                a, " e5 ",
                {(granted_ / "a.pdf").string(), (root_ / "outside" / "link-in.txt").string()})),
            R"(value: {"success":true})");
  auto c = calls();
  ASSERT_EQ(c.size(), 1u);
  const auto& argv = c[0].argv;
  // Keeps the steps back from the end of the arguments inside the vector.
  ASSERT_GE(argv.size(), 4u);
  // The last two arguments are staged copies in folders whose names are not known beforehand.
  // Everything before them is compared exactly, and the copies are checked by place, name, content
  // and permissions.
  const std::vector<std::string> head(argv.begin(), argv.end() - 2);
  EXPECT_EQ(head, with_leading({"upload", "@e5"}));
  const fs::path staging = root_ / "data" / "upload-staging";
  const fs::path staged_a = argv[argv.size() - 2], staged_b = argv.back();
  for (const auto& [staged, name, content] :
       {std::tuple{staged_a, "a.pdf", "a"}, std::tuple{staged_b, "b.txt", "b"}}) {
    EXPECT_EQ(staged.parent_path().parent_path(), staging);
    EXPECT_EQ(staged.filename(), name);
    std::ifstream in(staged);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), content);
    // The folder holding a copy is open to its owner alone.
    EXPECT_EQ(fs::status(staged.parent_path()).permissions(), fs::perms::owner_all);
  }
  // The next start lets go of the copies.
  ASSERT_TRUE(browser::init(a));
  EXPECT_FALSE(fs::exists(staging));

  // One bad entry refuses the whole list, as with the valid a.pdf followed by "relative". A
  // missing file gets the system's reason, while folders, files outside the grant and links
  // leading out of it share one message. The length row is a slash plus 2000 letters, 2001 in all.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "upload requires 1-10 files"},
      {std::vector<std::string>(11, (granted_ / "a.pdf").string()), "upload requires 1-10 files"},
      {{"docs/a.pdf"}, "file path must be absolute: docs/a.pdf"},
      {{""}, "file path must be absolute: "},
      {{"/" + std::string(2000, 'p')}, "file path too long: 2001 chars (max 2000)"},
      {{(granted_ / "missing.pdf").string()},
       "failed to resolve upload path: No such file or directory"},
      {{granted_.string()}, "upload path is not an allowed regular file"},
      {{(granted_ / "sub").string()}, "upload path is not an allowed regular file"},
      {{(root_ / "outside" / "secret.txt").string()}, "upload path is not an allowed regular file"},
      {{(granted_ / "link-out.txt").string()}, "upload path is not an allowed regular file"},
      {{(granted_ / "a.pdf").string(), "relative"}, "file path must be absolute: relative"},
      // A NUL would make the system read a shorter path; a line break is not echoed raw.
      {{(granted_ / "a.pdf").string() + std::string(1, '\0') + ".txt"},
       "failed to resolve upload path: Invalid argument"},
      {{"rel\nInjected\xE2\x80\xAE"}, "file path must be absolute: rel\\nInjected\\u{202e}"},
  };
  for (const auto& [files, error] : cases)
    EXPECT_EQ(show(browser::browser_upload(a, "e5", files)), "error: " + error);
  // Both arguments are wrong here; the target is reported because it is checked before the files.
  EXPECT_EQ(show(browser::browser_upload(a, "", {"relative"})),
            "error: target (ref or selector) is required");
  // Still the one call from the successful upload at the top: no refused list reached brixel.
  EXPECT_EQ(calls().size(), 1u);
}

TEST_F(Upload, WithoutAScopeNothingIsAllowed) {
  // A second application over the same folders but with empty state slots. The same a.pdf that was
  // accepted through the grant is refused here, so a missing scope means no access rather than
  // free access.
  FakeApp bare(app_options(root_ / "data", root_ / "exe"));
  EXPECT_EQ(show(browser::browser_upload(bare, "e1", {(granted_ / "a.pdf").string()})),
            "error: upload path is not an allowed regular file");
}

}  // namespace

// The browser client against the real brixel and Chromium, on pages served from 127.0.0.1.
// Skipped when brixel has not been built or Chromium is not installed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "desktop/process.h"
#include "fake_brixel_fixture.h"
#include "payload/shaping.h"

namespace {

using namespace browser_test;
namespace browser = ulmio::browser;
using Json = shell::Json;
using namespace std::chrono_literals;

// The launcher that the build puts beside ulmio-app, else a bundle built in the source tree.
const fs::path kLauncher = fs::path(ULMIO_BIN_DIR) / "brixel";
const fs::path kBrixelJs =
    fs::path(ULMIO_TEST_SOURCE_DIR) / ".." / ".." / "brixel" / "dist" / "brixel.js";

int free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

bool accepts(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

class RealBrixel : public FakeBrixelTest {
 protected:
  // Each run gets its own profile, so it never meets the session of an earlier run that is
  // still shutting down.
  RealBrixel() { unique_root_ = true; }

  void SetUp() override {
    const bool launcher = ::access(kLauncher.c_str(), X_OK) == 0;
    if ((!launcher && !fs::exists(kBrixelJs)) || !fs::exists("/usr/bin/chromium"))
      GTEST_SKIP() << "brixel or Chromium not available";
    FakeBrixelTest::SetUp();
    // The real program behind the name the runner looks for.
    fs::remove(root_ / "exe" / "brixel");
    if (launcher) {
      fs::create_symlink(kLauncher, root_ / "exe" / "brixel");
    } else {
      std::ofstream(root_ / "exe" / "brixel")
          << "#!/bin/sh\nexec node '" << fs::canonical(kBrixelJs).string() << "' \"$@\"\n";
      fs::permissions(root_ / "exe" / "brixel", fs::perms::owner_all);
    }

    const fs::path pages = root_ / "pages";
    fs::create_directories(pages);
    std::ofstream(pages / "form.html") << "<!doctype html><title>Form</title><h1>Sign up</h1>"
                                          "<label>Email <input id=email></label><button "
                                          "onclick=\"document.title='sent'\">Send</button>"
                                          "<a href=\"list.html\">Long list</a>";
    std::ofstream list(pages / "list.html");
    list << "<!doctype html><title>List</title><ul>";
    for (int i = 0; i < 1500; ++i)
      list << "<li><a href=\"#i" << i << "\">Entry number " << i << " with some words</a></li>";
    list << "</ul>";
    list.close();

    port_ = free_port();
    auto server = desktop::ChildProcess::spawn(
        {.argv = {"/usr/bin/python3", "-m", "http.server", std::to_string(port_), "--bind",
                  "127.0.0.1", "--directory", pages.string()}});
    ASSERT_TRUE(server) << server.error();
    server_ = std::move(*server);
    for (int i = 0; i < 100 && !accepts(port_); ++i) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(accepts(port_));
  }

  void TearDown() override {
    if (server_) {
      (void)browser::browser_close(app());
      server_.reset();                     // kills and reaps the page server
      std::this_thread::sleep_for(500ms);  // let the browser finish with its profile
      std::error_code ec;
      fs::remove_all(root_, ec);
    }
    FakeBrixelTest::TearDown();
  }

  std::string url(const std::string& page) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + page;
  }

  int port_ = 0;
  std::unique_ptr<desktop::ChildProcess> server_;
};

TEST_F(RealBrixel, OpenSnapshotActAndPage) {
  auto& a = app();
  auto opened = browser::browser_open(a, url("form.html"));
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_FALSE(opened->contains("lifecycle"));
  EXPECT_EQ((*browser::browser_open(a, url("form.html#top")))["skipped"], true);

  auto snap = browser::browser_snapshot(a, browser::SnapshotOpts{.interactive = true});
  ASSERT_TRUE(snap) << snap.error();
  const std::string text = (*snap)["data"]["snapshot"].get<std::string>();
  EXPECT_NE(text.find("[ref=e"), std::string::npos) << text;

  // Fill the field through the line that the snapshot shows for it.
  std::string field_line;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.find("textbox") != std::string::npos) field_line = line;
  ASSERT_FALSE(field_line.empty()) << text;
  auto filled = browser::browser_fill(a, field_line, "me@example.com");
  ASSERT_TRUE(filled) << filled.error();
  auto value = browser::browser_get_value(a, "#email");
  ASSERT_TRUE(value) << value.error();
  EXPECT_NE(value->dump().find("me@example.com"), std::string::npos) << value->dump();

  // A failing element command answers brixel's own error text.
  auto missing = browser::browser_click(a, "@e999");
  ASSERT_FALSE(missing);
  EXPECT_FALSE(missing.error().empty());

  // A long page is paged from the cache.
  auto steps = browser::read_batch_steps(
      Json::parse("[{\"verb\":\"open\",\"url\":\"" + url("list.html") + "\"}]"));
  ASSERT_TRUE(steps);
  auto batch = browser::browser_batch(a, *steps, std::nullopt);
  ASSERT_TRUE(batch) << batch.error();
  EXPECT_EQ(browser::last_url(), url("list.html"));
  auto first = browser::browser_snapshot(a, std::nullopt);
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(first->contains("total_pages")) << first->dump().substr(0, 500);
  EXPECT_GE((*first)["total_pages"].get<int>(), 2);
  auto second = browser::browser_snapshot(a, browser::SnapshotOpts{.page = 2});
  ASSERT_TRUE(second) << second.error();
  EXPECT_LE(ulmio::payload::json_byte_len(*second), 13000u);
}

}  // namespace

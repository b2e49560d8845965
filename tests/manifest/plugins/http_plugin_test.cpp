// The HTTP plugin against a real HTTPS server started for the test, with a certificate made at
// test time and trusted through the client's extra-authority option.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include "https_server.h"
#include "plugin_call.h"
#include "shell/http_client.h"

namespace {

namespace fs = std::filesystem;
using shell::Json;
using ulmio::testing::call;
using ulmio::testing::call_async;
using ulmio::testing::FakeApp;

// Each test builds a client or plugin of its own and drives it against one server shared by the
// suite. A plugin request takes two steps: fetch takes the configuration and answers a rid, then
// fetch_send with that rid answers the head. The body either lies base64-encoded in the head or is
// pulled with fetch_read_body until it reports done. The fixture wraps these steps in send and
// body, and the base64 helpers translate payloads both ways. Jar files outlive a single test, so
// tests that check stored cookies name their own.
std::string base64_decode(const std::string& in) {
  static const std::string chars =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // bits is eight less than the number of bits waiting in val, so a byte is ready once it reaches
  // 0. For "eA==": 'e' (30) gives bits -2, 'A' (0) gives val 1920 and bits 4, and 1920 >> 4 is
  // 120, the letter x.
  int val = 0, bits = -8;
  for (char c : in) {
    const auto pos = chars.find(c);
    // Padding is outside the alphabet, so decoding ends there; any other foreign character also
    // ends it, without an error.
    if (pos == std::string::npos) break;
    // Bits already emitted are not cleared but move up and out of val; the mask below keeps them
    // out of the output.
    val = (val << 6) + static_cast<int>(pos);
    bits += 6;
    if (bits >= 0) {
      out.push_back(static_cast<char>((val >> bits) & 0xff));
      bits -= 8;
    }
  }
  return out;
}

// The reverse packing, with bits six less than the number waiting. The loop variable is unsigned
// so that bytes from 0x80 up are not added as negative numbers. For "x" (120), 120 >> 2 gives 30,
// 'e', and two bits remain.
std::string base64_encode(const std::string& in) {
  static const char* chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  int val = 0, bits = -6;
  for (unsigned char c : in) {
    val = (val << 8) + c;
    bits += 8;
    while (bits >= 0) {
      out.push_back(chars[(val >> bits) & 0x3f]);
      bits -= 6;
    }
  }
  // Two or four bits are left unless the length is a multiple of three; zeros fill them up to six.
  // The two left from "x" give 'A', and padding makes it "eA==".
  if (bits > -6) out.push_back(chars[((val << 8) >> (bits + 8)) & 0x3f]);
  while (out.size() % 4) out.push_back('=');
  return out;
}

class Http : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test processes running side by side out of each other's files; a
    // leftover under the same id is cleared first.
    dir_ = fs::path(ULMIO_TEST_BINARY_DIR) / ("http_fixture_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    server_.start(dir_);
  }
  static void TearDownTestSuite() {
    // The server was started on this directory, so it stops before the directory goes.
    server_.stop();
    fs::remove_all(dir_);
  }

  // Plugins given the same jar name share one cookie file on disk, which is how a test imitates a
  // second run.
  shell::plugins::HttpClientOptions options(const std::string& jar = "cookies.txt") const {
    shell::plugins::HttpClientOptions o;
    o.cookie_jar = dir_ / jar;
    o.extra_ca_file = server_.ca;
    return o;
  }

  // fetch + fetch_send; the head's answer.
  ulmio::testing::Answer send(shell::Plugin& plugin, const Json& config) {
    auto rid = call(plugin, app_, "fetch", {{"clientConfig", config}});
    // A refusal by fetch is passed on unchanged, so the caller checks one answer whichever step
    // failed.
    if (!rid.ok) return rid;
    return call(plugin, app_, "fetch_send", {{"rid", rid.value}});
  }

  // The body of the answer whose head is `head`: the one that came with it, or read to its end;
  // the number of chunks read goes to `chunks`.
  std::string body(shell::Plugin& plugin, const Json& head, int* chunks = nullptr) {
    if (head.contains("body")) return base64_decode(head["body"]);
    const Json& rid = head["rid"];
    std::string out;
    // The bound ends the loop if the plugin keeps answering without ever reporting done.
    for (int i = 0; i < 100000; ++i) {
      auto a = call(plugin, app_, "fetch_read_body", {{"rid", rid}});
      // EXPECT with a break, because ASSERT can't be used in a function that returns a value.
      EXPECT_TRUE(a.ok) << a.value;
      if (!a.ok) break;
      const std::string data = base64_decode(a.value["data"]);
      out += data;
      // Empty answers are not counted, so a closing one without data can't pass for a second
      // chunk. The data is added before done is looked at, since the last chunk may carry both.
      if (chunks && !data.empty()) ++*chunks;
      if (a.value["done"] == true) break;
    }
    return out;
  }

  static inline ulmio::testing::HttpsServer server_;
  static inline fs::path dir_;
  FakeApp app_{ulmio::testing::plugin_app()};
};

TEST_F(Http, SendsMethodHeadersAndBodyAndReadsTheAnswer) {
  auto plugin = shell::plugins::make_http_plugin(options());
  // The method goes out in lower case on purpose: the server must see "POST".
  auto head = send(*plugin, {{"url", server_.url("/echo?q=1")},
                             {"method", "post"},
                             {"headers", {{"X-Test", "yes"}, {"Authorization", "Bearer s3cret"}}},
                             {"data", base64_encode("hello body")}});
  ASSERT_TRUE(head.ok) << head.value;
  EXPECT_EQ(head.value["status"], 200);
  EXPECT_EQ(head.value["statusText"], "OK");
  EXPECT_EQ(head.value["url"], server_.url("/echo?q=1"));
  bool has_type = false;
  for (const auto& h : head.value["headers"]) {
    if (h[0] == "Content-Type") has_type = h[1] == "application/json";
  }
  EXPECT_TRUE(has_type) << head.value["headers"];

  const auto doc = Json::parse(body(*plugin, head.value));
  EXPECT_EQ(doc["method"], "POST");
  EXPECT_EQ(doc["body"], "hello body");
  EXPECT_EQ(doc["headers"]["x-test"], "yes");
  EXPECT_EQ(doc["headers"]["authorization"], "Bearer s3cret");
}

TEST_F(Http, OnlyHttpsUrlsAreFetched) {
  auto plugin = shell::plugins::make_http_plugin(options());
  // Same host and port as the accepted URLs, so the scheme alone explains the refusal, which
  // already comes from fetch.
  const std::string plain = "http://127.0.0.1:" + std::to_string(server_.port) + "/echo";
  for (const std::string url :
       {plain, std::string("file:///etc/passwd"), std::string("ftp://127.0.0.1/")}) {
    auto a = call(*plugin, app_, "fetch", {{"clientConfig", {{"url", url}}}});
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error(), "url not allowed on the configured scope: " + url);
  }
  // A redirect may not lead to plain http either.
  auto head = send(*plugin, {{"url", server_.url("/redirect-http")}});
  EXPECT_FALSE(head.ok) << head.value;

  auto a = call(*plugin, app_, "fetch", {{"clientConfig", {{"url", server_.url("/echo")}}}},
                "companion");
  EXPECT_EQ(a.error(), "Command plugin:http|fetch not allowed by ACL");
}

TEST_F(Http, CertificatesAreVerified) {
  auto o = options("untrusting.txt");
  // The one difference from the requests that succeed is the missing authority; looking for
  // "certificate" in the error keeps an unrelated connection failure from passing.
  o.extra_ca_file.clear();
  auto plugin = shell::plugins::make_http_plugin(o);
  auto head = send(*plugin, {{"url", server_.url("/echo")}});
  EXPECT_FALSE(head.ok);
  EXPECT_NE(head.error().find("certificate"), std::string::npos) << head.error();
}

TEST_F(Http, CookiesAreKeptInAPrivateJarAcrossRuns) {
  {
    // The block destroys this plugin, so the one made after it can know the cookie only from the
    // file.
    auto plugin = shell::plugins::make_http_plugin(options("jar.txt"));
    auto head = send(*plugin, {{"url", server_.url("/set-cookie")}});
    ASSERT_TRUE(head.ok) << head.value;
    body(*plugin, head.value);
    head = send(*plugin, {{"url", server_.url("/cookie")}});
    ASSERT_TRUE(head.ok) << head.value;
    EXPECT_EQ(body(*plugin, head.value), "session=abc123");
  }
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "jar.txt").c_str(), &st), 0);
  // The mask drops the file type bits; only the owner may read or write the stored session.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  auto plugin = shell::plugins::make_http_plugin(options("jar.txt"));
  auto head = send(*plugin, {{"url", server_.url("/cookie")}});
  ASSERT_TRUE(head.ok) << head.value;
  EXPECT_EQ(body(*plugin, head.value), "session=abc123");
}

TEST_F(Http, TheCookieJarIsWrittenAgainOnlyWhenItsCookiesChange) {
  const auto jar = dir_ / "quiet-jar.txt";
  const auto request = [&](const std::string& path) {
    auto plugin = shell::plugins::make_http_plugin(options("quiet-jar.txt"));
    auto head = send(*plugin, {{"url", server_.url(path)}});
    ASSERT_TRUE(head.ok) << head.value;
    body(*plugin, head.value);
  };  // the client waits for its transfers as it goes
  const auto text = [&] {
    std::ifstream in(jar);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  request("/set-cookie");
  // Without this, a client that never saved its jar would pass the final check too.
  ASSERT_NE(text().find("abc123"), std::string::npos);
  // A line the client never writes itself shows whether the file was written again.
  std::ofstream(jar, std::ios::app) << "# untouched\n";
  request("/echo");
  request("/cookie");
  EXPECT_TRUE(text().ends_with("# untouched\n")) << text();
}

TEST_F(Http, BodiesAreStreamedInChunks) {
  auto plugin = shell::plugins::make_http_plugin(options());
  auto head = send(*plugin, {{"url", server_.url("/stream")}});
  ASSERT_TRUE(head.ok) << head.value;
  // A body of unknown length, or one too long to hold, is read as it comes.
  EXPECT_FALSE(head.value.contains("body"));
  int chunks = 0;
  EXPECT_EQ(body(*plugin, head.value, &chunks), "line-0\nline-1\nline-2\nline-3\nline-4\n");
  // How the five lines are grouped depends on timing, so only a lower bound is checked; a body
  // collected first would come as one chunk.
  EXPECT_GE(chunks, 2);

  head = send(*plugin, {{"url", server_.url("/big")}});
  ASSERT_TRUE(head.ok) << head.value;
  EXPECT_FALSE(head.value.contains("body"));
  EXPECT_EQ(body(*plugin, head.value).size(), 10u * 1024 * 1024);
}

TEST_F(Http, ABodyThatHasEndedComesWithItsLastChunk) {
  // The client is used directly because the test needs known and take_end.
  shell::plugins::HttpClient client(options());
  shell::plugins::HttpRequest request;
  request.url = server_.url("/echo");
  auto id = client.start(std::move(request));
  ASSERT_TRUE(id.has_value()) << id.error();
  using Chunk = std::expected<std::optional<std::string>, std::string>;
  std::promise<Chunk> first;
  // The callback refers to the local promise; waiting on its future below keeps the promise alive
  // until the chunk has been handed over.
  client.read_chunk(*id, [&first](Chunk chunk) { first.set_value(std::move(chunk)); });
  auto chunk = first.get_future().get();
  ASSERT_TRUE(chunk.has_value() && chunk->has_value());
  // Until the transfer ends the end is not claimed; once it has, it is, and the request is gone.
  while (!client.take_end(*id)) {
    ASSERT_TRUE(client.known(*id));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(client.known(*id));
  EXPECT_FALSE(client.take_end(*id));

  // Through the plugin a short answer of declared length comes whole with its head, so the page
  // need not read it; a read afterwards finds the end.
  auto plugin = shell::plugins::make_http_plugin(options());
  auto head = send(
      *plugin, {{"url", server_.url("/echo")}, {"method", "post"}, {"data", base64_encode("x")}});
  ASSERT_TRUE(head.ok) << head.value;
  ASSERT_TRUE(head.value.contains("body")) << head.value;
  EXPECT_EQ(Json::parse(base64_decode(head.value["body"]))["body"], "x");
  // The rid still answers after its body went out with the head: done, with no data, rather than
  // an error.
  auto after = call(*plugin, app_, "fetch_read_body", {{"rid", head.value["rid"]}});
  EXPECT_TRUE(after.ok);
  EXPECT_EQ(after.value["done"], true);
  EXPECT_EQ(after.value["data"], "");
}

TEST_F(Http, ARequestAfterAnotherOneEndedTakesItsConnection) {
  auto plugin = shell::plugins::make_http_plugin(options());
  auto connection = [&] {
    auto head = send(*plugin, {{"url", server_.url("/conn")}});
    EXPECT_TRUE(head.ok) << head.value;
    // The body is read to its end first, since a connection is free for the next request only when
    // its transfer is over.
    return head.ok ? body(*plugin, head.value) : std::string();
  };
  const std::string first = connection();
  // The lambda returns an empty string on failure, and two failures would otherwise compare as the
  // same connection.
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(connection(), first);
  EXPECT_EQ(connection(), first);
}

TEST_F(Http, RequestsAndBodiesCanBeCancelled) {
  auto plugin = shell::plugins::make_http_plugin(options());

  // Cancelled before the head arrives: the waiting send fails.
  auto rid = call(*plugin, app_, "fetch", {{"clientConfig", {{"url", server_.url("/slow-head")}}}});
  ASSERT_TRUE(rid.ok) << rid.value;
  // The send stays unanswered until a head arrives, so it must not block the thread that cancels
  // it. The timed wait below turns a lost answer into a failure.
  auto pending = call_async(*plugin, app_, "fetch_send", {{"rid", rid.value}});
  EXPECT_TRUE(call(*plugin, app_, "fetch_cancel", {{"rid", rid.value}}).ok);
  ASSERT_EQ(pending.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(pending.get().error(), "Request cancelled");

  // Cancelled while a read waits for a body that never comes: the read ends.
  auto head = send(*plugin, {{"url", server_.url("/hang")}});
  ASSERT_TRUE(head.ok) << head.value;
  auto read = call_async(*plugin, app_, "fetch_read_body", {{"rid", head.value["rid"]}});
  EXPECT_TRUE(call(*plugin, app_, "fetch_cancel_body", {{"rid", head.value["rid"]}}).ok);
  ASSERT_EQ(read.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  // Unlike a cancelled send, which fails, a cancelled read succeeds and reports the end of the
  // body.
  EXPECT_EQ(read.get().value["done"], true);

  // A large body left unread and cancelled does not hold the client at its end.
  head = send(*plugin, {{"url", server_.url("/big")}});
  ASSERT_TRUE(head.ok) << head.value;
  EXPECT_TRUE(call(*plugin, app_, "fetch_cancel_body", {{"rid", head.value["rid"]}}).ok);
  plugin.reset();

  // A fresh plugin has handed out no rid, so 999 is unknown to it.
  auto another = shell::plugins::make_http_plugin(options());
  auto a = call(*another, app_, "fetch_send", {{"rid", 999}});
  EXPECT_FALSE(a.ok);
}

}  // namespace

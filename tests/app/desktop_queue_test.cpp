// The held wait for the next desktop request: what a page that dies while it waits, or while it
// runs a request, leaves for the page that comes after it. The service is a fake that the test
// answers by hand; one test runs the real HTTPS wait against a local server.
#include "app/desktop_queue.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "https_server.h"
#include "shell/http_client.h"

namespace {

using ulmio::app::DesktopQueueTaker;
using ulmio::app::QueueAnswer;
using ulmio::app::QueueTake;
using Outcome = std::expected<QueueAnswer, std::string>;

// A 200 answer with this body is what the taker keeps, because its `request_id` is a non-empty
// string. The marks and posts below must use the same id, "r1", to touch it.
const std::string kRequest = R"({"request_id":"r1","method":"fs:info","payload":{}})";

// The service: each wait is kept until the test answers it.
struct FakeService {
  // Shared between the list and the stop function handed to the taker, so a test can still read
  // `stopped` and call `done` whichever of the two lets go first.
  struct Wait {
    QueueTake take;
    DesktopQueueTaker::FetchDone done;
    // Only recorded: a stopped wait can still be answered, which is how a test delivers an answer
    // that was already on its way.
    bool stopped = false;
  };
  std::vector<std::shared_ptr<Wait>> waits;

  DesktopQueueTaker::Fetch fetch() {
    // Entries are appended and stay in the list, so an index is the order in which the taker
    // started its waits and `waits.size()` counts every wait so far, finished ones included.
    return [this](const QueueTake& take, DesktopQueueTaker::FetchDone done) {
      auto wait = std::make_shared<Wait>(Wait{take, std::move(done)});
      waits.push_back(wait);
      return [wait] { wait->stopped = true; };
    };
  }
  // The last field is passed as false, so when a page sees `resumed` set, the taker set it. An
  // index with no wait throws from `at` instead of reading past the list.
  void answer(std::size_t wait, long status, const std::string& body) {
    waits.at(wait)->done(QueueAnswer{status, body, false});
  }

  // Result posts, each kept until the test answers it.
  struct Posted {
    QueueTake take;
    std::string body;
    DesktopQueueTaker::FetchDone done;
  };
  std::vector<Posted> posts;
  DesktopQueueTaker::Post post() {
    return [this](const QueueTake& take, std::string body, DesktopQueueTaker::FetchDone done) {
      posts.push_back({take, std::move(body), std::move(done)});
    };
  }
};

// A page's view of one call: what it was answered, if anything.
struct Page {
  // A list rather than a single slot, so that a reply called twice shows up as a size of 2.
  std::vector<Outcome> answers;
  // The reply holds the page by address, so it may only be called while the `Page` object exists.
  // A "dead" page in these tests is therefore still an object that nobody acts on.
  DesktopQueueTaker::Reply reply() {
    return [this](Outcome o) { answers.push_back(std::move(o)); };
  }
};

// The token is derived from the user, "u1" giving "Bearer t-u1", so a test can tell whose
// credentials a wait or a post carried. The desktop id is the same for all users.
QueueTake take(const std::string& user) { return {user, "Bearer t-" + user, "desk-1"}; }

class Taker : public ::testing::Test {
 protected:
  // Declared before the taker because the taker's functions point into it; members are destroyed
  // in reverse order, so the fixture lets go of the taker first.
  FakeService service;
  std::shared_ptr<DesktopQueueTaker> taker =
      std::make_shared<DesktopQueueTaker>(service.fetch(), service.post());
};

TEST_F(Taker, ARequestTakenAfterThePageDiedGoesToTheNextPage) {
  Page dead, reloaded;
  taker->next(take("u1"), dead.reply());
  ASSERT_EQ(service.waits.size(), 1u);
  EXPECT_EQ(service.waits[0]->take.authorization, "Bearer t-u1");
  service.answer(0, 200, kRequest);  // reaches a page that is gone

  taker->next(take("u1"), reloaded.reply());
  EXPECT_EQ(service.waits.size(), 1u) << "answered from what was kept, without a new wait";
  ASSERT_EQ(reloaded.answers.size(), 1u);
  ASSERT_TRUE(reloaded.answers[0]);
  EXPECT_EQ(reloaded.answers[0]->status, 200);
  EXPECT_EQ(reloaded.answers[0]->body, kRequest);
  // No mark was made for "r1", so the next page gets it as a request nobody has begun.
  EXPECT_FALSE(reloaded.answers[0]->resumed);
}

TEST_F(Taker, AStartedRequestComesBackResumedUntilItIsFinished) {
  Page first, second, third;
  taker->next(take("u1"), first.reply());
  service.answer(0, 200, kRequest);
  // The last argument of `mark` tells started (false) from finished (true). Started keeps the
  // request and flags it for the next page; finished drops it.
  taker->mark("u1", "r1", false);

  taker->next(take("u1"), second.reply());
  ASSERT_EQ(second.answers.size(), 1u);
  EXPECT_TRUE(second.answers[0]->resumed);

  // Marks of another request or another user change nothing.
  taker->mark("u1", "r2", true);
  taker->mark("u2", "r1", true);
  taker->next(take("u1"), third.reply());
  ASSERT_EQ(third.answers.size(), 1u);
  // The third page was answered with no new wait, so "r1" is still kept: a finish mark counts only
  // if both user and id match.
  EXPECT_EQ(service.waits.size(), 1u);

  taker->mark("u1", "r1", true);
  Page fourth;
  taker->next(take("u1"), fourth.reply());
  EXPECT_EQ(service.waits.size(), 2u) << "a finished request is not kept";
  EXPECT_TRUE(fourth.answers.empty());
}

TEST_F(Taker, TheReloadedPageJoinsTheWaitThatIsStillRunning) {
  Page dead, reloaded;
  taker->next(take("u1"), dead.reply());
  taker->next(take("u1"), reloaded.reply());
  EXPECT_EQ(service.waits.size(), 1u);
  EXPECT_FALSE(service.waits[0]->stopped) << "stopping it could lose what is on the way";
  // Only the newest page can receive the answer, so the earlier reply is closed with an error
  // instead of being left open.
  ASSERT_EQ(dead.answers.size(), 1u);
  EXPECT_EQ(dead.answers[0], Outcome(std::unexpected("superseded")));

  service.answer(0, 200, kRequest);
  ASSERT_EQ(reloaded.answers.size(), 1u);
  EXPECT_EQ(reloaded.answers[0]->body, kRequest);
}

TEST_F(Taker, AnotherUserNeverGetsWhatWasTakenForTheFirst) {
  Page first, other;
  taker->next(take("u1"), first.reply());
  service.answer(0, 200, kRequest);
  Page waiting;
  // The first user's request is still kept here, unfinished. The second user must not see it, so
  // this call has to start a wait of its own.
  taker->next(take("u2"), other.reply());
  EXPECT_TRUE(other.answers.empty());
  ASSERT_EQ(service.waits.size(), 2u);
  EXPECT_EQ(service.waits[1]->take.user, "u2");

  // A wait of the first user still running is stopped when the second one asks, and what it
  // brings afterwards is dropped.
  service.answer(1, 204, "");
  // The 204 ended wait 1 with nothing to keep. This call starts wait 2 for the first user instead
  // of returning "r1", so what was kept for u1 went away when u2 asked.
  taker->next(take("u1"), waiting.reply());
  taker->next(take("u2"), other.reply());
  ASSERT_EQ(service.waits.size(), 4u);
  EXPECT_TRUE(service.waits[2]->stopped);
  ASSERT_EQ(waiting.answers.size(), 1u);
  EXPECT_EQ(waiting.answers[0], Outcome(std::unexpected("superseded")));
  // Wait 2 answers after it was stopped. Its page was already told "superseded", so the count must
  // stay at 1.
  service.answer(2, 200, kRequest);
  EXPECT_EQ(waiting.answers.size(), 1u);
  service.answer(3, 204, "");
  Page again;
  taker->next(take("u2"), again.reply());
  // Wait 3 ended with 204. Had the late request from wait 2 been kept, this page would have been
  // answered from it and the count would have stayed at 4.
  EXPECT_EQ(service.waits.size(), 5u) << "nothing of the first user was kept for the second";
}

TEST_F(Taker, AResultTheServiceSettledFinishesTheRequestAndTheNextWaitStartsAtOnce) {
  Page first;
  taker->next(take("u1"), first.reply());
  service.answer(0, 200, kRequest);
  taker->mark("u1", "r1", false);

  // Worth retrying: the request stays kept and started, and no wait starts.
  for (const long status : {503L, 401L, 429L}) {
    SCOPED_TRACE(status);
    Page poster;
    // Each round uses a fresh page, so one answer in it belongs to this post. The service's status
    // is handed through to the page, including a failure.
    taker->post_result(take("u1"), "r1", R"({"request_id":"r1","error":"x"})", poster.reply());
    ASSERT_FALSE(service.posts.empty());
    EXPECT_EQ(service.posts.back().take.authorization, "Bearer t-u1");
    EXPECT_EQ(service.posts.back().body, R"({"request_id":"r1","error":"x"})");
    service.posts.back().done(QueueAnswer{status, "", false});
    ASSERT_EQ(poster.answers.size(), 1u);
    EXPECT_EQ(poster.answers[0]->status, status);
    EXPECT_EQ(service.waits.size(), 1u);
  }
  Page resumed;
  taker->next(take("u1"), resumed.reply());
  ASSERT_EQ(resumed.answers.size(), 1u);
  EXPECT_TRUE(resumed.answers[0]->resumed);

  // Settled (here refused as already answered): finished, and the next wait runs before the
  // page asks; the page joins it.
  Page poster;
  // The body carries no id here, so the request is finished by the id given as an argument.
  taker->post_result(take("u1"), "r1", "{}", poster.reply());
  service.posts.back().done(QueueAnswer{409, "", false});
  ASSERT_EQ(poster.answers.size(), 1u);
  ASSERT_EQ(service.waits.size(), 2u);
  EXPECT_EQ(service.waits[1]->take.authorization, "Bearer t-u1");
  Page next;
  taker->next(take("u1"), next.reply());
  EXPECT_EQ(service.waits.size(), 2u);
  EXPECT_TRUE(next.answers.empty());
  const std::string second = R"({"request_id":"r2","method":"fs:info","payload":{}})";
  service.answer(1, 200, second);
  ASSERT_EQ(next.answers.size(), 1u);
  EXPECT_EQ(next.answers[0]->body, second);
  EXPECT_FALSE(next.answers[0]->resumed);

  // A request taken ahead while no page asked is kept for the page that does.
  taker->mark("u1", "r2", false);
  taker->post_result(take("u1"), "r2", "{}", poster.reply());
  service.posts.back().done(QueueAnswer{200, "", false});
  ASSERT_EQ(service.waits.size(), 3u);
  const std::string third = R"({"request_id":"r3","method":"fs:info","payload":{}})";
  // No page's reply is attached to this wait, so the taker has nobody to hand the answer to and
  // must hold on to it.
  service.answer(2, 200, third);
  Page later;
  taker->next(take("u1"), later.reply());
  ASSERT_EQ(later.answers.size(), 1u);
  EXPECT_EQ(later.answers[0]->body, third);
  EXPECT_FALSE(later.answers[0]->resumed);
  EXPECT_EQ(service.waits.size(), 3u);
}

TEST_F(Taker, OnlyADesktopRequestIsKept) {
  const std::pair<long, std::string> answers[] = {
      {204, ""},
      {200, "not json"},
      {200, R"({"request_id":""})"},
      {200, R"(["request_id"])"},
      {401, R"({"request_id":"r1"})"},
  };
  // Counts the waits already answered. Each round must start a new one; a kept answer would serve
  // the next page without a wait and fail the `wait + 1` check. The 401 row has a good id, so the
  // status matters as well as the body.
  std::size_t wait = 0;
  for (const auto& [status, body] : answers) {
    SCOPED_TRACE(body);
    Page page;
    taker->next(take("u1"), page.reply());
    ASSERT_EQ(service.waits.size(), wait + 1);
    service.answer(wait++, status, body);
    ASSERT_EQ(page.answers.size(), 1u);
    EXPECT_EQ(page.answers[0]->status, status);
  }
  Page last;
  taker->next(take("u1"), last.reply());
  EXPECT_EQ(service.waits.size(), wait + 1);
  EXPECT_TRUE(last.answers.empty());
}

TEST(DesktopRequestId, ReadsOnlyANonEmptyStringId) {
  EXPECT_EQ(ulmio::app::desktop_request_id(kRequest), "r1");
  EXPECT_EQ(ulmio::app::desktop_request_id(R"({"request_id":7})"), std::nullopt);
  // The byte 0xff is not valid UTF-8, so the text is not valid JSON. The result is no id, not an
  // exception.
  EXPECT_EQ(ulmio::app::desktop_request_id("{\"request_id\":\"\xff\"}"), std::nullopt);
  EXPECT_EQ(ulmio::app::desktop_request_id(""), std::nullopt);
}

// The wait itself, over real HTTPS: the headers it sends and the answer it reads back.
TEST(HttpsQueueFetch, TheWaitAndThePostSendTheBearerAndDesktopIdAndReadTheWholeAnswer) {
  namespace fs = std::filesystem;
  // The process id keeps test processes running at the same time apart; the removal that follows
  // clears what an earlier process with the same id left.
  const auto dir = fs::path(ULMIO_TEST_BINARY_DIR) / ("queue_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  ulmio::testing::HttpsServer server;
  // A fatal failure inside `start` only returns from `start`, so it has to be checked here to end
  // the test.
  ASSERT_NO_FATAL_FAILURE(server.start(dir));
  shell::plugins::HttpClientOptions options;
  // The client has to trust the local server's own authority, or the TLS handshake fails.
  options.extra_ca_file = server.ca;

  std::mutex mu;
  std::condition_variable cv;
  std::optional<Outcome> got;
  auto client = std::make_shared<shell::plugins::HttpClient>(options);
  auto fetch = ulmio::app::https_queue_fetch(client, server.url("/echo"));
  auto stop = fetch({"u1", "Bearer abc", "desk-9"}, [&](Outcome o) {
    std::lock_guard lock(mu);
    got = std::move(o);
    cv.notify_all();
  });
  {
    std::unique_lock lock(mu);
    // The predicate covers an answer that came before this line as well as spurious wakeups.
    cv.wait(lock, [&] { return got.has_value(); });
  }
  ASSERT_TRUE(*got) << got->error();
  EXPECT_EQ((*got)->status, 200);
  const auto echo = shell::Json::parse((*got)->body);
  EXPECT_EQ(echo["method"], "GET");
  EXPECT_EQ(echo["headers"]["authorization"], "Bearer abc");
  EXPECT_EQ(echo["headers"]["x-ulmio-desktop-id"], "desk-9");
  // The wait is already over, so this also exercises stopping a finished one.
  stop();

  // Without the reset the next wait would return at once with the GET's answer.
  got.reset();
  ulmio::app::https_result_post(client, server.url("/echo"))(
      {"u1", "Bearer abc", "desk-9"}, R"({"request_id":"r1"})", [&](Outcome o) {
        std::lock_guard lock(mu);
        got = std::move(o);
        cv.notify_all();
      });
  {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return got.has_value(); });
  }
  ASSERT_TRUE(*got) << got->error();
  const auto posted = shell::Json::parse((*got)->body);
  EXPECT_EQ(posted["method"], "POST");
  EXPECT_EQ(posted["body"], R"({"request_id":"r1"})");
  EXPECT_EQ(posted["headers"]["authorization"], "Bearer abc");
  EXPECT_EQ(posted["headers"]["x-ulmio-desktop-id"], "desk-9");
  // The caller passes no content type; the post function adds it.
  EXPECT_EQ(posted["headers"]["content-type"], "application/json");
  server.stop();
  fs::remove_all(dir);
}

}  // namespace

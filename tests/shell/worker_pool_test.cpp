// The task workers under calls that wait: blocked calls do not keep the next one waiting, and
// the exit waits for running tasks only within its bound.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>

#include "app_core.h"
#include "worker_pool.h"

namespace {

using namespace std::chrono_literals;
using shell::Json;

// The bound only turns a starved call into a failure instead of a hang.
constexpr auto kNoHang = std::chrono::minutes(2);

// Stands for calls waiting on a browser child, an install or a file picker: each holds its
// worker until the test lets them all go.
struct BlockedCalls {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> started{0};
  std::atomic<int> finished{0};

  std::function<void()> call() {
    return [this] {
      ++started;
      started.notify_all();
      released.wait();
      ++finished;
      finished.notify_all();
    };
  }
  void wait_started(int n) {
    for (int seen = started.load(); seen < n; seen = started.load()) started.wait(seen);
  }
};

TEST(WorkerPool, SixteenBlockedCallsDoNotHoldUpTheNext) {
  shell::WorkerPool pool(16, 64);
  BlockedCalls blocked;
  for (int i = 0; i < 16; ++i) pool.spawn(blocked.call());
  blocked.wait_started(16);

  std::promise<void> ran;
  pool.spawn([&] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(kNoHang), std::future_status::ready);
  EXPECT_EQ(blocked.finished, 0);

  blocked.release.set_value();
  EXPECT_TRUE(pool.shut_down(kNoHang));
  EXPECT_EQ(blocked.finished, 16);
}

TEST(WorkerPool, GrowsOnlyToItsBound) {
  shell::WorkerPool pool(2, 4);
  BlockedCalls blocked;
  for (int i = 0; i < 6; ++i) pool.spawn(blocked.call());
  blocked.wait_started(4);
  EXPECT_EQ(pool.threads(), 4u);
  blocked.release.set_value();
  // The two queued calls run once workers are free again.
  for (int seen = blocked.started.load(); seen < 6; seen = blocked.started.load())
    blocked.started.wait(seen);
  EXPECT_TRUE(pool.shut_down(kNoHang));
  EXPECT_EQ(blocked.finished, 6);
}

TEST(WorkerPool, ShutDownSaysWhenATaskOutlivesTheBound) {
  auto pool = std::make_unique<shell::WorkerPool>(1, 1);
  BlockedCalls blocked;
  pool->spawn(blocked.call());
  blocked.wait_started(1);
  pool->spawn([] { ADD_FAILURE() << "a queued task ran after the shutdown"; });
  EXPECT_FALSE(pool->shut_down(0ms));
  pool.reset();  // the running worker keeps what it needs
  blocked.release.set_value();
  for (int seen = blocked.finished.load(); seen < 1; seen = blocked.finished.load())
    blocked.finished.wait(seen);
}

// The application's own dispatch: every call below reaches a task, and a cancel that comes
// after sixteen blocked calls still answers while they wait.
TEST(AppTasks, ACancelAnswersWhileSixteenCallsHoldTheWorkers) {
  BlockedCalls blocked;
  std::promise<Json> cancel_answer;
  shell::AppContext context;
  context.identity = {"Ulmio", "0.6.2", "app.ulmio.shelltest"};
  shell::AppCore app(
      std::move(context), {},
      [&](shell::AppHandle& handle, shell::Invocation& call) {
        if (call.command == "long_call") {
          handle.spawn_task([&, r = call.responder] {
            blocked.call()();
            r.resolve(nullptr);
          });
          return true;
        }
        if (call.command == "cancel") {
          handle.spawn_task([r = call.responder] { r.resolve(Json{{"cancelled", true}}); });
          return true;
        }
        return false;
      },
      nullptr);
  auto invoke = [&](std::string command, shell::Responder::Sink sink) {
    shell::Invocation call;
    call.command = std::move(command);
    call.window_label = "main";
    call.responder = shell::Responder(std::move(sink));
    app.dispatch(std::move(call));
  };
  std::atomic<int> long_answers{0};
  for (int i = 0; i < 16; ++i)
    invoke("long_call", [&](bool, Json) {
      ++long_answers;
      long_answers.notify_all();
    });
  blocked.wait_started(16);
  invoke("cancel", [&](bool ok, Json value) {
    EXPECT_TRUE(ok);
    cancel_answer.set_value(std::move(value));
  });
  auto answer = cancel_answer.get_future();
  ASSERT_EQ(answer.wait_for(kNoHang), std::future_status::ready);
  EXPECT_EQ(answer.get(), (Json{{"cancelled", true}}));
  EXPECT_EQ(long_answers, 0);
  blocked.release.set_value();
  for (int seen = long_answers.load(); seen < 16; seen = long_answers.load())
    long_answers.wait(seen);
}

}  // namespace

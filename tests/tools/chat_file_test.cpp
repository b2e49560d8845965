/*
 * Checks three ways in which choosing a chat file fails. The command blocks its caller until the
 * main loop answers, so two tests run it on another thread while the test thread plays the loop,
 * and the third calls it directly.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "main_loop_app.h"
#include "tools/commands.h"

using Pick = std::expected<std::optional<std::string>, std::string>;

namespace {

// Runs the command as a task would, serving the main thread from the test until it answers.
Pick pick_serving_main(testing_support::FakeApp& app, bool drop = false) {
  // The async policy matters: a deferred task would never become ready, and the loop below would
  // not end.
  auto task = std::async(std::launch::async, [&] { return ulmio::tools::pick_chat_file(app); });
  // The moment at which the command posts its request is unknown, so the loop serves the queue
  // about every 5 ms until the result is there.
  while (task.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
    if (drop) {
      // Destroys the request without running it, which the waiting command must notice instead of
      // waiting forever.
      app.drop_posted();
    } else {
      app.run_posted();
    }
  }
  return task.get();
}

}  // namespace

TEST(PickChatFile, WithoutADisplayTheChooserCannotOpen) {
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  testing_support::FakeApp app{testing_support::main_loop_app()};
  EXPECT_EQ(
      pick_serving_main(app),
      Pick(std::unexpected(std::string("Failed to open file picker: no display is available"))));
}

TEST(PickChatFile, ARequestTheMainLoopDropsEndsTheTask) {
  testing_support::FakeApp app{testing_support::main_loop_app()};
  EXPECT_EQ(pick_serving_main(app, true),
            Pick(std::unexpected(
                std::string("File picker task failed: the picker closed without an answer"))));
}

TEST(PickChatFile, RefusesToBlockTheMainThread) {
  testing_support::FakeApp app{
      testing_support::main_loop_app()};  // created here: this thread is its main thread
  // Called without the helper on purpose: waiting here would block the very thread that has to
  // serve the request, so the error must come back at once.
  EXPECT_EQ(ulmio::tools::pick_chat_file(app),
            Pick(std::unexpected(std::string(
                "File picker task failed: the picker cannot wait on the main thread"))));
}

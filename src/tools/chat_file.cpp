// pick_chat_file: a worker thread asks the main thread for the file chooser and waits for the
// user's answer.
#include <future>
#include <memory>
#include <mutex>

#include "desktop/file_chooser.h"
#include "tools/commands.h"

namespace ulmio::tools {

namespace {

using Choice = desktop::FileChoice;

class Answer {
 public:
  void set(Choice choice) {
    std::call_once(once_, [&] { promise_.set_value(std::move(choice)); });
  }
  std::future<Choice> future() { return promise_.get_future(); }

 private:
  std::promise<Choice> promise_;
  std::once_flag once_;
};

// Answers with an error when the last holder lets go without an answer: the main loop dropped
// the request or the dialog went away unanswered, so the worker never waits forever.
class Unanswered {
 public:
  explicit Unanswered(std::shared_ptr<Answer> answer) : answer_(std::move(answer)) {}
  Unanswered(const Unanswered&) = delete;
  Unanswered& operator=(const Unanswered&) = delete;
  ~Unanswered() {
    answer_->set(std::unexpected(
        std::string("File picker task failed: the picker closed without an answer")));
  }
  Answer& answer() { return *answer_; }

 private:
  std::shared_ptr<Answer> answer_;
};

}  // namespace

std::expected<std::optional<std::string>, std::string> pick_chat_file(shell::AppHandle& app) {
  if (app.on_main_thread()) {
    // Waiting here would stop the very loop that shows the chooser.
    return std::unexpected(
        std::string("File picker task failed: the picker cannot wait on the main thread"));
  }
  auto answer = std::make_shared<Answer>();
  auto future = answer->future();
  {
    auto pending = std::make_shared<Unanswered>(answer);
    app.post([pending] {
      desktop::choose_file("Attach a file to Ulmio",
                           [pending](Choice choice) { pending->answer().set(std::move(choice)); });
    });
  }
  return future.get();
}

}  // namespace ulmio::tools

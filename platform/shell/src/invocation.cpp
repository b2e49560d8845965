#include "shell/invocation.h"

#include <atomic>

namespace shell {

struct Responder::State {
  explicit State(Sink s) : sink(std::move(s)) {}
  Sink sink;
  std::atomic<bool> answered{false};
};

Responder::Responder(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}

bool Responder::answered() const { return state_ && state_->answered.load(); }

void Responder::finish(bool ok, Json value) const {
  if (!state_ || state_->answered.exchange(true)) return;
  if (state_->sink) state_->sink(ok, std::move(value));
}

}  // namespace shell

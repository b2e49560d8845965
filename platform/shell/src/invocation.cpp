/*
 * Delivers the answer to a call at most once, through a sink held in shared state together with
 * the flag that marks it used.
 */
#include "shell/invocation.h"

#include <atomic>

namespace shell {

struct Responder::Impl {
  explicit Impl(Sink s) : sink(std::move(s)) {}
  Sink sink;
  std::atomic<bool> answered{false};
};

Responder::Responder(Sink sink) : impl_(std::make_shared<Impl>(std::move(sink))) {}

bool Responder::answered() const { return impl_ && impl_->answered.load(); }

void Responder::finish(bool ok, Json value) const {
  // Tests and sets the flag in one step, so of two threads finishing together only one reaches the
  // sink.
  if (!impl_ || impl_->answered.exchange(true)) return;
  if (impl_->sink) impl_->sink(ok, std::move(value));
}

}  // namespace shell

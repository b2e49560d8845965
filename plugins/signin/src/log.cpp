/*
 * Holds one replaceable log sink for the process. has_sink lets enabled answer without locking,
 * and write copies the shared pointer and calls the sink unlocked, so a sink may itself log or be
 * replaced during a call.
 */
#include "signin/log.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace ulmio::signin::log {
namespace {

std::mutex sink_mutex;
std::shared_ptr<const Sink> current_sink;
std::atomic<bool> has_sink{false};

}  // namespace

void set_sink(Sink sink) {
  std::lock_guard lock(sink_mutex);
  current_sink = sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr;
  has_sink = current_sink != nullptr;
}

bool enabled() { return has_sink.load(std::memory_order_relaxed); }

void write(Level level, std::string_view target, std::string_view message) {
  std::shared_ptr<const Sink> sink;
  {
    std::lock_guard lock(sink_mutex);
    sink = current_sink;
  }
  if (sink) (*sink)(level, target, message);
}

}  // namespace ulmio::signin::log

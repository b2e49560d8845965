#pragma once
// Native listeners of application events. Every event emitted by a page ("plugin:event|emit",
// "plugin:event|emit_to") or by native code (AppHandle::emit, emit_to) reaches them, beside the
// pages that listen. The shell manages one instance: `app.state<shell::EventListeners>()`.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "shell/json.h"

namespace shell {

class EventListeners {
 public:
  // source: the emitting window's label, or "" when native code emitted the event.
  // target: the label the event was sent to, or "" when it went to every window.
  struct Event {
    std::string_view name;
    const Json& payload;
    std::string_view source;
    std::string_view target;
  };
  using Handler = std::function<void(const Event&)>;

  // Handlers run on the emitting thread (the main thread for page events); keep them short.
  std::uint64_t listen(std::string event, Handler handler) {
    std::lock_guard lock(mutex_);
    const auto id = ++next_id_;
    handlers_.emplace(id, Entry{std::move(event), std::make_shared<Handler>(std::move(handler))});
    return id;
  }
  void unlisten(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    handlers_.erase(id);
  }
  void notify(const Event& event) const {
    std::vector<std::shared_ptr<Handler>> matching;
    {
      std::lock_guard lock(mutex_);
      for (const auto& [id, entry] : handlers_) {
        if (entry.event == event.name) matching.push_back(entry.handler);
      }
    }
    for (const auto& h : matching) (*h)(event);
  }

 private:
  struct Entry {
    std::string event;
    std::shared_ptr<Handler> handler;
  };
  mutable std::mutex mutex_;
  std::uint64_t next_id_ = 0;
  std::map<std::uint64_t, Entry> handlers_;
};

}  // namespace shell

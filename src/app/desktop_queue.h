#pragma once
// The page's wait for the service's next desktop request, held by this process rather than by the
// page. A request the service hands out is kept here until the page says it is finished, so a
// page process that dies while it waits, or while it runs the request, loses nothing: the reloaded
// page gets the same request, marked as resumed when its predecessor had already started it.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "shell/app.h"
#include "shell/invocation.h"
#include "shell/json.h"

namespace shell::plugins {
class HttpClient;
}

namespace ulmio::app {

// Who waits: the signed-in user, the bearer header for the service and this desktop's id.
struct QueueTake {
  std::string user;
  std::string authorization;
  std::string desktop_id;
};

// The service's answer to one wait: its status and body. `resumed` marks a request that an
// earlier page took and started and never finished.
struct QueueAnswer {
  long status = 0;
  std::string body;
  bool resumed = false;
  bool operator==(const QueueAnswer&) const = default;
};

// Made with std::make_shared: a wait in progress holds on to it.
class DesktopQueueTaker : public std::enable_shared_from_this<DesktopQueueTaker> {
 public:
  using Reply = std::function<void(std::expected<QueueAnswer, std::string>)>;
  using FetchDone = std::function<void(std::expected<QueueAnswer, std::string>)>;
  // Starts one wait at the service; calls `done` once, from any thread, and returns what stops
  // the wait early (after which `done` may still be called, and is ignored).
  using Fetch = std::function<std::function<void()>(const QueueTake&, FetchDone done)>;
  // Posts a request's result (a JSON text) to the service; calls `done` once, from any thread.
  using Post = std::function<void(const QueueTake&, std::string body, FetchDone done)>;

  explicit DesktopQueueTaker(Fetch fetch, Post post = {});
  DesktopQueueTaker(const DesktopQueueTaker&) = delete;
  DesktopQueueTaker& operator=(const DesktopQueueTaker&) = delete;

  // Answers with the kept request of this user if there is one; else joins the wait already
  // running for this user (its earlier caller gets "superseded"), or starts one. A kept request
  // or a wait of another user is dropped first: it is never handed to someone else.
  void next(const QueueTake& take, Reply reply);
  // The page started (`finished` false) or finished the kept request `request_id` of `user`.
  void mark(const std::string& user, const std::string& request_id, bool finished);
  // Posts the result of `request_id`. When the service's status settles it (anything but a
  // failure worth retrying) the request is finished here and, unless a wait already runs, the
  // wait for the next one starts at once, before the page asks for it.
  void post_result(const QueueTake& take, const std::string& request_id, std::string body,
                   Reply reply);

 private:
  struct Kept {
    std::string user;
    std::string request_id;
    std::string body;
    bool started = false;
  };
  struct Waiting {
    std::uint64_t generation = 0;
    std::string user;
    Reply reply;
    std::function<void()> stop;
  };
  void finish(std::uint64_t generation, std::expected<QueueAnswer, std::string> answer);

  // Starts the wait for `take` with nobody to answer yet, when nothing is kept or waited for.
  void wait_ahead(const QueueTake& take);

  Fetch fetch_;
  Post post_;
  std::mutex mutex_;
  std::optional<Kept> kept_;
  std::optional<Waiting> waiting_;
  std::uint64_t generation_ = 0;
};

// The id of a desktop request in the service's body, or nothing when the body is none.
std::optional<std::string> desktop_request_id(const std::string& body);

// Whether a result post answered with `status` is over: accepted, or refused for good.
bool result_status_settles(long status);

// The wait at `url` and the result post to `result_url` over HTTPS with `client`; sharing one
// client, they share its open connections.
DesktopQueueTaker::Fetch https_queue_fetch(std::shared_ptr<shell::plugins::HttpClient> client,
                                           std::string url);
DesktopQueueTaker::Post https_result_post(std::shared_ptr<shell::plugins::HttpClient> client,
                                          std::string result_url);

// The two own commands over the application's taker.
void desktop_queue_next(const QueueTake& take, const shell::Responder& responder);
void desktop_queue_mark(const std::string& user, const std::string& request_id, bool finished);
void desktop_queue_post(const QueueTake& take, const std::string& request_id, std::string body,
                        const shell::Responder& responder);

}  // namespace ulmio::app

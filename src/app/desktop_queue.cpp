/*
 * Holds at most one kept request and one running wait for the whole process, both guarded by one
 * mutex. next() answers from the kept request, joins the running wait or starts a new one through
 * the Fetch; finish() stores a request from the answer and passes the answer on; mark() or a
 * settled post_result() clears it. Callbacks and fetches run with the mutex released, so they may
 * call back into the taker. The lower half supplies the HTTP Fetch and Post and the commands that
 * share one taker.
 */
#include "app/desktop_queue.h"

#include <ulmio/settings.h>

#include <utility>

#include "shell/http_client.h"

namespace ulmio::app {

using shell::Json;

DesktopQueueTaker::DesktopQueueTaker(Fetch fetch, Post post)
    : fetch_(std::move(fetch)), post_(std::move(post)) {}

void DesktopQueueTaker::next(const QueueTake& take, Reply reply) {
  std::unique_lock lock(mutex_);
  if (kept_ && kept_->user != take.user) kept_.reset();
  // The kept request stays in place after this answer, so every further call by the same user gets
  // it again until it is marked finished.
  if (kept_) {
    QueueAnswer answer{200, kept_->body, kept_->started};
    lock.unlock();
    reply(std::move(answer));
    return;
  }
  if (waiting_ && waiting_->user == take.user) {
    // The earlier caller is a page that has gone, or a loop that stopped: the wait goes on for
    // whoever asks now.
    Reply earlier = std::exchange(waiting_->reply, std::move(reply));
    lock.unlock();
    // The earlier reply is empty when wait_ahead started the wait, as nobody was asking then.
    if (earlier) earlier(std::unexpected("superseded"));
    return;
  }
  std::optional<Waiting> other = std::exchange(waiting_, std::nullopt);
  // The number tells a late answer from a current one. If wait 1 for one user is replaced by wait
  // 2 for another, an answer to wait 1 finds generation 2 in waiting_ and is dropped by finish().
  const std::uint64_t generation = ++generation_;
  // The wait is recorded before fetch_ runs, because fetch_ may deliver its answer before it
  // returns and finish() must then find the entry.
  waiting_ = Waiting{generation, take.user, std::move(reply), {}};
  lock.unlock();
  if (other) {
    if (other->stop) other->stop();
    if (other->reply) other->reply(std::unexpected("superseded"));
  }
  // The wait may end after the last owner let go of the taker (at exit): it keeps it alive.
  auto stop = fetch_(take, [self = shared_from_this(),
                            generation](std::expected<QueueAnswer, std::string> answer) {
    self->finish(generation, std::move(answer));
  });
  lock.lock();
  // If the answer came during fetch_, the entry is gone and there is nothing left to stop; if a
  // newer wait took its place, this stop function must not be attached to it.
  if (waiting_ && waiting_->generation == generation) waiting_->stop = std::move(stop);
}

void DesktopQueueTaker::wait_ahead(const QueueTake& take) {
  std::unique_lock lock(mutex_);
  if (kept_ || waiting_) return;
  const std::uint64_t generation = ++generation_;
  // The reply is left empty: finish() then just keeps the request, and a next() that comes earlier
  // puts its own reply into this entry.
  waiting_ = Waiting{generation, take.user, {}, {}};
  lock.unlock();
  auto stop = fetch_(take, [self = shared_from_this(),
                            generation](std::expected<QueueAnswer, std::string> answer) {
    self->finish(generation, std::move(answer));
  });
  lock.lock();
  if (waiting_ && waiting_->generation == generation) waiting_->stop = std::move(stop);
}

void DesktopQueueTaker::post_result(const QueueTake& take, const std::string& request_id,
                                    std::string body, Reply reply) {
  if (!post_) {
    reply(std::unexpected("no result post"));
    return;
  }
  post_(take, std::move(body),
        [self = shared_from_this(), take, request_id,
         reply = std::move(reply)](std::expected<QueueAnswer, std::string> answer) {
          if (answer && result_status_settles(answer->status)) {
            // The request is cleared and the next wait begun before the reply goes out, so a page
            // that calls next() on hearing the reply does not get the finished request again.
            self->mark(take.user, request_id, true);
            self->wait_ahead(take);
          }
          reply(std::move(answer));
        });
}

bool result_status_settles(long status) {
  // For example 200, 404 and 409 settle the request, while 401, 403, 429 and 500 leave it kept, so
  // the result can be posted again.
  return status >= 200 && status < 500 && status != 401 && status != 403 && status != 429;
}

void DesktopQueueTaker::finish(std::uint64_t generation,
                               std::expected<QueueAnswer, std::string> answer) {
  std::unique_lock lock(mutex_);
  if (!waiting_ || waiting_->generation != generation) return;  // stopped for another user
  Waiting done = std::move(*waiting_);
  waiting_.reset();
  // Only a 200 whose body carries a request id is kept. Any other answer goes to the present
  // caller once, and the next call starts a new wait.
  if (answer && answer->status == 200) {
    // Kept before anyone hears of it: the page it goes to may already be gone.
    if (auto id = desktop_request_id(answer->body)) {
      // The body is copied, not moved, because the same answer is still handed to the caller
      // below.
      kept_ = Kept{done.user, std::move(*id), answer->body, false};
    }
  }
  lock.unlock();
  if (done.reply) done.reply(std::move(answer));
}

void DesktopQueueTaker::mark(const std::string& user, const std::string& request_id,
                             bool finished) {
  std::lock_guard lock(mutex_);
  // A mark that comes late, for an earlier request or another user, must not touch the request
  // kept now.
  if (!kept_ || kept_->user != user || kept_->request_id != request_id) return;
  if (finished) {
    kept_.reset();
  } else {
    // next() hands this flag out as resumed the next time it answers with the kept request.
    kept_->started = true;
  }
}

std::optional<std::string> desktop_request_id(const std::string& body) {
  // Parsing with exceptions turned off gives a discarded value for malformed text, which is not an
  // object and so yields no id.
  const Json doc = Json::parse(body, nullptr, false);
  if (!doc.is_object()) return std::nullopt;
  const auto id = doc.find("request_id");
  if (id == doc.end() || !id->is_string() || id->get_ref<const std::string&>().empty()) {
    return std::nullopt;
  }
  return id->get<std::string>();
}

namespace {

// A queue answer is a small JSON document; anything larger is not one.
constexpr std::size_t kMaxAnswerBytes = std::size_t{1024} * 1024;

// The state of one answer being read, shared by the callbacks in turn; the pending callback's
// reference keeps it alive.
struct BodyRead {
  std::shared_ptr<shell::plugins::HttpClient> client;
  std::uint64_t id = 0;
  long status = 0;
  std::string body;
  DesktopQueueTaker::FetchDone done;
};

// Reads one chunk and calls itself for the next until an error, an empty optional that marks the
// end, or the size limit. Each of these ends calls done and asks for no further chunk.
void read_rest(const std::shared_ptr<BodyRead>& read) {
  read->client->read_chunk(read->id, [read](auto chunk) {
    if (!chunk) {
      read->done(std::unexpected(chunk.error()));
    } else if (!*chunk) {
      read->done(QueueAnswer{read->status, std::move(read->body), false});
    } else if (read->body.size() + (*chunk)->size() > kMaxAnswerBytes) {
      // The size is checked before the chunk is added: with 1,048,000 bytes held, a chunk of 1,000
      // would pass the limit of 1,048,576, so the body is cancelled and nothing is appended.
      read->client->cancel_body(read->id);
      read->done(std::unexpected("the service's answer is too large"));
    } else {
      read->body += **chunk;
      read_rest(read);
    }
  });
}

// Sends `request` and reads its whole answer into `done`; returns what stops it.
std::function<void()> send_and_read(const std::shared_ptr<shell::plugins::HttpClient>& client,
                                    shell::plugins::HttpRequest request,
                                    DesktopQueueTaker::FetchDone done) {
  request.max_redirections = 0;
  auto id = client->start(std::move(request));
  if (!id) {
    // A request that cannot start reports through done before this function returns, and the stop
    // function handed back does nothing.
    done(std::unexpected(id.error()));
    return [] {};
  }
  auto read = std::make_shared<BodyRead>(BodyRead{client, *id, 0, {}, std::move(done)});
  client->on_head(*id, [read](auto head) {
    if (!head) {
      read->done(std::unexpected(head.error()));
      return;
    }
    // The status comes only with the head, so it is stored here for the answer built after the
    // last chunk.
    read->status = head->status;
    read_rest(read);
  });
  return [client, id = *id] { client->cancel(id); };
}

std::vector<std::pair<std::string, std::string>> queue_headers(const QueueTake& take) {
  return {{"Accept", "application/json"},
          {"Authorization", take.authorization},
          {"X-Ulmio-Desktop-Id", take.desktop_id},
          {"Cache-Control", "no-store"}};
}

}  // namespace

DesktopQueueTaker::Fetch https_queue_fetch(std::shared_ptr<shell::plugins::HttpClient> client,
                                           std::string url) {
  return [client = std::move(client), url = std::move(url)](
             const QueueTake& take, DesktopQueueTaker::FetchDone done) -> std::function<void()> {
    shell::plugins::HttpRequest request;
    request.url = url;
    request.headers = queue_headers(take);
    return send_and_read(client, std::move(request), std::move(done));
  };
}

DesktopQueueTaker::Post https_result_post(std::shared_ptr<shell::plugins::HttpClient> client,
                                          std::string result_url) {
  return [client = std::move(client), url = std::move(result_url)](
             const QueueTake& take, std::string body, DesktopQueueTaker::FetchDone done) {
    shell::plugins::HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = queue_headers(take);
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = std::move(body);
    // The returned stop function is dropped: a result post, unlike a wait, is not stopped early.
    send_and_read(client, std::move(request), std::move(done));
  };
}

namespace {

DesktopQueueTaker& application_taker() {
  // Built on first use and then shared, so next, mark and post all see the same kept request.
  static const auto taker = [] {
    shell::plugins::HttpClientOptions options;
    options.extra_ca_file = settings::extra_trusted_ca;
    auto client = std::make_shared<shell::plugins::HttpClient>(options);
    // Trailing slashes are removed because the paths appended below begin with one.
    std::string base = settings::service_base_url;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return std::make_shared<DesktopQueueTaker>(
        https_queue_fetch(client, base + "/api/chat/desktop/next"),
        https_result_post(client, base + "/api/chat/desktop/result"));
  }();
  return *taker;
}

}  // namespace

void desktop_queue_next(const QueueTake& take, const shell::Responder& responder) {
  application_taker().next(take, [responder](std::expected<QueueAnswer, std::string> answer) {
    // Only a wait or post without an answer rejects, "superseded" included; an HTTP error status
    // still resolves, and the page has to look at status.
    if (!answer) {
      responder.reject(std::move(answer.error()));
      return;
    }
    responder.resolve(
        Json{{"status", answer->status}, {"body", answer->body}, {"resumed", answer->resumed}});
  });
}

void desktop_queue_mark(const std::string& user, const std::string& request_id, bool finished) {
  application_taker().mark(user, request_id, finished);
}

void desktop_queue_post(const QueueTake& take, const std::string& request_id, std::string body,
                        const shell::Responder& responder) {
  application_taker().post_result(take, request_id, std::move(body),
                                  [responder](std::expected<QueueAnswer, std::string> answer) {
                                    if (!answer) {
                                      responder.reject(std::move(answer.error()));
                                      return;
                                    }
                                    responder.resolve(Json{{"status", answer->status}});
                                  });
}

}  // namespace ulmio::app

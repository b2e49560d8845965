#include "app/desktop_queue.h"

#include <ulmio/settings.h>

#include <utility>

#include "shell/http_client.h"

namespace ulmio::app {

using shell::Json;

DesktopQueueTaker::DesktopQueueTaker(Fetch fetch) : fetch_(std::move(fetch)) {}

void DesktopQueueTaker::next(const QueueTake& take, Reply reply) {
  std::unique_lock lock(mutex_);
  if (kept_ && kept_->user != take.user) kept_.reset();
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
    if (earlier) earlier(std::unexpected("superseded"));
    return;
  }
  std::optional<Waiting> other = std::exchange(waiting_, std::nullopt);
  const std::uint64_t generation = ++generation_;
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
  if (waiting_ && waiting_->generation == generation) waiting_->stop = std::move(stop);
}

void DesktopQueueTaker::finish(std::uint64_t generation,
                               std::expected<QueueAnswer, std::string> answer) {
  std::unique_lock lock(mutex_);
  if (!waiting_ || waiting_->generation != generation) return;  // stopped for another user
  Waiting done = std::move(*waiting_);
  waiting_.reset();
  if (answer && answer->status == 200) {
    // Kept before anyone hears of it: the page it goes to may already be gone.
    if (auto id = desktop_request_id(answer->body)) {
      kept_ = Kept{done.user, std::move(*id), answer->body, false};
    }
  }
  lock.unlock();
  if (done.reply) done.reply(std::move(answer));
}

void DesktopQueueTaker::mark(const std::string& user, const std::string& request_id,
                             bool finished) {
  std::lock_guard lock(mutex_);
  if (!kept_ || kept_->user != user || kept_->request_id != request_id) return;
  if (finished) {
    kept_.reset();
  } else {
    kept_->started = true;
  }
}

std::optional<std::string> desktop_request_id(const std::string& body) {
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

struct BodyRead {
  std::shared_ptr<shell::plugins::HttpClient> client;
  std::uint64_t id = 0;
  long status = 0;
  std::string body;
  DesktopQueueTaker::FetchDone done;
};

void read_rest(const std::shared_ptr<BodyRead>& read) {
  read->client->read_chunk(read->id, [read](auto chunk) {
    if (!chunk) {
      read->done(std::unexpected(chunk.error()));
    } else if (!*chunk) {
      read->done(QueueAnswer{read->status, std::move(read->body), false});
    } else if (read->body.size() + (*chunk)->size() > kMaxAnswerBytes) {
      read->client->cancel_body(read->id);
      read->done(std::unexpected("the service's answer is too large"));
    } else {
      read->body += **chunk;
      read_rest(read);
    }
  });
}

}  // namespace

DesktopQueueTaker::Fetch https_queue_fetch(const shell::plugins::HttpClientOptions& options,
                                           std::string url) {
  auto client = std::make_shared<shell::plugins::HttpClient>(options);
  return [client, url = std::move(url)](
             const QueueTake& take, DesktopQueueTaker::FetchDone done) -> std::function<void()> {
    shell::plugins::HttpRequest request;
    request.url = url;
    request.headers = {{"Accept", "application/json"},
                       {"Authorization", take.authorization},
                       {"X-Ulmio-Desktop-Id", take.desktop_id},
                       {"Cache-Control", "no-store"}};
    request.max_redirections = 0;
    auto id = client->start(std::move(request));
    if (!id) {
      done(std::unexpected(id.error()));
      return [] {};
    }
    auto read = std::make_shared<BodyRead>(BodyRead{client, *id, 0, {}, std::move(done)});
    client->on_head(*id, [read](auto head) {
      if (!head) {
        read->done(std::unexpected(head.error()));
        return;
      }
      read->status = head->status;
      read_rest(read);
    });
    return [client, id = *id] { client->cancel(id); };
  };
}

namespace {

DesktopQueueTaker& application_taker() {
  static const auto taker = std::make_shared<DesktopQueueTaker>([] {
    shell::plugins::HttpClientOptions options;
    options.extra_ca_file = settings::extra_trusted_ca;
    std::string base = settings::service_base_url;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return https_queue_fetch(options, base + "/api/chat/desktop/next");
  }());
  return *taker;
}

}  // namespace

void desktop_queue_next(const QueueTake& take, const shell::Responder& responder) {
  application_taker().next(take, [responder](std::expected<QueueAnswer, std::string> answer) {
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

}  // namespace ulmio::app

// The frontend API client's requests through the shell's HTTP client.
#include <chrono>
#include <future>

#include "shell/http_client.h"
#include "signin/fapi_client.h"

namespace ulmio::signin {
namespace {

using shell::plugins::HttpClient;
using shell::plugins::HttpClientOptions;
using shell::plugins::HttpResponseHead;

// A service that accepts the connection and then says nothing must not hold initialisation
// for ever: the whole exchange gets this long.
constexpr auto kRequestDeadline = std::chrono::seconds(30);
constexpr long kConnectTimeoutMs = 10'000;
// Compared after a chunk has been appended, so the body can pass 8,388,608 bytes by up to one
// chunk before it is refused.
constexpr std::size_t kMaxBody = std::size_t{8} * 1024 * 1024;

// Turns the callback-based HttpClient into a blocking call by waiting on a future for the head and
// for each chunk. The callbacks must therefore run on a thread other than the caller's, or the
// wait would end only at the deadline.
class HttpTransport final : public FapiTransport {
 public:
  explicit HttpTransport(HttpClientOptions options) : client_(std::move(options)) {}

  std::expected<FapiResponse, std::string> send(const FapiRequest& request) override {
    shell::plugins::HttpRequest r;
    r.method = request.method;
    r.url = request.url;
    r.headers = request.headers;
    r.body = request.body;
    r.connect_timeout_ms = kConnectTimeoutMs;
    r.max_redirections = 0;  // the frontend API answers where it is asked
    auto id = client_.start(std::move(r));
    if (!id) return std::unexpected(id.error());
    // One fixed point in time shared by the waits below. A service that sends a small chunk now
    // and then does not gain more time with each.
    const auto deadline = std::chrono::steady_clock::now() + kRequestDeadline;

    using Head = std::expected<HttpResponseHead, std::string>;
    // The callback shares ownership of the promise, so one that arrives after a timeout has
    // returned still sets a live object.
    auto head_promise = std::make_shared<std::promise<Head>>();
    auto head_future = head_promise->get_future();
    client_.on_head(*id, [head_promise](Head head) { head_promise->set_value(std::move(head)); });
    if (head_future.wait_until(deadline) != std::future_status::ready) {
      client_.cancel(*id);
      return std::unexpected(std::string("the service did not answer in time"));
    }
    Head head = head_future.get();
    if (!head) return std::unexpected(head.error());

    FapiResponse out;
    out.status = head->status;
    out.headers = std::move(head->headers);
    using Chunk = std::expected<std::optional<std::string>, std::string>;
    // Reads one chunk at a time. An empty optional marks the end of the body, while an error
    // discards what was read so far.
    for (;;) {
      auto chunk_promise = std::make_shared<std::promise<Chunk>>();
      auto chunk_future = chunk_promise->get_future();
      client_.read_chunk(
          *id, [chunk_promise](Chunk chunk) { chunk_promise->set_value(std::move(chunk)); });
      if (chunk_future.wait_until(deadline) != std::future_status::ready) {
        client_.cancel(*id);
        return std::unexpected(std::string("the service did not answer in time"));
      }
      Chunk chunk = chunk_future.get();
      if (!chunk) return std::unexpected(chunk.error());
      if (!*chunk) break;
      out.body += **chunk;
      if (out.body.size() > kMaxBody) {
        client_.cancel_body(*id);
        return std::unexpected(std::string("the answer is too large"));
      }
    }
    return out;
  }

 private:
  HttpClient client_;
};

}  // namespace

std::shared_ptr<FapiTransport> make_http_transport(std::string extra_ca_file) {
  HttpClientOptions options;
  options.extra_ca_file = std::move(extra_ca_file);
  return std::make_shared<HttpTransport>(std::move(options));
}

}  // namespace ulmio::signin

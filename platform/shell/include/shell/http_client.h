#pragma once
// The HTTP client behind the "http" plugin and the sign-in client: HTTPS only, TLS verified,
// one cookie jar shared by every request and kept in a file (mode 0600), bodies streamed in
// chunks, every request cancellable. Each request runs its transfer on a thread of its own;
// waiting is done through callbacks, so no caller thread blocks on the network.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "shell/plugin.h"

namespace shell::plugins {

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
  std::optional<long> connect_timeout_ms;
  std::optional<long> max_redirections;  // 0: never follow
};

struct HttpResponseHead {
  long status = 0;
  std::string status_text;
  std::string url;  // after redirects
  std::vector<std::pair<std::string, std::string>> headers;
};

struct HttpClientOptions {
  std::filesystem::path cookie_jar;     // empty: cookies kept in memory only
  std::filesystem::path extra_ca_file;  // trusted besides the system's authorities (tests)
  // The transfer waits while more is unread.
  std::size_t max_buffered_body = std::size_t{4} * 1024 * 1024;
};

class HttpClient {
 public:
  using HeadCallback = std::function<void(std::expected<HttpResponseHead, std::string>)>;
  // A chunk of the body, std::nullopt at its end, or an error text.
  using ChunkCallback = std::function<void(std::expected<std::optional<std::string>, std::string>)>;

  explicit HttpClient(HttpClientOptions options);
  ~HttpClient();  // cancels and waits for every transfer
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Starts the transfer; the id names it to the calls below.
  std::expected<std::uint64_t, std::string> start(HttpRequest request);
  // Calls `done` once the response head is in (or the transfer failed or was cancelled).
  void on_head(std::uint64_t id, HeadCallback done);
  // Calls `done` with the next unread chunk of the body once there is one.
  void read_chunk(std::uint64_t id, ChunkCallback done);
  // True when everything of the body has been read and it ended without an error; the request
  // is then forgotten as after reading its end. A reader that asks after each chunk learns of
  // the end without another read.
  bool take_end(std::uint64_t id);
  // The whole body when it has ended without an error and nothing of it was read yet; the
  // request is then forgotten. A short body of declared length has always ended by the time its
  // head is told (on_head), so that it can go with the head.
  std::optional<std::string> take_whole_body(std::uint64_t id);
  // Stops the transfer: waiting callers get "Request cancelled" (the head) or the end (the body).
  void cancel(std::uint64_t id);
  // Stops reading the body and forgets the request.
  void cancel_body(std::uint64_t id);
  bool known(std::uint64_t id) const;

  // Writes the cookie jar now unless it holds these cookies already (also done after every
  // transfer).
  void save_cookies();

 private:
  struct Transfer;
  struct Impl;
  void run(const std::shared_ptr<Transfer>& t);
  std::optional<std::string> cookie_text(void* easy_handle) const;
  void save_cookie_text(const std::string& text);
  std::shared_ptr<Transfer> find(std::uint64_t id) const;
  void reap_finished();

  HttpClientOptions options_;
  std::shared_ptr<Impl> impl_;
  mutable std::mutex mutex_;
  std::uint64_t last_id_ = 0;
  std::map<std::uint64_t, std::shared_ptr<Transfer>> transfers_;
  std::vector<std::pair<std::shared_ptr<Transfer>, std::thread>> threads_;
};

// The "http" plugin over a client made with `options` (the application's own one keeps its cookie
// jar in the application data directory).
std::unique_ptr<Plugin> make_http_plugin(HttpClientOptions options);

}  // namespace shell::plugins

#include "shell/http_client.h"

#include "shell/private_file.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <sstream>

namespace shell::plugins {
namespace {

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
using EasyPtr = std::unique_ptr<CURL, EasyDeleter>;
struct MultiDeleter {
  void operator()(CURLM* h) const { curl_multi_cleanup(h); }
};
using MultiPtr = std::unique_ptr<CURLM, MultiDeleter>;
struct ShareDeleter {
  void operator()(CURLSH* h) const { curl_share_cleanup(h); }
};
using SharePtr = std::unique_ptr<CURLSH, ShareDeleter>;
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string trim(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(b, e - b + 1));
}

// A body this short, of a length the head declares, comes whole with its head (see
// HttpClient::take_whole_body); a longer one, or one of unknown length (a stream), is read as it
// comes.
constexpr std::size_t kWholeBodyLimit = std::size_t{64} * 1024;

bool short_known_length(const HttpResponseHead& head) {
  for (const auto& [k, v] : head.headers) {
    if (k.size() != 14 || strncasecmp(k.c_str(), "content-length", 14) != 0) continue;
    std::size_t length = 0;
    const auto* end = v.data() + v.size();
    const auto [at, error] = std::from_chars(v.data(), end, length);
    return error == std::errc() && at == end && length <= kWholeBodyLimit;
  }
  return false;
}

bool has_line_break(std::string_view s) {
  return s.find_first_of("\r\n") != std::string_view::npos ||
         s.find('\0') != std::string_view::npos;
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return {};
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

// A transfer's handles. The multi handle drives the transfer and holds its open connections, so
// the pair is kept together.
struct Handles {
  // The handles go before the multi that holds their connections.
  MultiPtr multi;
  EasyPtr easy;
};

// The cookie store shared by every transfer, the trusted authorities, and the handles of finished
// transfers: a handle keeps its open connections, so the next transfer to the same host takes one
// instead of a new TCP and TLS handshake. A handle serves one transfer at a time.
struct HttpClient::Impl {
  static constexpr std::size_t kMaxIdleHandles = 4;
  SharePtr share;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
  std::string ca_blob;  // empty: the system's default authorities
  std::mutex save_mutex;
  std::optional<std::string> saved_jar;  // the text last written to the cookie jar
  // Last, so that the handles go before the share and its locks, which they use as they go.
  std::mutex idle_mutex;
  std::vector<Handles> idle;

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<Impl*>(self)->locks[data].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<Impl*>(self)->locks[data].unlock();
  }
};

struct HttpClient::Transfer {
  std::uint64_t id = 0;
  HttpRequest request;
  std::size_t max_buffered = 0;

  std::atomic<bool> cancelled{false};
  std::atomic<bool> body_cancelled{false};
  std::atomic<bool> thread_done{false};

  std::mutex m;
  std::condition_variable cv;
  std::optional<std::expected<HttpResponseHead, std::string>> head;
  std::vector<HeadCallback> head_waiters;
  std::deque<std::string> chunks;
  std::size_t buffered = 0;
  bool finished = false;
  std::optional<std::string> body_error;
  std::deque<ChunkCallback> chunk_waiters;

  // Transfer thread only.
  CURL* easy = nullptr;
  HttpResponseHead building;
  bool follow = true;
  // The head waits for the end of a short body of known length, so that whoever waits for the
  // head can take the whole body with it (a round trip through the page less).
  bool head_waits_for_body = false;
  // The multi handle the transfer thread waits in, while it does (under `m`).
  CURLM* waiting_in = nullptr;

  // Tells the transfer thread that a flag above changed: it may be waiting for the body's reader
  // or for the network, which it does not leave on its own until something arrives.
  void interrupt() {
    {
      std::lock_guard lock(m);
      if (waiting_in) curl_multi_wakeup(waiting_in);
    }
    cv.notify_all();
  }

  void publish_head(std::expected<HttpResponseHead, std::string> value) {
    std::vector<HeadCallback> waiters;
    {
      std::lock_guard lock(m);
      if (head) return;
      head = value;
      waiters.swap(head_waiters);
    }
    for (auto& w : waiters) w(value);
  }

  // The head as curl reports it, with the headers gathered from the last header block.
  HttpResponseHead current_head() const {
    long code = 0;
    char* url = nullptr;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url);
    HttpResponseHead h = building;
    h.status = code;
    h.url = url ? url : request.url;
    return h;
  }
  void publish_current_head() { publish_head(current_head()); }

  void finish_body(std::optional<std::string> error) {
    std::deque<ChunkCallback> waiters;
    {
      std::lock_guard lock(m);
      finished = true;
      body_error = std::move(error);
      if (chunks.empty()) waiters.swap(chunk_waiters);
    }
    for (auto& w : waiters) {
      if (body_error) {
        w(std::unexpected(*body_error));
      } else {
        w(std::optional<std::string>());
      }
    }
  }

  static size_t on_header(char* data, size_t size, size_t n, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const std::string_view line(data, size * n);
    if (line.starts_with("HTTP/")) {
      t->building = {};
      t->head_waits_for_body = false;
      // "HTTP/1.1 404 Not Found": the reason follows the code.
      const auto sp1 = line.find(' ');
      const auto sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
      if (sp2 != std::string_view::npos) t->building.status_text = trim(line.substr(sp2 + 1));
    } else if (line == "\r\n" || line == "\n") {
      long code = 0;
      curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
      bool redirect_followed = false;
      if (t->follow && code >= 300 && code < 400) {
        for (const auto& [k, v] : t->building.headers) {
          if (k.size() == 8 && strncasecmp(k.c_str(), "location", 8) == 0) redirect_followed = true;
        }
      }
      if (code >= 200 && !redirect_followed) {
        if (short_known_length(t->building)) {
          t->head_waits_for_body = true;
        } else {
          t->publish_current_head();
        }
      }
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
      t->building.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
    }
    return size * n;
  }

  static size_t on_body(char* data, size_t size, size_t n, void* self) {
    auto* t = static_cast<Transfer*>(self);
    if (t->cancelled || t->body_cancelled) return 0;
    if (!t->head_waits_for_body) t->publish_current_head();
    ChunkCallback waiter;
    std::string chunk(data, size * n);
    {
      std::unique_lock lock(t->m);
      // Hold the transfer while the page has not read what came before.
      t->cv.wait(
          lock, [&] { return t->buffered < t->max_buffered || t->cancelled || t->body_cancelled; });
      if (t->cancelled || t->body_cancelled) return 0;
      if (!t->chunk_waiters.empty()) {
        waiter = std::move(t->chunk_waiters.front());
        t->chunk_waiters.pop_front();
      } else {
        t->buffered += chunk.size();
        t->chunks.push_back(std::move(chunk));
      }
    }
    // A waiter was taken only where the chunk stayed here: it is moved once.
    if (waiter)
      waiter(std::optional<std::string>(std::move(chunk)));  // NOLINT(bugprone-use-after-move)
    return size * n;
  }

  static int on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(self);
    return (t->cancelled || t->body_cancelled) ? 1 : 0;
  }
};

namespace {

// Runs the transfer of `easy` in `multi` to its end, as curl_easy_perform does, but without
// waking every second while the service holds its answer (curl_easy_perform waits at most a
// second at a time, which a long poll turns into a wake-up a second for as long as it lasts).
// The wait ends when the network or one of curl's own timers (connect and the like) calls, and
// when `interrupt` wakes it for a cancellation.
template <typename Transfer>
CURLcode perform_in(Transfer& t, CURLM* multi) {
  // Long enough not to matter; a cancellation wakes the wait at once.
  constexpr int kLongestWaitMs = 10 * 60 * 1000;
  if (curl_multi_add_handle(multi, t.easy) != CURLM_OK) return CURLE_FAILED_INIT;
  {
    std::lock_guard lock(t.m);
    t.waiting_in = multi;
  }
  CURLcode rc = CURLE_OK;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      rc = CURLE_FAILED_INIT;
      break;
    }
    if (running == 0) {
      int left = 0;
      rc = CURLE_FAILED_INIT;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == t.easy) rc = msg->data.result;
      }
      break;
    }
    if (t.cancelled || t.body_cancelled) {
      rc = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    // A cancellation after the check above wakes this wait at once.
    if (curl_multi_poll(multi, nullptr, 0, kLongestWaitMs, nullptr) != CURLM_OK) {
      rc = CURLE_FAILED_INIT;
      break;
    }
  }
  {
    std::lock_guard lock(t.m);
    t.waiting_in = nullptr;
  }
  curl_multi_remove_handle(multi, t.easy);
  return rc;
}

}  // namespace

HttpClient::HttpClient(HttpClientOptions options)
    : options_(std::move(options)), impl_(std::make_shared<Impl>()) {
  global_init();
  impl_->share.reset(curl_share_init());
  curl_share_setopt(impl_->share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  curl_share_setopt(impl_->share.get(), CURLSHOPT_LOCKFUNC, &Impl::lock);
  curl_share_setopt(impl_->share.get(), CURLSHOPT_UNLOCKFUNC, &Impl::unlock);
  curl_share_setopt(impl_->share.get(), CURLSHOPT_USERDATA, impl_.get());

  if (!options_.extra_ca_file.empty()) {
    // An in-memory bundle replaces the default one, so it carries the system's authorities too.
    const auto* info = curl_version_info(CURLVERSION_NOW);
    std::string bundle;
    if (info && info->cainfo) bundle = read_file(info->cainfo);
    if (bundle.empty()) bundle = read_file("/etc/ssl/certs/ca-certificates.crt");
    bundle += "\n";
    bundle += read_file(options_.extra_ca_file);
    impl_->ca_blob = std::move(bundle);
  }

  if (!options_.cookie_jar.empty()) {
    std::ifstream jar(options_.cookie_jar);
    EasyPtr loader(curl_easy_init());
    if (jar && loader) {
      curl_easy_setopt(loader.get(), CURLOPT_SHARE, impl_->share.get());
      std::string line;
      while (std::getline(jar, line)) {
        if (line.empty() || (line.front() == '#' && !line.starts_with("#HttpOnly_"))) continue;
        curl_easy_setopt(loader.get(), CURLOPT_COOKIELIST, line.c_str());
      }
      // What the jar holds already is not written again.
      impl_->saved_jar = cookie_text(loader.get());
    }
  }
}

HttpClient::~HttpClient() {
  std::vector<std::pair<std::shared_ptr<Transfer>, std::thread>> threads;
  {
    std::lock_guard lock(mutex_);
    threads.swap(threads_);
  }
  for (auto& [t, th] : threads) {
    t->cancelled = true;
    t->interrupt();
  }
  for (auto& [t, th] : threads) {
    if (th.joinable()) th.join();
  }
}

std::expected<std::uint64_t, std::string> HttpClient::start(HttpRequest request) {
  for (const auto& [k, v] : request.headers) {
    if (k.empty() || has_line_break(k) || has_line_break(v) || k.find(':') != std::string::npos) {
      return std::unexpected("invalid header: " + k);
    }
  }
  if (request.method.empty() || has_line_break(request.method) ||
      request.method.find(' ') != std::string::npos) {
    return std::unexpected("invalid method: " + request.method);
  }
  reap_finished();
  auto t = std::make_shared<Transfer>();
  t->request = std::move(request);
  t->max_buffered = options_.max_buffered_body;
  {
    std::lock_guard lock(mutex_);
    t->id = ++last_id_;
    transfers_.emplace(t->id, t);
    threads_.emplace_back(t, std::thread([this, t] { run(t); }));
  }
  return t->id;
}

void HttpClient::run(const std::shared_ptr<Transfer>& t) {
  Handles handles;
  {
    std::lock_guard lock(impl_->idle_mutex);
    if (!impl_->idle.empty()) {
      handles = std::move(impl_->idle.back());
      impl_->idle.pop_back();
    }
  }
  if (!handles.easy) {
    handles.multi.reset(curl_multi_init());
    handles.easy.reset(curl_easy_init());
  }
  if (!handles.easy || !handles.multi) {
    t->publish_head(std::unexpected("failed to create the request"));
    t->finish_body("failed to create the request");
    t->thread_done = true;
    return;
  }
  CURL* h = handles.easy.get();
  t->easy = h;
  const auto& r = t->request;
  std::array<char, CURL_ERROR_SIZE> errbuf{};

  curl_easy_setopt(h, CURLOPT_SHARE, impl_->share.get());
  curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");  // the cookie engine, fed from the share
  curl_easy_setopt(h, CURLOPT_URL, r.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf.data());
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  if (!impl_->ca_blob.empty()) {
    curl_blob blob{impl_->ca_blob.data(), impl_->ca_blob.size(), CURL_BLOB_NOCOPY};
    curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
  }
  const long max_redirects = r.max_redirections.value_or(20);
  t->follow = max_redirects > 0;
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, t->follow ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, max_redirects);
  if (r.connect_timeout_ms) curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, *r.connect_timeout_ms);

  if (r.method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (r.method != "GET" || r.body) {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, r.method.c_str());
  }
  if (r.body) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body->size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, r.body->data());
  }
  SlistPtr headers;
  for (const auto& [k, v] : r.headers) {
    // "Name;" sends a header with an empty value; "Name:" would remove it.
    std::string line = k;
    line += v.empty() ? ";" : ": ";
    line += v;
    headers.reset(curl_slist_append(headers.release(), line.c_str()));
  }
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, t.get());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, t.get());
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Transfer::on_progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, t.get());

  const CURLcode rc = perform_in(*t, handles.multi.get());
  // Read now, written once the end is told: a reader waiting for the end does not wait on the
  // disk (it would otherwise often learn of the end only in another read).
  std::optional<std::string> jar = cookie_text(h);
  if (t->cancelled || t->body_cancelled) {
    t->publish_head(std::unexpected("Request cancelled"));
    t->finish_body(std::nullopt);
  } else if (rc == CURLE_OK) {
    // Told after the end of the body, so that a head that waited for it finds the body whole.
    HttpResponseHead head = t->current_head();
    t->easy = nullptr;
    // Among the idle handles before the end is told, so that a request made on hearing of it
    // finds the open connection. Forgetting the options, which point into this transfer, keeps
    // the connections. A transfer stopped midway may leave its connection unusable: that handle
    // goes.
    curl_easy_reset(h);
    {
      std::lock_guard lock(impl_->idle_mutex);
      if (impl_->idle.size() < Impl::kMaxIdleHandles) impl_->idle.push_back(std::move(handles));
    }
    t->finish_body(std::nullopt);
    t->publish_head(std::move(head));
  } else {
    std::string text = curl_easy_strerror(rc);
    if (errbuf[0] != '\0') text += std::string(": ") + errbuf.data();
    text = "error sending request for url (" + r.url + "): " + text;
    t->publish_head(std::unexpected(text));
    t->finish_body(text);
  }
  if (jar) save_cookie_text(*jar);
  t->easy = nullptr;
  t->thread_done = true;
}

std::optional<std::string> HttpClient::cookie_text(void* handle) const {
  if (options_.cookie_jar.empty()) return std::nullopt;
  CURL* h = static_cast<CURL*>(handle);
  curl_slist* raw = nullptr;
  if (curl_easy_getinfo(h, CURLINFO_COOKIELIST, &raw) != CURLE_OK) return std::nullopt;
  SlistPtr list(raw);
  std::string text = "# Netscape HTTP Cookie File\n";
  for (auto* it = list.get(); it; it = it->next) {
    text += it->data;
    text += '\n';
  }
  return text;
}

void HttpClient::save_cookie_text(const std::string& text) {
  std::lock_guard lock(impl_->save_mutex);
  // Most requests change no cookie: the file is written only when its text changes.
  if (impl_->saved_jar == text) return;
  // A cookie jar that cannot be saved only loses the cookies at the next start; the request itself
  // went through.
  if (write_private_file(options_.cookie_jar, text)) impl_->saved_jar = text;
}

void HttpClient::save_cookies() {
  EasyPtr easy(curl_easy_init());
  if (!easy) return;
  curl_easy_setopt(easy.get(), CURLOPT_SHARE, impl_->share.get());
  if (auto text = cookie_text(easy.get())) save_cookie_text(*text);
}

std::shared_ptr<HttpClient::Transfer> HttpClient::find(std::uint64_t id) const {
  std::lock_guard lock(mutex_);
  const auto it = transfers_.find(id);
  return it == transfers_.end() ? nullptr : it->second;
}

bool HttpClient::known(std::uint64_t id) const { return find(id) != nullptr; }

void HttpClient::on_head(std::uint64_t id, HeadCallback done) {
  auto t = find(id);
  if (!t) {
    done(std::unexpected("invalid request id " + std::to_string(id)));
    return;
  }
  // A failed request has nothing more to give once its failure was told: forget it then.
  HeadCallback answer =
      [this, id, done = std::move(done)](std::expected<HttpResponseHead, std::string> head) {
        const bool failed = !head.has_value();
        done(std::move(head));
        if (failed) {
          std::lock_guard lock(mutex_);
          transfers_.erase(id);
        }
      };
  std::optional<std::expected<HttpResponseHead, std::string>> ready;
  {
    std::lock_guard lock(t->m);
    if (t->head) {
      ready = t->head;
    } else {
      t->head_waiters.push_back(std::move(answer));
    }
  }
  // The answer was kept for later only where no head was ready: it is moved once.
  if (ready) answer(std::move(*ready));  // NOLINT(bugprone-use-after-move)
}

void HttpClient::read_chunk(std::uint64_t id, ChunkCallback done) {
  auto t = find(id);
  if (!t) {
    done(std::optional<std::string>());  // a body that was cancelled or fully read
    return;
  }
  std::optional<std::expected<std::optional<std::string>, std::string>> ready;
  bool ended = false;
  {
    std::lock_guard lock(t->m);
    if (!t->chunks.empty()) {
      std::string chunk = std::move(t->chunks.front());
      t->chunks.pop_front();
      t->buffered -= chunk.size();
      ready = std::optional<std::string>(std::move(chunk));
    } else if (t->finished) {
      ended = true;
      if (t->body_error) {
        ready = std::unexpected(*t->body_error);
      } else {
        ready = std::optional<std::string>();
      }
    } else {
      t->chunk_waiters.push_back(std::move(done));
    }
  }
  t->cv.notify_all();
  if (ended) {
    std::lock_guard lock(mutex_);
    transfers_.erase(id);
  }
  // The callback was kept for later only where nothing was ready: it is moved once.
  if (ready) done(std::move(*ready));  // NOLINT(bugprone-use-after-move)
}

std::optional<std::string> HttpClient::take_whole_body(std::uint64_t id) {
  auto t = find(id);
  if (!t) return std::nullopt;
  std::string body;
  {
    std::lock_guard lock(t->m);
    if (!t->finished || t->body_error || !t->chunk_waiters.empty()) return std::nullopt;
    for (auto& chunk : t->chunks) body += chunk;
    t->chunks.clear();
    t->buffered = 0;
  }
  t->cv.notify_all();
  std::lock_guard lock(mutex_);
  transfers_.erase(id);
  return body;
}

bool HttpClient::take_end(std::uint64_t id) {
  auto t = find(id);
  if (!t) return false;
  {
    std::lock_guard lock(t->m);
    if (!t->finished || !t->chunks.empty() || t->body_error) return false;
  }
  std::lock_guard lock(mutex_);
  transfers_.erase(id);
  return true;
}

void HttpClient::cancel(std::uint64_t id) {
  auto t = find(id);
  if (!t) return;
  t->cancelled = true;
  t->interrupt();
  t->publish_head(std::unexpected("Request cancelled"));
}

void HttpClient::cancel_body(std::uint64_t id) {
  auto t = find(id);
  if (!t) return;
  t->body_cancelled = true;
  t->interrupt();
  std::deque<ChunkCallback> waiters;
  {
    std::lock_guard lock(t->m);
    waiters.swap(t->chunk_waiters);
    t->chunks.clear();
    t->buffered = 0;
  }
  for (auto& w : waiters) w(std::optional<std::string>());
  std::lock_guard lock(mutex_);
  transfers_.erase(id);
}

void HttpClient::reap_finished() {
  std::vector<std::thread> done;
  {
    std::lock_guard lock(mutex_);
    for (auto it = threads_.begin(); it != threads_.end();) {
      if (it->first->thread_done) {
        done.push_back(std::move(it->second));
        it = threads_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& th : done) th.join();
}

}  // namespace shell::plugins

/*
 * Copies what goes through the C library's `stderr` into a log that rotates by size. StderrLog
 * installs a stream whose write callback first passes the bytes to descriptor 2, then cuts them
 * into lines. Each complete line goes through mask_log_line to BoundedLog, which stamps it and
 * rotates first when the file is full. The stream keeps the address of the heap-allocated State,
 * so State has to outlive the stream.
 */
#include "app/log_file.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ulmio/settings.h>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "signin/auth_event.h"

namespace ulmio::app {
namespace fs = std::filesystem;

fs::path log_file_path() {
  return fs::path(g_get_user_data_dir()) / settings::identifier / "logs" / "ulmio.log";
}

namespace {

bool is_separator(char c) {
  return std::string_view(" \t\r\n\"',:;={}[]()").find(c) != std::string_view::npos;
}

// A write may accept only part of the bytes: of 10 bytes with 4 taken, the next call gets the last
// 6. False can therefore mean that a part was written.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string utc_stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ ", &tm);
  return text;
}

}  // namespace

std::string mask_log_line(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  std::size_t i = 0;
  while (i < line.size()) {
    if (is_separator(line[i])) {
      out.push_back(line[i++]);
      continue;
    }
    std::size_t end = i;
    while (end < line.size() && !is_separator(line[end])) ++end;
    const std::string word(line.substr(i, end - i));
    const shell::Json masked = signin::mask_tokens(shell::Json(word));
    // A result that is not a string cannot replace the word, so the word itself is kept.
    out += masked.is_string() ? masked.get_ref<const std::string&>() : word;
    i = end;
  }
  return out;
}

BoundedLog::BoundedLog(fs::path path, std::size_t limit) : path_(std::move(path)), limit_(limit) {
  // The folder holds what a user may send; like the app's other folders only they may read it.
  if (g_mkdir_with_parents(path_.parent_path().c_str(), 0700) != 0) return;
  ::chmod(path_.parent_path().c_str(), 0700);
  open();
  // A file already full from an earlier run is rotated before its first new line.
  if (fd_ && size_ >= limit_) rotate();
}

void BoundedLog::open() {
  // O_NOFOLLOW makes the open fail when the log's own name is a symbolic link; O_CLOEXEC keeps the
  // descriptor out of programs the process starts.
  fd_.reset(::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd_) return;
  struct stat st {};
  if (::fstat(fd_.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    fd_.reset();
    return;
  }
  ::fchmod(fd_.get(), 0600);
  // Opening appends rather than truncates, so counting starts from what the file already holds.
  size_ = static_cast<std::size_t>(st.st_size);
}

void BoundedLog::rotate() {
  fd_.reset();
  fs::path previous = path_;
  previous += ".1";
  std::error_code ec;
  fs::rename(path_, previous, ec);
  if (ec) fs::remove(path_, ec);
  open();
}

void BoundedLog::append(std::string_view line) {
  if (!fd_) return;
  // The size is checked before the write, so an entry is never split: with a limit of 100 and a
  // size of 99, a 40-byte entry still goes in whole, and the next append rotates at 139.
  if (size_ >= limit_) {
    rotate();
    if (!fd_) return;
  }
  std::string entry = utc_stamp();
  entry.append(line);
  if (entry.empty() || entry.back() != '\n') entry.push_back('\n');
  if (write_all(fd_.get(), entry)) size_ += entry.size();
}

struct StderrLog::State {
  BoundedLog log;
  FILE* original = nullptr;  // the `stderr` the process had
  FILE* stream = nullptr;    // the copying stream that replaces it
  std::string partial;       // a line not yet ended

  State(fs::path path, std::size_t limit) : log(std::move(path), limit) {}

  // The stream's write function; the C library calls it under the stream's lock.
  static ssize_t write(void* cookie, const char* data, size_t size) {
    auto& self = *static_cast<State*>(cookie);
    write_all(STDERR_FILENO, {data, size});
    self.partial.append(data, size);
    // With "ab" kept from before, the bytes "c\nde\nf" log "abc" and "de" and leave "f" for the
    // next call.
    std::size_t start = 0;
    for (std::size_t nl; (nl = self.partial.find('\n', start)) != std::string::npos;
         start = nl + 1) {
      self.log.append(mask_log_line(std::string_view(self.partial).substr(start, nl - start)));
    }
    self.partial.erase(0, start);
    return static_cast<ssize_t>(size);
  }
};

std::unique_ptr<StderrLog> StderrLog::start(fs::path path, std::size_t limit) {
  auto state = std::make_unique<State>(std::move(path), limit);
  if (!state->log.is_open()) return nullptr;
  cookie_io_functions_t functions{};
  functions.write = &State::write;
  state->stream = ::fopencookie(state.get(), "w", functions);
  if (!state->stream) return nullptr;
  // Unbuffered, as standard error is: each write reaches descriptor 2 in the writer's call.
  std::setvbuf(state->stream, nullptr, _IONBF, 0);
  std::fflush(stderr);
  state->original = stderr;
  stderr = state->stream;
  return std::unique_ptr<StderrLog>(new StderrLog(std::move(state)));
}

StderrLog::StderrLog(std::unique_ptr<State> state) : state_(std::move(state)) {}

StderrLog::~StderrLog() {
  // The old stream returns first, so later messages miss the one being closed. Closing can still
  // flush into the callback, so the partial line is read only afterwards.
  stderr = state_->original;
  std::fclose(state_->stream);
  if (!state_->partial.empty()) state_->log.append(mask_log_line(state_->partial));
}

}  // namespace ulmio::app

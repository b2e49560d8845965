#pragma once
// The log file a user can send: every line the process writes to standard error (its own
// messages, GTK's and WebKit's) is also appended, time-stamped and with token-shaped words
// masked, to a bounded file in the application's log directory. Standard error itself is
// unchanged.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/unique_fd.h"

namespace ulmio::app {

// <data dir>/<identifier>/logs/ulmio.log, the data dir being $XDG_DATA_HOME or ~/.local/share.
std::filesystem::path log_file_path();

// `line` with every word shaped like a token (as the sign-in bridge's masking judges it)
// replaced by the mask. Words are split at white space, quotes and the separators of JSON and
// headers, which stay as they are.
std::string mask_log_line(std::string_view line);

// Appends lines to `path`, created 0600 in a 0700 folder. When the file reaches `limit` bytes
// it becomes `path`.1 (replacing the previous one) and a new file starts, so the two stay
// under about twice the limit.
class BoundedLog {
 public:
  static constexpr std::size_t kDefaultLimit = 1024 * 1024;

  explicit BoundedLog(std::filesystem::path path, std::size_t limit = kDefaultLimit);
  BoundedLog(const BoundedLog&) = delete;
  BoundedLog& operator=(const BoundedLog&) = delete;

  // False when the file cannot be opened; append then does nothing.
  bool is_open() const { return fd_.valid(); }
  void append(std::string_view line);

 private:
  void open();
  void rotate();

  std::filesystem::path path_;
  std::size_t limit_;
  base::UniqueFd fd_;
  std::size_t size_ = 0;
};

// While it lives, the C library's `stderr` is a stream that writes every byte at once to the
// original standard error (file descriptor 2) and every line, masked, to the log. Writing
// happens in the writer's own call, so a message written just before a crash is not lost.
// Messages written to descriptor 2 directly, or by child processes (WebKit's), reach standard
// error only. Ending it puts the original `stderr` back and writes an unfinished last line.
class StderrLog {
 public:
  // Null when the log file or the stream cannot be made; `stderr` is then left alone.
  static std::unique_ptr<StderrLog> start(std::filesystem::path path,
                                          std::size_t limit = BoundedLog::kDefaultLimit);
  ~StderrLog();
  StderrLog(const StderrLog&) = delete;
  StderrLog& operator=(const StderrLog&) = delete;

 private:
  struct State;
  explicit StderrLog(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace ulmio::app

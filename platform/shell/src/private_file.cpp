#include "shell/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>

#include "base/unique_fd.h"

namespace shell {

namespace {

// Owns the temporary file until it has been renamed into place: closes the descriptor and removes
// the file on every early return.
class TempFile {
 public:
  TempFile(int dir_fd, std::string target) : dir_fd_(dir_fd), target_(std::move(target)) {}
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    fd_.reset();
    if (created_ && !kept_) ::unlinkat(dir_fd_, name_.c_str(), 0);
  }

  // A hidden name beside the target, created with O_EXCL so that it is a new file, never an
  // existing file or a link planted there.
  bool create() {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
      name_ = "." + target_ + ".";
      for (int i = 0; i < 6; ++i) name_ += kLetters[random() % (sizeof kLetters - 1)];
      fd_.reset(::openat(dir_fd_, name_.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
      if (fd_) {
        created_ = true;
        return true;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  }
  int fd() const { return fd_.get(); }
  const std::string& name() const { return name_; }
  // Closes the descriptor; the error of close is the last chance to hear of a failed write.
  bool close() { return ::close(fd_.release()) == 0; }
  void keep() { kept_ = true; }

 private:
  int dir_fd_;
  std::string target_;
  std::string name_;
  base::UniqueFd fd_;
  bool created_ = false;
  bool kept_ = false;
};

}  // namespace

std::expected<void, PrivateFileError> write_private_file(const std::filesystem::path& path,
                                                         std::string_view data) {
  return replace_file_atomically(path, data, 0600);
}

std::expected<void, PrivateFileError> replace_file_atomically(const std::filesystem::path& path,
                                                              std::string_view data, mode_t mode) {
  const auto parent = path.parent_path();
  base::UniqueFd dir(
      ::open(parent.empty() ? "." : parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return std::unexpected(PrivateFileError{PrivateFileError::Step::create_temp, errno});
  return replace_file_atomically_at(dir.get(), path.filename().string(), data, mode);
}

std::expected<void, PrivateFileError> replace_file_atomically_at(int dir_fd,
                                                                 const std::string& name,
                                                                 std::string_view data,
                                                                 mode_t mode) {
  using Step = PrivateFileError::Step;
  auto fail = [](Step step) { return std::unexpected(PrivateFileError{step, errno}); };

  // In the same folder, so the rename stays on one file system.
  TempFile tmp(dir_fd, name);
  if (!tmp.create()) return fail(Step::create_temp);
  // The file was created 0600; the explicit mode does not depend on the umask.
  if (::fchmod(tmp.fd(), mode) != 0) return fail(Step::set_mode);
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(tmp.fd(), data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(Step::write);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(tmp.fd()) != 0) return fail(Step::sync);
  if (!tmp.close()) return fail(Step::close);
  // The rename replaces a link at `name` itself; it never writes through one.
  if (::renameat(dir_fd, tmp.name().c_str(), dir_fd, name.c_str()) != 0) return fail(Step::rename);
  tmp.keep();
  return {};
}

}  // namespace shell

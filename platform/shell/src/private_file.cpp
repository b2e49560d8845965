#include "shell/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

#include "base/unique_fd.h"

namespace shell {

namespace {

// Owns the temporary file until it has been renamed into place: closes the descriptor and removes
// the file on every early return.
class TempFile {
 public:
  explicit TempFile(std::string name) : name_(std::move(name)) {}
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    fd_.reset();
    if (!kept_) ::unlink(name_.c_str());
  }

  // The temporary name's trailing XXXXXX is replaced by mkostemp; O_EXCL makes sure the file is
  // a new one, never an existing file or a link planted there.
  bool create() {
    fd_.reset(::mkostemp(name_.data(), O_CLOEXEC));
    if (!fd_) kept_ = true;  // nothing was created, so there is nothing to remove
    return fd_.valid();
  }
  int fd() const { return fd_.get(); }
  const std::string& name() const { return name_; }
  // Closes the descriptor; the error of close is the last chance to hear of a failed write.
  bool close() { return ::close(fd_.release()) == 0; }
  void keep() { kept_ = true; }

 private:
  std::string name_;
  base::UniqueFd fd_;
  bool kept_ = false;
};

}  // namespace

std::expected<void, PrivateFileError> write_private_file(const std::filesystem::path& path,
                                                         std::string_view data) {
  return replace_file_atomically(path, data, 0600);
}

std::expected<void, PrivateFileError> replace_file_atomically(const std::filesystem::path& path,
                                                              std::string_view data, mode_t mode) {
  using Step = PrivateFileError::Step;
  auto fail = [](Step step) { return std::unexpected(PrivateFileError{step, errno}); };

  // A hidden name in the same folder, so the rename stays on one file system.
  TempFile tmp((path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string());
  if (!tmp.create()) return fail(Step::create_temp);
  // mkostemp already uses 0600; the explicit mode does not depend on that.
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
  if (::rename(tmp.name().c_str(), path.c_str()) != 0) return fail(Step::rename);
  tmp.keep();
  return {};
}

}  // namespace shell

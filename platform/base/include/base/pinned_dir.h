#pragma once
// A folder opened once, and everything below it opened relative to that descriptor, never by
// name from the root again. What is opened lies in the folder at the moment it is opened, however
// the names around it are renamed or swapped for links in between: a check made on a path's
// text cannot say that, because the name may point elsewhere by the time it is used.
//
// Errors are errno values: EXDEV when a path (a "..", an absolute link) would leave the folder,
// ELOOP when it meets a link that it may not follow.
#include <sys/types.h>

#include <cerrno>
#include <expected>
#include <string>
#include <string_view>

#include "base/unique_fd.h"

namespace base {

// Which symbolic links below the folder may be followed.
enum class Links {
  beneath,  // relative links that stay inside the folder; absolute ones are refused
  none,     // none at all
};

class PinnedDir {
 public:
  // Opens the folder named by `canonical`, an absolute path that must already be its canonical
  // form: a link anywhere along it fails (ELOOP or ENOTDIR), so a folder that has become a link
  // since its path was taken down is refused, not followed.
  static std::expected<PinnedDir, int> open_canonical(std::string_view canonical);

  // Opens `relative` below the folder with open(2) `flags` (O_CLOEXEC is always added) and, when
  // creating, `mode`. "" and "." name the folder itself; ".." may not climb above it.
  std::expected<UniqueFd, int> open(std::string_view relative, int flags, mode_t mode = 0,
                                    Links links = Links::beneath) const;

  int fd() const { return fd_.get(); }
  // The canonical path the folder was opened by.
  const std::string& path() const { return path_; }

 private:
  PinnedDir(UniqueFd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}
  UniqueFd fd_;
  std::string path_;
};

// The walk that stands in for openat2(2) where the kernel lacks it (before Linux 5.6): one
// component at a time, each opened with O_NOFOLLOW relative to the one before, links read and
// resolved here. Public so that tests cover it on kernels that have openat2.
std::expected<UniqueFd, int> open_by_walk(int dir_fd, std::string_view relative, int flags,
                                          mode_t mode, Links links);

// Whether an open failed because the path would have left the folder or used a link it may not.
inline bool left_folder(int error) { return error == EXDEV || error == ELOOP; }

}  // namespace base

#pragma once
// All the platform services the helper uses, bundled so that a run can be given the real ones
// or fakes.
#include <memory>
#include <string_view>

#include "ax/accessibility.h"
#include "ax/clock.h"
#include "ax/input.h"
#include "ax/workspace.h"

namespace ulmio::ax {

// Where progress lines go (standard error in the real program).
class Log {
 public:
  virtual ~Log() = default;
  virtual void write(std::string_view text) = 0;
};

class StderrLog final : public Log {
 public:
  void write(std::string_view text) override;
};

struct Platform {
  Accessibility& accessibility;
  Workspace& workspace;
  InputPoster& input;
  Clock& clock;
  Log& log;
};

// How the Linux services read what they read; the defaults are what a run wants.
struct LinuxOptions {
  // Read an application's elements through its accessibility cache where it keeps one; off,
  // every element is read by itself (slower; for comparing the two).
  bool use_accessibility_cache = true;
};

// The Linux services (AT-SPI, XTest, EWMH, GIO). Each connects lazily, so a missing display or
// accessibility bus shows up as a failure of the first call that needs it.
class LinuxServices {
 public:
  explicit LinuxServices(LinuxOptions options = {});
  ~LinuxServices();
  LinuxServices(const LinuxServices&) = delete;
  LinuxServices& operator=(const LinuxServices&) = delete;
  Platform platform();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ulmio::ax

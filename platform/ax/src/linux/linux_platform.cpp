/*
 * Builds the Linux services as one object and hands them out together as a Platform.
 */
#include "atspi_accessibility.h"
#include "ax/platform.h"
#include "linux_workspace.h"
#include "x_display.h"
#include "xtest_input.h"

namespace ulmio::ax {

// Member order matters: the workspace and the input are constructed from the display and
// accessibility above them, and destruction runs in reverse.
struct LinuxServices::Impl {
  explicit Impl(const LinuxOptions& options) : accessibility(options.use_accessibility_cache) {}
  x11::XDisplay display;
  atspi::AtspiAccessibility accessibility;
  linux_ws::LinuxWorkspace workspace{display, accessibility};
  x11::XTestInput input{display};
  SteadyClock clock;
  StderrLog log;
};

LinuxServices::LinuxServices(LinuxOptions options) : impl_(std::make_unique<Impl>(options)) {}
LinuxServices::~LinuxServices() = default;

Platform LinuxServices::platform() {
  return Platform{impl_->accessibility, impl_->workspace, impl_->input, impl_->clock, impl_->log};
}

}  // namespace ulmio::ax

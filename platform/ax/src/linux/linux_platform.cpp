#include "atspi_accessibility.h"
#include "ax/platform.h"
#include "linux_workspace.h"
#include "x_display.h"
#include "xtest_input.h"

namespace ulmio::ax {

struct LinuxServices::Impl {
  x11::XDisplay display;
  atspi::AtspiAccessibility accessibility;
  linux_ws::LinuxWorkspace workspace{display, accessibility};
  x11::XTestInput input{display};
  SteadyClock clock;
  StderrLog log;
};

LinuxServices::LinuxServices() : impl_(std::make_unique<Impl>()) {}
LinuxServices::~LinuxServices() = default;

Platform LinuxServices::platform() {
  return Platform{impl_->accessibility, impl_->workspace, impl_->input, impl_->clock, impl_->log};
}

}  // namespace ulmio::ax

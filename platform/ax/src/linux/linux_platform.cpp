#include "ax/platform.h"

namespace ulmio::ax {

struct LinuxServices::Impl {};
LinuxServices::LinuxServices() : impl_(std::make_unique<Impl>()) {}
LinuxServices::~LinuxServices() = default;
Platform LinuxServices::platform() { throw std::runtime_error("not available yet"); }

}  // namespace ulmio::ax

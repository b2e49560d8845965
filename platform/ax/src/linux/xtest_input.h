#pragma once
// Input through the XTest extension: pointer motion, buttons, wheel clicks and keys, with keys
// for characters outside the keyboard map borrowed from unused key codes for the moment.
#include "ax/input.h"
#include "x_display.h"

namespace ulmio::ax::x11 {

class XTestInput final : public InputPoster {
 public:
  explicit XTestInput(XDisplay& display) : display_(display) {}
  std::unique_ptr<EventSource> create_source() override;

 private:
  XDisplay& display_;
};

}  // namespace ulmio::ax::x11

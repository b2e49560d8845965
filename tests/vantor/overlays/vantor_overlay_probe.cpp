// Shows the package's overlays on the real display for the end-to-end tests, then keeps them
// up until they leave by themselves. Usage:
//   vantor-overlay-probe box X Y WIDTH HEIGHT DURATION LABEL
//   vantor-overlay-probe caption X Y DURATION TEXT       (centred on the point)
//   vantor-overlay-probe click X Y DURATION              (a real click, then its circle)
// Prints "shown" once the windows are up.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ax/overlays.h"
#include "feedback_overlays.h"

using namespace ulmio;

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string what = argv[1];
  auto num = [&](int i) { return i < argc ? std::strtod(argv[i], nullptr) : 0.0; };
  ax::LinuxServices services;
  ax::Platform p = services.platform();
  auto overlays = ax::make_x11_overlays();
  axolin::FeedbackTarget target{*overlays, p.log};
  if (what == "box" && argc == 8) {
    axolin::ElementData e{"AXButton", argv[7], num(2), num(3), num(4), num(5)};
    axolin::draw_highlight_boxes(target, {e}, num(6));
  } else if (what == "caption" && argc == 6) {
    overlays->post([&] {
      axolin::show_visual_feedback(target, {num(2), num(3)}, axolin::FeedbackCaption{argv[5]},
                                   {250, 80}, num(4));
    });
  } else if (what == "click" && argc == 5) {
    if (!axolin::click_mouse_and_visualize(p, target, {num(2), num(3)}, num(4))) return 1;
  } else {
    return 2;
  }
  overlays->run_for(std::chrono::nanoseconds(0));
  std::puts("shown");
  std::fflush(stdout);
  overlays->run_until_settled(std::chrono::minutes(5));
  return 0;
}

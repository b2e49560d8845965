#pragma once

namespace shell {

enum class RunEventKind {
  ready,           // the loop is ready; configured windows exist
  window_closed,   // a window was destroyed (label in the event)
  exit_requested,  // the last window closed, or exit(code) was asked for
  exit,            // final: the loop is ending
};

struct RunEvent {
  RunEventKind kind;
  const char* window_label = nullptr;
  int exit_code = 0;
};

}  // namespace shell

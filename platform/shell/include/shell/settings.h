#pragma once
// What the application tells the shell about the build it runs in. The shell reads no setting
// of its own: the application hands these to the builder.
#include <string>
#include <vector>

#include "shell/app.h"

namespace shell {

struct Settings {
  // A certificate file that pages and the HTTP plugin trust beside the system's authorities
  // (test builds point the services at a local stand-in); empty: only the system's.
  std::string extra_trusted_ca;
  // The origins whose hosts pages accept that certificate from.
  std::vector<std::string> trusted_ca_origins;
  // Lets WebDriver drive the window labelled `automation_window` (test builds only).
  bool webdriver_automation = false;
  std::string automation_window;
  // Further windows whose pages WebDriver may switch to (test builds only); the session still
  // starts on `automation_window`.
  std::vector<std::string> also_automated_windows;
};

// The settings handed to the builder; the defaults above when none were.
inline const Settings& settings_of(const AppHandle& app) {
  static const Settings defaults;
  auto settings = app.state<Settings>();
  return settings ? *settings : defaults;
}

}  // namespace shell

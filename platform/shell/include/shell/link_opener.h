#pragma once
// Where the shell sends http(s) links that a page tries to open: the opener plugin manages one
// (`app.manage(std::make_shared<shell::LinkOpener>(...))`); without it the desktop's default
// handler opens the link.
#include <functional>
#include <string>

namespace shell {

struct LinkOpener {
  std::function<void(const std::string& url)> open;
};

}  // namespace shell

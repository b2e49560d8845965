// The "os" plugin: facts about the operating system, also handed to every page at start.
#include <sys/utsname.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>

#include "base/json_text.h"
#include "os_info.h"
#include "plugin_support.h"
#include "shell/plugins.h"

namespace shell::plugins {

// The codeset or modifier is cut first, so "C.UTF-8" is recognised as "C" and gives nullopt, and
// "de_DE@euro" gives "de-DE".
std::optional<std::string> bcp47_from_posix_locale(const std::string& posix) {
  std::string s = posix;
  if (const auto cut = s.find_first_of(".@"); cut != std::string::npos) s.resize(cut);
  if (s.empty() || s == "C" || s == "POSIX") return std::nullopt;
  for (char& c : s) {
    if (c == '_') c = '-';
  }
  return s;
}

OsInfo current_os_info() {
  OsInfo info;
  struct utsname u {};
  // If uname fails, version, arch and hostname stay empty and the rest is still reported.
  if (::uname(&u) == 0) {
    info.version = u.release;
    info.arch = u.machine;
    info.hostname = u.nodename;
  }
  // The same order of variables as the C library uses for messages.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    // The first variable that is set and not empty decides, even when it names no language:
    // LC_ALL=C with LANG=en_US.UTF-8 leaves the locale unset.
    if (v && *v) {
      info.locale = bcp47_from_posix_locale(v);
      break;
    }
  }
  return info;
}

// Locale and hostname are left out; a page has to ask for them by command.
Json os_page_data(const OsInfo& info) {
  return Json{{"eol", info.eol},
              {"os_type", info.os_type},
              {"platform", info.platform},
              {"family", info.family},
              {"version", info.version},
              {"arch", info.arch},
              {"exe_extension", info.exe_extension}};
}

namespace {

class OsPlugin final : public Plugin {
 public:
  std::string name() const override { return "os"; }

  // defineProperty without further flags makes the property read-only, and freeze does the same
  // for the fields of the object, so page code cannot change either.
  std::vector<std::string> page_scripts() const override {
    // Plain data for the page's os module, so the common facts need no round trip.
    return {"Object.defineProperty(window, '__ULMIO_OS_INFO__', {value: Object.freeze(" +
            base::json::write(os_page_data(info_)) + ")});"};
  }

  // An unknown command returns before the responder is used; each known one resolves it exactly
  // once.
  bool handle(AppHandle&, std::string_view command, Invocation& call) override {
    Json answer;
    if (command == "os_type") {
      answer = info_.os_type;
    } else if (command == "platform") {
      answer = info_.platform;
    } else if (command == "family") {
      answer = info_.family;
    } else if (command == "version") {
      answer = info_.version;
    } else if (command == "arch") {
      answer = info_.arch;
    } else if (command == "exe_extension") {
      answer = info_.exe_extension;
    } else if (command == "locale") {
      // An unset locale reaches the page as null, not as an error.
      answer = info_.locale ? Json(*info_.locale) : Json(nullptr);
    } else if (command == "hostname") {
      answer = info_.hostname;
    } else {
      return false;
    }
    call.responder.resolve(std::move(answer));
    return true;
  }

 private:
  // Read once when the plugin is built. Scripts and commands therefore agree, and later changes of
  // hostname or environment are not seen.
  OsInfo info_ = current_os_info();
};

}  // namespace

std::unique_ptr<Plugin> make_os_plugin() { return std::make_unique<OsPlugin>(); }

}  // namespace shell::plugins

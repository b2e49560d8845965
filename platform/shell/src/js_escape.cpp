#include "js_escape.h"

#include <cstdint>

#include "base/utf8.h"

namespace shell {
namespace {

void append_u_escape(std::string& out, std::uint32_t unit) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u";
  out += kHex[(unit >> 12) & 0xF];
  out += kHex[(unit >> 8) & 0xF];
  out += kHex[(unit >> 4) & 0xF];
  out += kHex[unit & 0xF];
}

}  // namespace

std::string js_string_literal(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const std::uint32_t cp = base::utf8::next(text, i);
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '<':
      case '>':
      case '&':
      case 0x2028:
      case 0x2029: append_u_escape(out, cp); break;
      default:
        if (cp < 0x20 || cp == 0x7F) {
          append_u_escape(out, cp);
        } else {
          base::utf8::append(out, cp);
        }
    }
  }
  out += '"';
  return out;
}

std::string event_dispatch_script(std::string_view event_json) {
  // The dispatcher may be missing on a page that is still loading; the event is then dropped,
  // as for a page that has no listener.
  std::string script =
      "(function(){var d=window.__ULMIO_SHELL_EVENTS__;if(d)d.dispatch(JSON.parse(";
  script += js_string_literal(event_json);
  script += "));})()";
  return script;
}

}  // namespace shell

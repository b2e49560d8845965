/*
 * Turns a report into JSON text and hands it to an output. emit calls encode, which visits the
 * variant with Encoder; the overload for the held type drives one JsonWriter, whose failed state
 * is read once at the end. Because the text is complete before anything is written, a failed
 * encoding leaves no partial record on the output, just the fixed failure literal.
 */
#include "records.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>

#include "json_writer.h"

namespace ulmio::vantor {
namespace {

// A coordinate that is not finite (an application can report one) is left out like one it
// did not report, so one odd element does not cost the whole listing.
void write_coordinate(JsonWriter& w, std::string_view name, const std::optional<double>& v) {
  if (v && std::isfinite(*v)) w.key(name).number(*v);
}

void write_element(JsonWriter& w, const axolin::ElementData& e) {
  w.begin_object().key("role").string(e.role);
  if (e.text) w.key("text").string(*e.text);
  write_coordinate(w, "x", e.x);
  write_coordinate(w, "y", e.y);
  write_coordinate(w, "width", e.width);
  write_coordinate(w, "height", e.height);
  w.end_object();
}

// Holds the writer by reference, so what the visit writes stays in encode's own writer. An
// alternative added to Report needs an overload here, or std::visit does not compile.
struct Encoder {
  JsonWriter& w;
  void operator()(const OpenOut& r) {
    w.begin_object().key("success").boolean(true).key("pid").integer(r.pid);
    w.key("appName").string(r.app_name).key("windows").integer(r.windows).end_object();
  }
  void operator()(const TraverseOut& r) {
    w.begin_object().key("success").boolean(true).key("appName").string(r.app_name);
    w.key("count")
        .integer(r.count)
        .key("truncated")
        .boolean(r.truncated)
        .key("elements")
        .begin_array();
    for (const auto& e : r.elements) write_element(w, e);
    w.end_array().end_object();
  }
  void operator()(const ActionOut& r) {
    w.begin_object().key("success").boolean(true);
    // No focused element leaves the key out; an element with neither role nor value still gives an
    // empty object.
    if (r.focused) {
      w.key("focused").begin_object();
      if (r.focused->role) w.key("role").string(*r.focused->role);
      if (r.focused->value) w.key("value").string(*r.focused->value);
      w.end_object();
    }
    if (r.warning) w.key("warning").string(*r.warning);
    w.end_object();
  }
  void operator()(const ErrorOut& r) {
    w.begin_object().key("success").boolean(false).key("error").string(r.error).end_object();
  }
};

}  // namespace

std::optional<std::string> encode(const Report& report) {
  JsonWriter w;
  std::visit(Encoder{w}, report);
  if (w.failed()) return std::nullopt;
  return w.text();
}

void StdoutOutput::write(std::string_view bytes) {
  while (!bytes.empty()) {
    // The system may take fewer bytes than offered, so the loop drops what was taken and offers
    // the rest; an interrupted call is repeated with the same bytes.
    ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // nobody is reading; nothing more can be said
    }
    bytes.remove_prefix(std::size_t(n));
  }
}

bool emit(Output& out, const Report& report) {
  if (auto text = encode(report)) {
    *text += '\n';
    out.write(*text);
    return true;
  }
  out.write(encode_failure_literal);
  return false;
}

}  // namespace ulmio::vantor

#include "computer/runner.h"

#include <utility>

#include "computer/state.h"
#include "desktop/x11_session.h"
#include "shell/app.h"
#include "sidecar/child.h"

namespace ulmio::computer {
namespace {

// The last three lines of standard error, oldest first, joined with " | ".
std::string stderr_tail(const std::string& text) {
  std::vector<std::string_view> lines;
  std::string_view rest = text;
  while (!rest.empty()) {
    auto nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  const std::size_t from = lines.size() > 3 ? lines.size() - 3 : 0;
  std::string tail;
  for (std::size_t i = from; i < lines.size(); ++i) {
    if (i > from) tail += " | ";
    tail.append(lines[i]);
  }
  return tail.empty() ? std::string("(no output)") : tail;
}

}  // namespace

Result report_of(const std::string& stdout_text, const std::string& stderr_text,
                 std::optional<std::int32_t> code) {
  auto report = sidecar::last_json_line(stdout_text);
  if (!report)
    return std::unexpected("vantor failed (exit " + sidecar::status_text(code) +
                           "): " + stderr_tail(stderr_text));
  if (report->is_object()) {
    auto success = report->find("success");
    if (success != report->end() && success->is_boolean() && !success->get<bool>()) {
      auto error = report->find("error");
      if (error != report->end() && error->is_string())
        return std::unexpected(error->get<std::string>());
      return std::unexpected(std::string("unknown sidecar error"));
    }
  }
  return std::move(*report);
}

Result run(shell::AppHandle& app, std::vector<std::string> line, std::uint64_t secs) {
  // vantor's input goes through XTest: in a Wayland session without X it cannot reach anything.
  if (!line.empty() &&
      (line[0] == "click" || line[0] == "type" || line[0] == "press" || line[0] == "scroll")) {
    if (auto missing = desktop::x11_missing_reason()) return std::unexpected(*missing);
  }
  // Found through the application's helper-program declaration, beside the executable.
  auto program = shell::helper_program(app, "vantor");
  if (!program) return std::unexpected("Sidecar not found: " + program.error());

  auto deadline = sidecar::deadline_after(secs);
  if (auto hook = test_deadline()) deadline = std::chrono::steady_clock::now() + *hook;

  // No environment of our own, nothing on standard input: it is closed right
  // after the start.
  auto output =
      sidecar::run_child(active_sidecar(), {*program, std::move(line), {}, std::nullopt, deadline});
  if (!output) {
    if (output.error().kind == sidecar::RunFailure::spawn_failed)
      return std::unexpected("Failed to spawn vantor: " + output.error().description);
    return std::unexpected("vantor timed out after " + std::to_string(secs) + "s");
  }
  return report_of(output->stdout_text, output->stderr_text, output->code);
}

}  // namespace ulmio::computer

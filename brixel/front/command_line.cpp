/*
 * Walks the arguments once, left to right. Leading arguments that start with "--" fill a
 * CommandLine, and the first one that does not becomes the verb. Values go through the name and
 * number checks first, and a refusal returns at once, so a half-filled result never gets out. What
 * follows the verb is looked at only for a batch.
 */
#include "command_line.h"

#include <charconv>
#include <string_view>

namespace brixel_front {
namespace {

bool valid_session_name(std::string_view name) {
  if (name.empty() || name.size() > 64 || name == "." || name == "..") return false;
  for (const char c : name) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != '.' && c != '_' && c != '-') return false;
  }
  return true;
}

// A positive number of at most 9 digits, as the program accepts for --max-output.
std::optional<std::uint64_t> byte_count(std::string_view text) {
  // The length cap keeps the value at 999999999 or less, so from_chars cannot overflow and its
  // result needs no check. "0" and "000" pass the digit loop and are refused by the last test.
  if (text.empty() || text.size() > 9) return std::nullopt;
  for (const char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  if (value < 1) return std::nullopt;
  return value;
}

}  // namespace

std::optional<CommandLine> read_command_line(const std::vector<std::string>& args) {
  CommandLine line;
  std::size_t i = 0;
  for (; i < args.size() && args[i].starts_with("--"); ++i) {
    const std::string_view raw = args[i];
    const auto eq = raw.find('=');
    const std::string_view name = raw.substr(0, eq);
    // The value follows "=" or is the next argument.
    auto value = [&]() -> std::optional<std::string> {
      if (eq != std::string_view::npos) return std::string(raw.substr(eq + 1));
      // Moves the loop's own index, so an option may call this only once. With "--session a open",
      // i goes from 0 to 1 here and the loop then steps to "open".
      if (++i < args.size()) return args[i];
      return std::nullopt;
    };
    if (name == "--json") {
      line.json = true;
    } else if (name == "--headed") {
      // Matters only when a daemon is started, which the Node program does.
    } else if (name == "--session") {
      auto v = value();
      if (!v || !valid_session_name(*v)) return std::nullopt;
      line.session = std::move(*v);
    } else if (name == "--profile") {
      auto v = value();
      if (!v || v->empty()) return std::nullopt;
      line.profile = std::move(*v);
    } else if (name == "--max-output") {
      auto v = value();
      if (!v) return std::nullopt;
      line.max_output = byte_count(*v);
      if (!line.max_output) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  // Options alone, or no arguments at all, leave no verb to run.
  if (i >= args.size()) return std::nullopt;
  line.verb = args[i];
  if (line.verb == "install") return std::nullopt;
  if (line.verb == "batch") {
    for (std::size_t j = i + 1; j < args.size(); ++j)
      if (args[j] != "--bail" && args[j] != "--json") return std::nullopt;
    line.reads_stdin = true;
  }
  return line;
}

}  // namespace brixel_front

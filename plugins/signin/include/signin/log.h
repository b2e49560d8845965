#pragma once
// The sign-in bridge's log lines (debug and error level, each with a target such as
// "clerk_plugin::events"). The application installs no sink, so by default a line costs nothing
// and goes nowhere; a test or a debugging session installs one. Callers mask token values
// before a line is written.
#include <functional>
#include <string>
#include <string_view>

namespace ulmio::signin::log {

enum class Level { debug, error };

using Sink = std::function<void(Level, std::string_view target, std::string_view message)>;

// Replaces the sink; an empty function removes it.
void set_sink(Sink sink);
bool enabled();
void write(Level level, std::string_view target, std::string_view message);

// The message is built only when a sink listens.
template <class MakeMessage>
void debug(std::string_view target, MakeMessage&& make) {
  if (enabled()) write(Level::debug, target, make());
}
template <class MakeMessage>
void error(std::string_view target, MakeMessage&& make) {
  if (enabled()) write(Level::error, target, make());
}

}  // namespace ulmio::signin::log

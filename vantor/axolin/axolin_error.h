#pragma once
// The package's error type; its description is what the command line reports as "error".
#include <optional>
#include <string>
#include <variant>

namespace ulmio::axolin {

struct AppOpenerError {
  enum class Kind { app_not_found, activation_failed };
  Kind kind = Kind::app_not_found;
  std::string identifier;
  std::optional<std::string> underlying;  // description of the workspace's error

  static AppOpenerError app_not_found(std::string identifier) {
    return {Kind::app_not_found, std::move(identifier), std::nullopt};
  }
  static AppOpenerError activation_failed(std::string identifier,
                                          std::optional<std::string> underlying) {
    return {Kind::activation_failed, std::move(identifier), std::move(underlying)};
  }
  std::string description() const;
};

struct AxolinError {
  enum class Kind { app_not_found, internal_error, accessibility_denied, app_opener };
  Kind kind = Kind::internal_error;
  int pid = 0;
  std::string message;
  std::optional<AppOpenerError> opener;

  static AxolinError app_not_found(int pid) { return {Kind::app_not_found, pid, {}, {}}; }
  static AxolinError internal_error(std::string message) {
    return {Kind::internal_error, 0, std::move(message), {}};
  }
  static AxolinError accessibility_denied() { return {Kind::accessibility_denied, 0, {}, {}}; }
  static AxolinError from(AppOpenerError e) { return {Kind::app_opener, 0, {}, std::move(e)}; }
  // Failures of element actions and input synthesis.
  static AxolinError input_failed(const std::string& detail) {
    return internal_error("Input Simulation Failed: " + detail);
  }
  std::string description() const;
};

}  // namespace ulmio::axolin

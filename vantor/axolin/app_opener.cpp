/*
 * Turns a path, bundle identifier or name into a running application and its PID. The identifier
 * is tried as a description file first, then as a bundle identifier, then as a name; the location
 * found drives the rest. A running instance is looked up before the workspace is asked to open the
 * application, because its PID takes precedence and also rescues a failed open. An
 * AppOpenerOperation serves one request and carries the clock readings from which step and total
 * times are logged.
 */
#include "app_opener.h"

#include <filesystem>
#include <optional>

#include "text_format.h"

namespace ulmio::axolin {
namespace {

std::string or_nil(const std::optional<std::string>& s) { return s ? *s : "nil"; }

// Holds the platform by reference, so the platform has to outlive the operation. The total time is
// counted from construction, which is why open_application builds an object and executes it
// straight away.
class AppOpenerOperation {
 public:
  AppOpenerOperation(ax::Platform& p, std::string identifier)
      : p_(p),
        app_identifier_(std::move(identifier)),
        overall_start_(p.clock.now()),
        step_start_(overall_start_) {
    p_.log.write("info: starting AppOpenerOperation for: " + app_identifier_ + "\n");
  }

  std::expected<AppOpenerResult, AppOpenerError> execute();

 private:
  void log(const std::string& line) { p_.log.write(line + "\n"); }
  // Logs the time since the previous completed step and restarts the step clock, so the figures
  // are per step and not cumulative. Leaving out a call would add that step's time to the next
  // one.
  void log_step_completion(const std::string& step) {
    auto now = p_.clock.now();
    log("info: [" + format_fixed(ax::seconds_between(step_start_, now), 3) + "s] finished '" +
        step + "'");
    step_start_ = now;
  }
  std::string total_seconds() {
    return format_fixed(ax::seconds_between(overall_start_, p_.clock.now()), 3);
  }

  ax::Platform& p_;
  std::string app_identifier_;
  // Must stay declared before step_start_, which is initialised from it; members are initialised
  // in declaration order.
  ax::Clock::TimePoint overall_start_;
  ax::Clock::TimePoint step_start_;
};

std::expected<AppOpenerResult, AppOpenerError> AppOpenerOperation::execute() {
  auto& ws = p_.workspace;
  std::optional<std::string> location, bundle_id, name;

  // 1. A path to an application description.
  if (looks_like_application_path(app_identifier_)) {
    log("info: interpreting '" + app_identifier_ + "' as a path.");
    std::error_code ec;
    // Resolves against the current directory and folds dot segments by text alone, without
    // following links: "/srv/./apps/../x.desktop" becomes "/srv/x.desktop". If that fails, the
    // identifier is used as given.
    std::string path = std::filesystem::absolute(app_identifier_, ec).lexically_normal().string();
    if (ec) path = app_identifier_;
    // A path that is not a file leaves location empty, so the search below still runs with the
    // identifier exactly as supplied.
    if (ws.path_kind(path) != ax::PathKind::file) {
      log("warning: provided path does not appear to be a valid application bundle: " +
          app_identifier_ + ". Will try as name/bundleID.");
    } else {
      location = path;
      log("info: path confirmed as valid application bundle: " + path);
      if (auto bundle = ws.open_bundle(path)) {
        bundle_id = bundle->identifier;
        // The display name falls back to the bundle identifier, and may still be empty when the
        // bundle has neither.
        name = bundle->name ? bundle->name : bundle->identifier;
        log("info: derived bundleID: " + or_nil(bundle_id) + ", name: " + or_nil(name) +
            " from path");
      }
    }
  }

  // 2. An identifier or a name.
  if (!location) {
    log("info: interpreting '" + app_identifier_ +
        "' as an application name or bundleID, searching...");
    if (auto by_id = ws.location_for_bundle_identifier(app_identifier_)) {
      location = by_id;
      log("info: found application url via bundleID '" + app_identifier_ + "': " + *location);
      bundle_id = app_identifier_;
      if (auto bundle = ws.open_bundle(*location))
        name = bundle->name ? bundle->name : bundle->identifier;
    } else {
      location = ws.location_for_name(app_identifier_);
      if (!location) {
        log_step_completion("application discovery (failed)");
        return std::unexpected(AppOpenerError::app_not_found(app_identifier_));
      }
      log("info: found application url via name search '" + app_identifier_ + "': " + *location);
      if (auto bundle = ws.open_bundle(*location)) {
        bundle_id = bundle->identifier;
        name = bundle->name ? bundle->name : bundle->identifier;
        log("info: derived bundleID: " + or_nil(bundle_id) + ", name: " + or_nil(name) +
            " from found URL");
      }
    }
  }

  log_step_completion("application discovery (url: " + *location +
                      ", bundleID: " + or_nil(bundle_id) + ")");

  // Covers bundles that could not be opened or gave no name. After the last fallback name always
  // holds a value, which the dereferences further down rely on.
  if (!name) {
    if (auto bundle = ws.open_bundle(*location))
      name = bundle->name ? bundle->name : bundle->identifier;
    if (!name) name = app_identifier_;
  }

  // 5. An instance that already runs keeps its pid.
  std::optional<int> pre_found;
  // With a bundle identifier the first instance listed is taken. Without one, running applications
  // are compared by location, against both their bundle and their executable.
  if (bundle_id) {
    log("info: checking running applications for bundle id: " + *bundle_id);
    auto running = ws.running_applications_with_bundle_identifier(*bundle_id);
    if (!running.empty()) {
      pre_found = running.front().pid;
      log("info: found running instance with pid " + std::to_string(*pre_found) +
          " for bundle id " + *bundle_id + ".");
    } else {
      log("info: no running instance found for bundle id " + *bundle_id +
          " before activation attempt.");
    }
  } else {
    log("warning: no bundle identifier, attempting lookup by URL: " + *location);
    // Normalises both sides so that differently written forms of one path match; an application
    // without a location never matches.
    auto same = [](const std::optional<std::string>& a, const std::string& b) {
      return a && std::filesystem::path(*a).lexically_normal() ==
                      std::filesystem::path(b).lexically_normal();
    };
    for (const auto& app : ws.running_applications()) {
      if (same(app.bundle_location, *location) || same(app.executable_location, *location)) {
        pre_found = app.pid;
        log("info: found running instance with pid " + std::to_string(app.pid) + " matching URL.");
        break;
      }
    }
    if (!pre_found) log("info: no running instance found by URL before activation attempt.");
  }
  log_step_completion("pre-finding existing process (pid: " +
                      (pre_found ? std::to_string(*pre_found) : std::string("none found")) + ")");

  log("info: attempting to open/activate application: " + *name);
  log("info: requesting workspace to open application at " + *location);
  // Called even when an instance was found, since opening is also how that instance is activated.
  auto launched = ws.open_application(*location);
  if (launched) {
    log("info: workspace opened application with pid " + std::to_string(*launched));
    log_step_completion("opening/activating application async call completed");
    // If the lookup found PID 310 and the workspace reports 402, the result is 310.
    int final_pid = pre_found ? *pre_found : *launched;
    if (pre_found)
      log("info: using pre-found pid " + std::to_string(final_pid) + ".");
    else
      log("info: using pid " + std::to_string(final_pid) +
          " from newly launched/activated application instance.");
    log_step_completion("determining final pid (using " + std::to_string(final_pid) + ")");
    // Taken once so that the log and the result show the same figure.
    std::string seconds = total_seconds();
    log("success: application '" + *name + "' active (pid: " + std::to_string(final_pid) + ").");
    log("info: total processing time: " + seconds + " seconds");
    return AppOpenerResult{final_pid, *name, seconds};
  }

  log_step_completion("opening/activating application (failed)");
  log("error: activation call failed: " + launched.error());
  // A failed open still counts as success when an instance was running beforehand; the failure
  // then shows only in the log.
  if (pre_found) {
    log("warning: activation failed, but PID " + std::to_string(*pre_found) +
        " was found beforehand. Assuming it's running.");
    std::string seconds = total_seconds();
    log("info: total processing time: " + seconds + " seconds");
    return AppOpenerResult{*pre_found, *name, seconds};
  }
  log("error: PID could not be determined after activation failure.");
  log("info: total processing time (on failure): " + total_seconds() + " seconds");
  return std::unexpected(AppOpenerError::activation_failed(app_identifier_, launched.error()));
}

}  // namespace

// Both parts are required: "./x.desktop" counts as a path, while "x.desktop" has no slash and is
// searched for as an identifier or name.
bool looks_like_application_path(std::string_view identifier) {
  return identifier.find('/') != std::string_view::npos && identifier.ends_with(".desktop");
}

std::expected<AppOpenerResult, AppOpenerError> open_application(ax::Platform& p,
                                                                const std::string& identifier) {
  // Trimming serves only this check; the identifier is passed on with its surrounding white space
  // intact.
  if (trim_white(identifier).empty())
    return std::unexpected(AppOpenerError::app_not_found("(empty)"));
  return AppOpenerOperation(p, identifier).execute();
}

}  // namespace ulmio::axolin

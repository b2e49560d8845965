#pragma once
// The workspace: running applications, the frontmost one, activation, and finding and opening
// installed applications. An application's "location" is where the system keeps its description
// (on Linux the path of its .desktop entry); its "bundle identifier" is the entry's desktop id.
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace ulmio::ax {

struct RunningApp {
  int pid = 0;
  std::optional<std::string> localized_name;
  std::optional<std::string> bundle_identifier;
  std::optional<std::string> bundle_location;
  std::optional<std::string> executable_location;
  // A regular application shows windows to the user (not a background-only process).
  bool regular = true;
};

struct BundleInfo {
  std::optional<std::string> identifier;
  std::optional<std::string> name;
};

enum class PathKind { missing, file, directory };

class Workspace {
 public:
  virtual ~Workspace() = default;

  virtual std::optional<RunningApp> running_app(int pid) = 0;
  // Why no application can be seen at all (e.g. no display), or nullopt when the desktop is
  // reachable.
  virtual std::optional<std::string> unavailable_reason() { return std::nullopt; }
  virtual std::vector<RunningApp> running_applications() = 0;
  virtual std::vector<RunningApp> running_applications_with_bundle_identifier(
      const std::string& identifier) = 0;

  // The application reports itself active (one of its windows has the input focus).
  virtual bool is_active(int pid) = 0;
  virtual std::optional<int> frontmost_pid() = 0;
  // Asks the application to come to the front; does not wait.
  virtual void request_activation(int pid) = 0;

  // Starts the application at the location, or brings an instance that already runs to the
  // front; the process id of the started or activated instance, or the failure's description.
  virtual std::expected<int, std::string> open_application(const std::string& location) = 0;

  // Discovery.
  virtual std::optional<std::string> location_for_bundle_identifier(const std::string& id) = 0;
  virtual std::optional<std::string> location_for_name(const std::string& name) = 0;
  virtual PathKind path_kind(const std::string& path) = 0;
  // An application description at the location; nullopt when it cannot be read.
  virtual std::optional<BundleInfo> open_bundle(const std::string& location) = 0;
};

}  // namespace ulmio::ax

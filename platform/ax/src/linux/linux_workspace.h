#pragma once
// The workspace on an X11 desktop: running applications are processes with client windows
// (EWMH _NET_WM_PID) or an accessibility registration; the frontmost is the owner of
// _NET_ACTIVE_WINDOW; installed applications are GIO desktop entries.
#include "atspi_accessibility.h"
#include "ax/workspace.h"
#include "x_display.h"
#include "xdg/desktop_entries.h"

namespace ulmio::ax::linux_ws {

class LinuxWorkspace final : public Workspace {
 public:
  LinuxWorkspace(x11::XDisplay& display, atspi::AtspiAccessibility& accessibility)
      : display_(display), accessibility_(accessibility) {}

  std::optional<RunningApp> running_app(int pid) override;
  std::optional<std::string> unavailable_reason() override;
  std::vector<RunningApp> running_applications() override;
  std::vector<RunningApp> running_applications_with_bundle_identifier(
      const std::string& identifier) override;
  bool is_active(int pid) override;
  std::optional<int> frontmost_pid() override;
  void request_activation(int pid) override;
  std::expected<int, std::string> open_application(const std::string& location) override;
  std::optional<std::string> location_for_bundle_identifier(const std::string& id) override;
  std::optional<std::string> location_for_name(const std::string& name) override;
  PathKind path_kind(const std::string& path) override;
  std::optional<BundleInfo> open_bundle(const std::string& location) override;

 private:
  RunningApp describe(int pid, bool has_windows);
  // The installed applications, read once per run.
  const std::vector<xdg::DesktopEntry>& entries();

  x11::XDisplay& display_;
  atspi::AtspiAccessibility& accessibility_;
  std::optional<std::vector<xdg::DesktopEntry>> entries_;
};

// The desktop id that names an entry file ("org.example.App.desktop" → "org.example.App").
std::string bare_desktop_id(std::string_view id_or_file_name);

}  // namespace ulmio::ax::linux_ws

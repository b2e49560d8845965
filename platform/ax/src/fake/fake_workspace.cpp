/*
 * Simulates a desktop from tables of running and installed applications, and an input source that
 * records events. Activation is delayed: a request stores a due time in pending_, and settle
 * applies it once the clock has reached that time. Because is_active and frontmost_pid settle
 * first, callers see the change simply by asking again after time has passed.
 */
#include <algorithm>

#include "ax/fake.h"

namespace ulmio::ax::fake {

void FakeWorkspace::settle() {
  auto now = clock_.now();
  // An entry whose application has left apps is erased without effect. If several are due
  // together, the last one visited ends up frontmost.
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (now >= it->second) {
      if (auto app = apps.find(it->first); app != apps.end()) {
        // Clearing all flags first keeps at most one application active.
        for (auto& [pid, a] : apps) a.active = false;
        app->second.active = true;
        frontmost = it->first;
      }
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
}

std::optional<RunningApp> FakeWorkspace::running_app(int pid) {
  if (auto it = apps.find(pid); it != apps.end()) return it->second.info;
  return std::nullopt;
}

std::vector<RunningApp> FakeWorkspace::running_applications() {
  std::vector<RunningApp> out;
  out.reserve(apps.size());
  for (auto& [pid, a] : apps) out.push_back(a.info);
  return out;
}

std::vector<RunningApp> FakeWorkspace::running_applications_with_bundle_identifier(
    const std::string& identifier) {
  std::vector<RunningApp> out;
  for (auto& [pid, a] : apps)
    if (a.info.bundle_identifier == identifier) out.push_back(a.info);
  return out;
}

bool FakeWorkspace::is_active(int pid) {
  settle();
  auto it = apps.find(pid);
  return it != apps.end() && it->second.active;
}

std::optional<int> FakeWorkspace::frontmost_pid() {
  settle();
  return frontmost;
}

void FakeWorkspace::request_activation(int pid) {
  requests.push_back({"activate " + std::to_string(pid), clock_.now()});
  auto it = apps.find(pid);
  // The request is already recorded, but an application without a delay set ignores it.
  if (it == apps.end() || !it->second.activates_after) return;
  // A repeated request replaces the earlier due time, so asking again before it is reached
  // postpones the activation.
  pending_[pid] = clock_.now() + *it->second.activates_after;
  settle();
}

std::expected<int, std::string> FakeWorkspace::open_application(const std::string& location) {
  requests.push_back({"open " + location, clock_.now()});
  // Checked before the running instances, so a launch error also applies to an application that
  // already runs.
  for (auto& i : installed)
    if (i.location == location && i.launch_error) return std::unexpected(*i.launch_error);
  for (auto& [pid, a] : apps) {
    if (a.info.bundle_location == location) {
      if (a.reopen_activates) {
        pending_[pid] = clock_.now();
        settle();
      }
      return pid;
    }
  }
  // Only reports the configured pid; apps is left as it is, so the launch alone does not make the
  // application appear as running.
  for (auto& i : installed) {
    if (i.location == location) return i.launch_pid;
  }
  return std::unexpected("The application could not be found.");
}

std::optional<std::string> FakeWorkspace::location_for_bundle_identifier(const std::string& id) {
  for (auto& i : installed)
    if (i.identifier == id) return i.location;
  return std::nullopt;
}

std::optional<std::string> FakeWorkspace::location_for_name(const std::string& name) {
  // Recorded even when nothing matches.
  name_search_folders.push_back(name);
  for (auto& i : installed)
    if (i.name == name) return i.location;
  return std::nullopt;
}

PathKind FakeWorkspace::path_kind(const std::string& path) {
  if (auto it = paths.find(path); it != paths.end()) return it->second;
  return PathKind::missing;
}

std::optional<BundleInfo> FakeWorkspace::open_bundle(const std::string& location) {
  for (auto& i : installed)
    if (i.location == location) {
      if (!i.readable) return std::nullopt;
      return BundleInfo{i.identifier, i.name};
    }
  return std::nullopt;
}

namespace {
class FakeSource final : public EventSource {
 public:
  explicit FakeSource(FakeInput& owner) : owner_(owner) {}
  bool can_create(const InputEvent&) override {
    // The count lives in the owner, is shared by its sources and starts at zero: fail_at 2 fails
    // the third attempt only.
    std::size_t n = owner_.attempts++;
    return !(owner_.fail_at && n == *owner_.fail_at);
  }
  void post(const InputEvent& event) override {
    owner_.posted.push_back(event);
    if (owner_.clock) owner_.posted_at.push_back(owner_.clock->now());
  }

 private:
  // The FakeInput must outlive the sources it creates.
  FakeInput& owner_;
};
}  // namespace

std::unique_ptr<EventSource> FakeInput::create_source() {
  if (source_fails) return nullptr;
  return std::make_unique<FakeSource>(*this);
}

}  // namespace ulmio::ax::fake

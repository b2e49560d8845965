#pragma once
// In-memory stand-ins for the platform services, for tests without a display: an element tree
// built in code or loaded from a JSON fixture (with error injection), a workspace with scripted
// activation, a recording input poster and a virtual clock.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ax/platform.h"

namespace ulmio::ax::fake {

class VirtualClock final : public Clock {
 public:
  TimePoint now() override { return now_; }
  void sleep(Duration d) override {
    sleeps.push_back(d);
    now_ += d;
  }
  void advance(Duration d) { now_ += d; }
  std::vector<Duration> sleeps;

 private:
  TimePoint now_{};
};

class StringLog final : public Log {
 public:
  void write(std::string_view text) override { text_.append(text); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// One element of the fake tree. Attributes by AX name; element-valued attributes by node index.
struct FakeNode {
  int pid = 0;
  std::map<std::string, AttrValue, std::less<>> attributes;
  std::vector<std::uint64_t> children;
  std::map<std::string, std::vector<std::uint64_t>, std::less<>> element_lists;  // AXWindows
  std::map<std::string, std::uint64_t, std::less<>>
      element_refs;                                      // AXMainWindow, AXFocusedUIElement
  std::map<std::string, int, std::less<>> read_errors;   // attribute → AX error
  std::map<std::string, int, std::less<>> write_errors;  // attribute or action → AX error
  std::set<std::string, std::less<>> actions;
};

class FakeAccessibility final : public Accessibility {
 public:
  // Adds a node; returns its element. The application node of a pid is the first node added
  // with `is_application`.
  Element add(int pid, std::map<std::string, AttrValue, std::less<>> attributes,
              Element parent = {}, bool is_application = false);
  FakeNode& node(Element e) { return nodes_.at(e.id - 1); }
  // Loads {"applications": [{"pid": 1, "tree": {...}}]}; see fake_fixture.cpp for the node form.
  // Returns the element of each node that has an "id".
  std::map<std::string, Element> load_fixture(std::string_view json);

  std::expected<bool, std::string> is_process_trusted(bool prompt) override;
  Element application_element(int pid) override;
  std::expected<AttrValue, int> copy_attribute(Element element, std::string_view name) override;
  std::expected<std::int64_t, int> attribute_value_count(Element element,
                                                         std::string_view name) override;
  std::expected<std::vector<Element>, int> attribute_values(Element element, std::string_view name,
                                                            std::int64_t index,
                                                            std::int64_t max_values) override;
  int set_attribute(Element element, std::string_view name, const AttrValue& value) override;
  int perform_action(Element element, std::string_view action) override;

  bool trusted = true;
  std::optional<std::string> bus_error;
  struct Performed {
    Element element;
    std::string name;
    std::optional<AttrValue> value;  // set for attribute writes
  };
  std::vector<Performed> performed;
  std::size_t reads = 0;

 private:
  std::vector<FakeNode> nodes_;
  std::unordered_map<int, Element> applications_;
  // Handles for pids without an application: reads through them fail.
  std::unordered_map<int, Element> missing_;
};

struct FakeApp {
  RunningApp info;
  bool active = false;
  // How long after an activation request the application becomes active; nullopt: never.
  std::optional<Clock::Duration> activates_after;
  // Opening its location (the reopen) makes it active at once.
  bool reopen_activates = false;
};

struct FakeInstalled {
  std::string location;
  std::optional<std::string> identifier;
  std::optional<std::string> name;
  bool readable = true;                     // open_bundle succeeds
  std::optional<std::string> launch_error;  // open_application fails with this
  int launch_pid = 0;                       // pid of a new instance
};

class FakeWorkspace final : public Workspace {
 public:
  explicit FakeWorkspace(Clock& clock) : clock_(clock) {}

  std::map<int, FakeApp> apps;
  std::optional<int> frontmost;
  std::vector<FakeInstalled> installed;
  std::map<std::string, PathKind> paths;
  std::vector<std::string> name_search_folders;  // record of name look-ups
  std::optional<std::string> unreachable;        // what unavailable_reason reports

  struct Request {
    std::string what;  // "activate <pid>" or "open <location>"
    Clock::TimePoint at;
  };
  std::vector<Request> requests;

  std::optional<RunningApp> running_app(int pid) override;
  std::optional<std::string> unavailable_reason() override { return unreachable; }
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
  void settle();
  Clock& clock_;
  std::map<int, Clock::TimePoint> pending_;  // pid → when it becomes active
};

class FakeInput final : public InputPoster {
 public:
  std::unique_ptr<EventSource> create_source() override;

  bool source_fails = false;
  // The n-th event (0-based, counted over all sources) cannot be created.
  std::optional<std::size_t> fail_at;
  std::vector<InputEvent> posted;
  // The clock time of each posted event, when a clock is set.
  Clock* clock = nullptr;
  std::vector<Clock::TimePoint> posted_at;
  std::size_t attempts = 0;
};

// Everything at once, wired to one virtual clock.
struct FakePlatform {
  VirtualClock clock;
  FakeAccessibility accessibility;
  FakeWorkspace workspace{clock};
  FakeInput input;
  StringLog log;
  FakePlatform() { input.clock = &clock; }
  Platform platform() { return Platform{accessibility, workspace, input, clock, log}; }
};

}  // namespace ulmio::ax::fake

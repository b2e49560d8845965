// vantor on the fake platform: the output is always one JSON record, and the exit status is 0
// exactly when the record says "success": true. The input is an optional accessibility fixture
// (JSON, up to an empty line) and then the command line, one argument per line.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include "ax/fake.h"
#include "invariants.h"
#include "run.h"

namespace {

constexpr const char* kFixture = R"({"applications": [{"pid": 5, "focused": "field", "tree": {
  "AXRole": "AXApplication", "focused": "field",
  "children": [{"id": "window", "AXRole": "AXWindow", "frame": [0, 0, 400, 300], "children": [
    {"id": "button", "AXRole": "AXButton", "AXTitle": "Go", "frame": [10, 10, 50, 20]},
    {"id": "field", "AXRole": "AXTextField", "AXValue": "typed", "frame": [10, 40, 1e308, 1e308]}]}]}}]})";

struct StringOutput : ulmio::vantor::Output {
  std::string bytes;
  void write(std::string_view b) override { bytes.append(b); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string fixture = kFixture;
  if (auto split = input.find("\n\n");
      split != std::string_view::npos && !input.empty() && input[0] == '{') {
    fixture = std::string(input.substr(0, split));
    input.remove_prefix(split + 2);
  }
  std::vector<std::string> args;
  for (std::size_t start = 0; start <= input.size() && args.size() < 8;) {
    const auto end = std::min(input.find('\n', start), input.size());
    args.emplace_back(input.substr(start, end - start));
    start = end + 1;
  }
  ulmio::ax::fake::FakePlatform platform;
  try {
    platform.accessibility.load_fixture(fixture);
  } catch (...) {
    return 0;  // a fixture the fake cannot hold: nothing of vantor's to check
  }
  auto& app = platform.workspace.apps[5];
  app.info = {5, "Demo", "org.example.demo", "/apps/demo.desktop", {}, true};
  app.active = true;
  platform.workspace.frontmost = 5;
  StringOutput out;
  auto handle = platform.platform();
  const int status = ulmio::vantor::run(args, handle, out);
  fuzz::check(!out.bytes.empty() && out.bytes.find('\n') >= out.bytes.size() - 1, "not one record",
              out.bytes);
  const auto record = nlohmann::json::parse(out.bytes, nullptr, false);
  fuzz::check(record.is_object() && record.contains("success") && record["success"].is_boolean(),
              "output does not parse", out.bytes);
  fuzz::check((status == 0) == record["success"].get<bool>(), "status does not match the report",
              out.bytes);
  return 0;
}

// What computer_snapshot adds to a traversal, measured without vantor: reading
// the report line (UTF-8 check, last JSON line), the traversal record, the
// listing with its fingerprint and pages, and the first page value as compact
// JSON. The report has the shape of `vantor traverse` on `vantor-testapp
// --options 960` (1,942 elements).
#include <benchmark/benchmark.h>

#include "computer/snapshot.h"
#include "sidecar/output.h"

namespace {

std::string report_text() {
  shell::Json elements = shell::Json::array();
  elements.push_back({{"role", "AXWindow (frame)"},
                      {"text", "Vantor Test"},
                      {"x", 0},
                      {"y", 0},
                      {"width", 1202},
                      {"height", 1024}});
  for (int i = 0; i < 1941; ++i) {
    const bool check = i % 2 == 0;
    shell::Json e = {{"role", check ? "AXCheckBox (check box)" : "AXListItem (list item)"},
                     {"x", 1 + 150 * (i % 8)},
                     {"y", 614 + 28 * (i / 8)},
                     {"width", 150},
                     {"height", 28}};
    if (check) e["text"] = "Option " + std::to_string(i / 2);
    elements.push_back(std::move(e));
  }
  shell::Json report = {{"success", true},
                        {"appName", "vantor-testapp"},
                        {"count", 1942},
                        {"truncated", false},
                        {"elements", std::move(elements)}};
  return "progress on stderr only\n" + report.dump() + "\n";
}

void BM_SnapshotFromReport(benchmark::State& state) {
  const std::string out = report_text();
  for (auto _ : state) {
    auto report = ulmio::sidecar::last_json_line(ulmio::sidecar::decode_utf8_lossy(out));
    auto traversal = ulmio::computer::read_traverse_out(*report);
    auto snapshot = ulmio::computer::make_snapshot(std::move(*traversal), 4242);
    auto answer = ulmio::computer::snapshot_page_value(snapshot, 1).dump();
    benchmark::DoNotOptimize(answer);
  }
  state.SetLabel(std::to_string(out.size()) + " bytes of report");
}
BENCHMARK(BM_SnapshotFromReport)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

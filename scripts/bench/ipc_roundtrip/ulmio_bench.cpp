// ulmio-app's own start-up (context, plugins, dispatcher) with the benchmark page script and
// two extra commands: "bench_ping" answers null, "bench_result" prints the figures and exits.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/run.h"
#include "bench_page.h"
#include "intervals.h"
#include "shell/json.h"

namespace {

long long now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

class BenchPlugin final : public shell::Plugin {
 public:
  std::string name() const override { return "bench"; }
  // The app's own path for a plugin command (permissions, plugin lookup) beside the ping, which
  // the invoke handler below answers before any of that.
  std::vector<std::string> page_scripts() const override {
    return {R"JS(window.__benchCommands = ["plugin:app|version", "bench_ping"];)JS",
            bench::kBenchScript};
  }
  bool handle(shell::AppHandle&, std::string_view, shell::Invocation&) override { return false; }
};

}  // namespace

int main() {
  const char* t0 = std::getenv("BENCH_T0");
  const long long start = t0 ? std::atoll(t0) : now_ns();
  auto parts = ulmio::app::standard_parts();
  parts.plugins.push_back([] { return std::make_unique<BenchPlugin>(); });
  auto real = std::move(parts.invoke);
  bool first = true;
  bench::Intervals intervals;
  double cold_ms = 0;
  parts.invoke = [&, real](shell::AppHandle& app, shell::Invocation& call) {
    if (first) {
      first = false;
      cold_ms = static_cast<double>(now_ns() - start) / 1e6;
    }
    if (call.command == "bench_ping") {
      if (call.payload.contains("i")) intervals.arrived();
      call.responder.resolve(nullptr);
      return true;
    }
    if (call.command == "bench_result") {
      shell::Json out = call.payload;
      out["program"] = "ulmio";
      out["cold_start_ms"] = cold_ms;
      const auto [median, p90] = intervals.summary();
      out["median_ms"] = median;
      out["p90_ms"] = p90;
      std::printf("%s\n", out.dump().c_str());
      std::fflush(stdout);
      call.responder.resolve(nullptr);
      app.request_exit(0);
      return true;
    }
    return real(app, call);
  };
  ulmio::app::ShellAssembly assembly;
  return ulmio::app::start(assembly, std::move(parts));
}

#pragma once
// The page side of the IPC benchmark, injected into the first page of both programs: once the
// page has settled, 1,000 sequential calls of a trivial command, then the median to the native
// side as "bench_result".
namespace bench {

inline constexpr const char* kBenchScript = R"JS(
(function () {
  if (location.protocol !== "customprotocol:" || !location.pathname.endsWith("index.html") && location.pathname !== "/") return;
  const call = (cmd, args) =>
    fetch("ipc://localhost/" + encodeURIComponent(cmd), { method: "POST", body: JSON.stringify(args) })
      .then((r) => r.text());
  window.addEventListener("load", () => setTimeout(async () => {
    for (let i = 0; i < 50; i++) await call("bench_ping", {});  // warm-up
    const times = [];
    for (let i = 0; i < 1000; i++) {
      const t = performance.now();
      await call("bench_ping", { i });
      times.push(performance.now() - t);
    }
    times.sort((a, b) => a - b);
    await call("bench_result", { median_ms: times[500], p90_ms: times[900], min_ms: times[0] });
  }, 1000));
})();
)JS";

}  // namespace bench

#pragma once
// The page side of the IPC benchmark, injected into the first page of both programs: once the
// page has settled, 1,000 sequential calls of a trivial command, then alternating blocks of the
// commands the program names, and the figures to the native side as "bench_result".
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
    // Then blocks of 200 calls of each command the program names (the app: one of its plugins'
    // commands beside the ping), alternating, one block per command and round; a block's time
    // over 200 calls is fine-grained even with the page's coarse clock.
    const commands = window.__benchCommands || ["bench_ping"];
    const blocks = {};
    for (const c of commands) blocks[c] = [];
    for (let round = 0; round < 8; round++) {
      for (const c of commands) {
        const t = performance.now();
        for (let i = 0; i < 200; i++) await call(c, {});
        if (round > 0) blocks[c].push((performance.now() - t) / 200);
      }
    }
    const block_ms = {};
    for (const c of commands) block_ms[c] = blocks[c].sort((a, b) => a - b)[blocks[c].length >> 1];
    await call("bench_result", { median_ms: times[500], p90_ms: times[900], min_ms: times[0], block_ms });
  }, 1000));
})();
)JS";

}  // namespace bench

// Shaping of large browser reports: measuring, capping and page splitting, each against the
// plain way of writing the same value (dump to a string, take its size).
#include <benchmark/benchmark.h>

#include <string>

#include "browser/capping.h"
#include "payload/shaping.h"

namespace {

using Json = ulmio::payload::Json;

// Snapshot text of about `bytes` bytes in the shape brixel prints: one element per line, with
// some quoting and non-ASCII names.
std::string snapshot_text(std::size_t bytes) {
  std::string text;
  text.reserve(bytes + 128);
  for (int i = 0; text.size() < bytes; ++i) {
    text += "  - link \"Produkt " + std::to_string(i) +
            " \xE2\x80\x94 Gr\xC3\xB6\xC3\x9F"
            "e M\" [ref=e" +
            std::to_string(i) + "]\n";
  }
  text.resize(bytes);  // may end inside a character: the helpers must not care
  while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
  if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0) text.pop_back();
  return text;
}

// A report of about 2 MB: 1.4 MB of snapshot text and the element references.
Json snapshot_report() {
  Json refs = Json::object();
  for (int i = 0; i < 9000; ++i)
    refs["e" + std::to_string(i)] = {{"role", "link"},
                                     {"name", "Produkt " + std::to_string(i) +
                                                  " \xE2\x80\x94 Gr\xC3\xB6\xC3\x9F"
                                                  "e M"}};
  return {{"success", true},
          {"data",
           {{"snapshot", snapshot_text(1400 * 1024)},
            {"refs", std::move(refs)},
            {"origin", "https://shop.example/"}}},
          {"lifecycle", {{"ms", 1234}}}};
}

const Json& report() {
  static const Json r = snapshot_report();
  return r;
}

void BM_Baseline_DumpAndMeasure_2MB(benchmark::State& state) {
  const Json& value = report();
  std::size_t len = 0;
  for (auto _ : state) {
    len = value.dump().size();
    benchmark::DoNotOptimize(len);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * len));
}

void BM_JsonByteLen_2MB(benchmark::State& state) {
  const Json& value = report();
  std::size_t len = 0;
  for (auto _ : state) {
    len = ulmio::payload::json_byte_len(value);
    benchmark::DoNotOptimize(len);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * len));
}

// What a large snapshot costs on its way out: its size, then capping to the result budget.
// The copy that capping consumes is made outside the timed part.
void BM_JsonByteLenAndCapPayload_2MB(benchmark::State& state) {
  const Json& value = report();
  const std::size_t len = ulmio::payload::json_byte_len(value);
  for (auto _ : state) {
    state.PauseTiming();
    Json copy = value;
    state.ResumeTiming();
    benchmark::DoNotOptimize(ulmio::payload::json_byte_len(copy));
    Json capped = ulmio::browser::cap_payload(std::move(copy), ulmio::browser::kResultBudget);
    benchmark::DoNotOptimize(capped);
    state.PauseTiming();
    { Json drop = std::move(capped); }  // freeing is not the helpers' cost
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * len));
}

const std::string& text_1mb() {
  static const std::string t = snapshot_text(1024 * 1024);
  return t;
}

void BM_Baseline_DumpAndMeasure_1MBText(benchmark::State& state) {
  const Json value = text_1mb();
  for (auto _ : state) benchmark::DoNotOptimize(value.dump().size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text_1mb().size()));
}

void BM_SplitPages_1MBText(benchmark::State& state) {
  const std::string& text = text_1mb();
  for (auto _ : state) {
    auto pages = ulmio::payload::split_pages(text, 10500);
    benchmark::DoNotOptimize(pages.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_Baseline_DumpAndMeasure_2MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonByteLen_2MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonByteLenAndCapPayload_2MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_DumpAndMeasure_1MBText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitPages_1MBText)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

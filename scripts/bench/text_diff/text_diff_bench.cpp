// The text change of one element between two readings (AttributeChangeDetail::from_texts):
// grapheme split, canonical forms and the shortest edit script, on two unrelated texts of
// 2,000, 4,000 and 8,000 characters. Target: 8,000 characters under 100 ms and 50 MB.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <random>
#include <string>

#include "traversal_diff.h"

namespace {

std::string random_text(std::size_t length, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> letter(0, 26);
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    const int c = letter(random);
    text.push_back(c == 26 ? ' ' : static_cast<char>('a' + c));
  }
  return text;
}

long peak_rss_kb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void BM_TextChange_Unrelated(benchmark::State& state) {
  const auto length = static_cast<std::size_t>(state.range(0));
  const std::string before = random_text(length, 1), after = random_text(length, 2);
  const long rss_before = peak_rss_kb();
  for (auto _ : state) {
    auto change = ulmio::axolin::AttributeChangeDetail::from_texts(before, after);
    benchmark::DoNotOptimize(change);
  }
  // The growth of the process's peak resident size while diffing: the diff's own memory.
  state.counters["peak_growth_MB"] = double(peak_rss_kb() - rss_before) / 1024.0;
}
BENCHMARK(BM_TextChange_Unrelated)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond);

// A typical edit: one word changed inside a long text.
void BM_TextChange_OneWordIn8000(benchmark::State& state) {
  const std::string before = random_text(8000, 3);
  std::string after = before;
  after.replace(4000, 5, "edited");
  for (auto _ : state) {
    auto change = ulmio::axolin::AttributeChangeDetail::from_texts(before, after);
    benchmark::DoNotOptimize(change);
  }
}
BENCHMARK(BM_TextChange_OneWordIn8000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

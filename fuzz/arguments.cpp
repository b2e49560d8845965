// The argument readers of the IPC commands: no crash, and every error text is clean.
#include <cstdint>
#include <string_view>

#include "app/args.h"
#include "app/client_types.h"
#include "browser/types.h"
#include "invariants.h"
#include "shell/arguments.h"

// Feeds one input, parsed as JSON, to the single-argument reader and then to the batch step
// reader. Values that are read successfully are not compared with anything; only the texts of
// refusals are checked.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto payload = shell::Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (payload.is_discarded()) return 0;
  using ulmio::app::ArgSpec;
  using ulmio::app::ArgType;
  // All specs use the key "k", so one input such as {"k":-1} is tried against each listed type in
  // turn.
  for (const ArgSpec& spec : {ArgSpec{"k", ArgType::string}, ArgSpec{"k", ArgType::boolean},
                              ArgSpec{"k", ArgType::optional_u32}, ArgSpec{"k", ArgType::i32},
                              ArgSpec{"k", ArgType::string_list},
                              ArgSpec{"k", ArgType::optional_custom, &ulmio::app::kSnapshotOpts},
                              ArgSpec{"k", ArgType::custom, &ulmio::app::kBatchSteps}}) {
    auto read = ulmio::app::read_argument("cmd", ulmio::app::Payload{payload, false, text}, spec);
    if (!read) fuzz::check(fuzz::clean_text(read.error()), "argument error", read.error());
  }
  // Both a bare payload and one wrapped under "k" reach the step reader. The contains test must
  // come first, since a const lookup of a missing key is undefined.
  if (auto steps = ulmio::browser::read_batch_steps(
          payload.is_object() && payload.contains("k") ? payload["k"] : payload)) {
    for (const auto& step : *steps) {
      auto argv = step.into_argv();
      if (!argv) fuzz::check(fuzz::clean_text(argv.error()), "step error", argv.error());
    }
  }
  return 0;
}

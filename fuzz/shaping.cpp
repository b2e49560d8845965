// Result shaping: pages within budget, joined pages give the input back, valid UTF-8 stays
// valid; JSON of any depth is measured, cut and capped without a crash.
#include <cstdint>
#include <string>
#include <string_view>

#include "browser/capping.h"
#include "invariants.h"
#include "payload/shaping.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t budget = 1 + data[0] % 64;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  const auto pages = ulmio::payload::split_pages(text, budget);
  std::string joined;
  for (const auto& page : pages) {
    // A page holds at most the budget, or one whole character wider than the budget.
    fuzz::check(page.size() <= budget || page.size() <= 4, "page over budget", page);
    if (base::utf8::is_valid(text)) fuzz::check(base::utf8::is_valid(page), "page not UTF-8", page);
    joined += page;
  }
  fuzz::check(joined == text, "pages do not join to the input", text);

  auto value = ulmio::payload::Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return 0;
  (void)ulmio::payload::json_byte_len(value);
  ulmio::payload::truncate_strings(value, budget);
  ulmio::browser::strip_lifecycle(value);
  const auto capped = ulmio::browser::cap_payload(std::move(value), 200 + budget * 8);
  fuzz::check(ulmio::payload::json_byte_len(capped) <= 200 + budget * 8 + 64,
              "capped report too large");
  return 0;
}

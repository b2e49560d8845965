// The computer snapshot from elements that any application names: the listing, its pages and
// the difference. Invariants: one element is one line; the pages join back to the listing and
// each fits the answer as written; a changed element is never reported as no change.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "computer/diff.h"
#include "computer/snapshot.h"
#include "invariants.h"
#include "payload/shaping.h"

namespace {

using ulmio::computer::Element;

// Elements end at '\x1e', fields at '\x1f': role, text (absent without the field), then one
// byte picking each coordinate (absent, not finite, or a small number).
std::vector<Element> elements_of(std::string_view text) {
  std::vector<Element> out;
  while (!text.empty() && out.size() < 400) {
    const auto end = text.find('\x1e');
    std::string_view item = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    std::vector<std::string_view> fields;
    for (std::size_t at = 0;;) {
      const auto sep = item.find('\x1f', at);
      fields.push_back(item.substr(at, sep == std::string_view::npos ? item.npos : sep - at));
      if (sep == std::string_view::npos) break;
      at = sep + 1;
    }
    Element e;
    e.role = std::string(fields[0]);
    if (fields.size() > 1) e.text = std::string(fields[1]);
    if (fields.size() > 2) {
      for (std::size_t i = 0; i < 4 && i < fields[2].size(); ++i) {
        const auto b = static_cast<unsigned char>(fields[2][i]);
        std::optional<double>* coordinate[] = {&e.x, &e.y, &e.width, &e.height};
        switch (b % 4) {
          case 0: break;
          case 1: *coordinate[i] = std::numeric_limits<double>::quiet_NaN(); break;
          case 2: *coordinate[i] = b % 8 == 2 ? INFINITY : -INFINITY; break;
          default: *coordinate[i] = double(b) / 2;
        }
      }
    }
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!base::utf8::is_valid(text)) return 0;  // vantor's report is JSON: always UTF-8
  const auto elements = elements_of(text);

  const std::string listing = ulmio::computer::build_listing(elements);
  const auto lines = std::count(listing.begin(), listing.end(), '\n');
  fuzz::check(elements.empty() || std::size_t(lines) + 1 == elements.size(),
              "an element took more than one line", listing);

  const auto snapshot =
      ulmio::computer::make_snapshot({true, std::nullopt, "App", false, elements}, 1);
  std::string joined;
  for (const auto& page : snapshot.pages) {
    fuzz::check(
        ulmio::payload::json_escaped_size(page) <= ulmio::computer::kPageBytes || page.size() <= 4,
        "page over budget as written", page);
    joined += page;
  }
  fuzz::check(joined == listing, "pages do not join to the listing");

  // The same reading again: no change. Then one element changed: never "no change".
  auto same = ulmio::computer::diff_value(elements, elements, &elements);
  fuzz::check(same["changed"] == 0, "an unchanged reading has changes", listing);
  for (std::size_t i = 0; i < elements.size(); i += 1 + elements.size() / 8) {
    auto changed = elements;
    changed[i].text = changed[i].text.value_or("") + "|\\x";
    const bool new_element = std::none_of(elements.begin(), elements.end(), [&](const Element& e) {
      return e.role == changed[i].role && e.text == changed[i].text;
    });
    if (!new_element) continue;
    auto diff = ulmio::computer::diff_value(elements, changed, &elements);
    fuzz::check(diff["changed"].get<std::size_t>() >= 1, "a changed element reads as unchanged",
                listing);
  }
  return 0;
}

#pragma once
// The one JSON type of the native side. nlohmann::json keeps object members in a std::map,
// so compact text is written with keys in ascending byte order, the same every time.
#include <nlohmann/json.hpp>

namespace shell {
using Json = nlohmann::json;
}  // namespace shell

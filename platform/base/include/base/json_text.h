#pragma once
// The one writer of JSON text on the native side. Anything written may hold outside text (file
// names, headers, service answers, accessibility names, child output), so writing never throws
// for what a value holds: a string or key that is not well-formed UTF-8 is written as
// base::utf8::lossy reads it, one U+FFFD per maximal subpart of an ill-formed sequence.
// Nothing else calls the JSON library's dump(); scripts/check-json-writes.sh keeps it so.
#include <nlohmann/json.hpp>
#include <string>

namespace base::json {

// `value` as compact JSON text (indent < 0) or pretty with `indent` spaces, non-ASCII as UTF-8.
std::string write(const nlohmann::json& value, int indent = -1);
std::string write(const nlohmann::ordered_json& value, int indent = -1);

// Every string and key in `value` is well-formed UTF-8, so write() gives it back unchanged.
bool is_well_formed(const nlohmann::json& value);

}  // namespace base::json

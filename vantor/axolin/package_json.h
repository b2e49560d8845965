#pragma once
// The JSON form of the package's records (keys in their fixed order, absent fields left out),
// and reading them back.
#include <expected>
#include <nlohmann/json.hpp>
#include <string>

#include "action_coordinator.h"
#include "traversal_diff.h"

namespace ulmio::axolin {

using Json = nlohmann::ordered_json;

Json to_json(const ElementData& e);
Json to_json(const Statistics& s);
Json to_json(const ResponseData& r);
Json to_json(const AppOpenerResult& r);
Json to_json(const AttributeChangeDetail& c);
Json to_json(const ModifiedElement& m);
Json to_json(const TraversalDiff& d);
Json to_json(const ActionDiffResult& r);
Json to_json(const ActionResult& r);

// Reading back; the error names the first key that is missing or of the wrong type.
std::expected<ElementData, std::string> element_data_from_json(const Json& j);
std::expected<ResponseData, std::string> response_data_from_json(const Json& j);
std::expected<TraversalDiff, std::string> traversal_diff_from_json(const Json& j);
std::expected<ActionResult, std::string> action_result_from_json(const Json& j);

}  // namespace ulmio::axolin

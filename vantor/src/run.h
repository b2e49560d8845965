#pragma once
// The command line: verb table, dispatch and the one report of a run.
#include <span>
#include <string>

#include "ax/platform.h"
#include "records.h"

namespace ulmio::vantor {

inline constexpr std::string_view general_usage =
    "usage: vantor <open|traverse|click|axpress|setvalue|type|press|scroll> ...";

// Runs the verb named by args[0] with the rest as operands (args exclude the program path).
Exit dispatch(std::span<const std::string> args, ax::Platform& platform);
// dispatch, then emit; returns the exit status.
int run(std::span<const std::string> args, ax::Platform& platform, Output& out);

}  // namespace ulmio::vantor

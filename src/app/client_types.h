#pragma once
// The argument types of the command table that belong to a client: the browser commands'
// snapshot options and batch steps, read by the browser module's own readers.
#include "app/args.h"

namespace ulmio::app {

// A browser::SnapshotOpts.
extern const ClientType kSnapshotOpts;
// A std::vector<browser::BatchStep>.
extern const ClientType kBatchSteps;

}  // namespace ulmio::app

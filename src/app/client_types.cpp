/*
 * Wraps the browser module's typed readers so that their results travel as std::any, which must be
 * cast back to exactly the type the reader produced.
 */
#include "app/client_types.h"

#include "browser/types.h"

namespace ulmio::app {
namespace {

template <class T>
std::expected<std::any, std::string> as_any(std::expected<T, std::string> read) {
  if (!read) return std::unexpected(std::move(read.error()));
  return std::any(std::move(*read));
}

}  // namespace

const ClientType kSnapshotOpts{
    "SnapshotOpts",
    [](const shell::Json& v) { return as_any(browser::read_snapshot_opts(v)); },
    browser::is_snapshot_field,
};

// Without an is_field, read_argument skips the repeated-field check for this type.
const ClientType kBatchSteps{
    "[BatchStep]",
    [](const shell::Json& v) { return as_any(browser::read_batch_steps(v)); },
};

}  // namespace ulmio::app

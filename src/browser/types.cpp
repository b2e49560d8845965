#include "browser/types.h"

namespace ulmio::browser {

std::expected<SnapshotOpts, std::string> read_snapshot_opts(const shell::Json& value) {
  if (!value.is_object()) return std::unexpected("invalid type: expected struct SnapshotOpts");
  return SnapshotOpts{};
}

std::expected<std::vector<BatchStep>, std::string> read_batch_steps(const shell::Json& value) {
  if (!value.is_array()) return std::unexpected("invalid type: expected a sequence");
  return std::vector<BatchStep>{};
}

}  // namespace ulmio::browser

#pragma once
// Argument types of the browser commands and their readers. A reader returns the JSON
// reader's reason text on failure; the dispatcher wraps it into the shell's argument error.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/json.h"

namespace ulmio::browser {

struct SnapshotOpts {
  std::optional<bool> interactive;
  std::optional<bool> urls;
  std::optional<bool> compact;
  std::optional<std::uint32_t> depth;
  std::optional<std::string> selector;
  std::optional<std::uint32_t> page;
};

// One step of a batch, tagged by "verb". `fields` holds the kind's fields as read and
// type-checked by read_batch_steps (an optional field left out when absent or null).
struct BatchStep {
  std::string verb;
  shell::Json fields = shell::Json::object();

  // The step's checked argument list for brixel (its verb word first), or the error text.
  std::expected<std::vector<std::string>, std::string> into_argv() const;
};

// Whether `key` names one of the snapshot options ("interactive", "depth", …).
bool is_snapshot_field(std::string_view key);

std::expected<SnapshotOpts, std::string> read_snapshot_opts(const shell::Json& value);
std::expected<std::vector<BatchStep>, std::string> read_batch_steps(const shell::Json& value);

}  // namespace ulmio::browser

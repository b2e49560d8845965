#pragma once
// The helper's reports: one per run, written by `emit` as one line of compact JSON.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "accessibility_traversal.h"
#include "base/utf8.h"

namespace ulmio::vantor {

struct OpenOut {
  std::int32_t pid = 0;
  std::string app_name;
  std::int64_t windows = 0;
};

struct TraverseOut {
  std::string app_name;
  std::int64_t count = 0;
  bool truncated = false;
  std::vector<axolin::ElementData> elements;
};

struct FocusedInfo {
  std::optional<std::string> role;
  std::optional<std::string> value;
};

struct ActionOut {
  std::optional<FocusedInfo> focused;
  std::optional<std::string> warning;
};

struct ErrorOut {
  std::string error;
};

using Report = std::variant<OpenOut, TraverseOut, ActionOut, ErrorOut>;

// The record's JSON text without the line feed; nullopt when it cannot be encoded.
std::optional<std::string> encode(const Report& report);

inline constexpr std::string_view encode_failure_literal =
    R"({"success":false,"error":"encode failure"})";

// Where the report goes (standard output in the real program).
class Output {
 public:
  virtual ~Output() = default;
  virtual void write(std::string_view bytes) = 0;
};

class StdoutOutput final : public Output {
 public:
  void write(std::string_view bytes) override;
};

// Writes the report and its line feed as one write and answers true, or writes the
// encode-failure literal and answers false.
bool emit(Output& out, const Report& report);

// A finished run: its report and exit status.
struct Exit {
  Report report;
  int status = 0;
};

// The message may echo operands (a key name, a coordinate as given); they are shown escaped as
// in every error text of the system, so none can start a line of its own.
inline Exit fail(const std::string& message, int status) {
  return Exit{ErrorOut{base::utf8::escaped(message)}, status};
}

}  // namespace ulmio::vantor

#include "wire.h"

#include <glib.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "base/json_text.h"

namespace brixel_front {
namespace {

void append_base64(std::string& out, std::string_view bytes) {
  const std::unique_ptr<gchar, decltype(&g_free)> text(
      g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size()), &g_free);
  out.push_back('"');
  out.append(text.get());
  out.push_back('"');
}

}  // namespace

std::string encode_request(const ForwardedRun& run) {
  // Every string is base64 text, so nothing needs JSON escaping and any bytes go through.
  std::string out = R"({"front":1,"argv":[)";
  for (std::size_t i = 0; i < run.args.size(); ++i) {
    if (i) out.push_back(',');
    append_base64(out, run.args[i]);
  }
  out.append(R"(],"cwd":)");
  append_base64(out, run.cwd);
  out.append(R"(,"env":{)");
  for (std::size_t i = 0; i < run.env.size(); ++i) {
    if (i) out.push_back(',');
    // Names come from kForwardedEnv: plain ASCII.
    out.append("\"" + run.env[i].first + "\":");
    append_base64(out, run.env[i].second);
  }
  out.append(R"(},"stdin":)");
  if (run.stdin_bytes)
    append_base64(out, *run.stdin_bytes);
  else
    out.append("null");
  out.append("}\n");
  return out;
}

namespace {

// A process exits with 0 to 255. Any other number (4294967296 would read as 0, -256 too, 0.5
// as 0) is a daemon gone wrong: the run failed, it never succeeded.
int exit_status_of(const nlohmann::json& value) {
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    return v <= 255 ? static_cast<int>(v) : 1;
  }
  if (value.is_number_integer()) {
    const auto v = value.get<std::int64_t>();
    return v >= 0 && v <= 255 ? static_cast<int>(v) : 1;
  }
  return 1;
}

}  // namespace

ReplyState ReplyReader::feed(std::string_view bytes) {
  buffer_.append(bytes);
  if (!body_size_) {
    // Keep-alive newlines come before the header.
    const auto start = buffer_.find_first_not_of('\n');
    if (start == std::string::npos) {
      buffer_.clear();
      return Incomplete{};
    }
    buffer_.erase(0, start);
    const auto end = buffer_.find('\n');
    if (end == std::string::npos) return Incomplete{};
    const auto header = nlohmann::json::parse(buffer_.substr(0, end), nullptr, false);
    buffer_.erase(0, end + 1);
    if (!header.is_object()) return Elsewhere{};
    const auto exit_code = header.find("exit");
    const auto size = header.find("bytes");
    if (exit_code == header.end() || size == header.end() || !exit_code->is_number() ||
        !size->is_number_unsigned())
      return Elsewhere{};
    exit_code_ = exit_status_of(*exit_code);
    body_size_ = size->get<std::uint64_t>();
  }
  if (buffer_.size() < *body_size_) return Incomplete{};
  buffer_.resize(*body_size_);
  return Finished{exit_code_, std::move(buffer_)};
}

std::string failure_output(std::string_view error, const CommandLine& line) {
  nlohmann::ordered_json report = {{"success", false}, {"error", error}};
  // A report over the cap is marked truncated; an error report has nothing that could be cut.
  if (line.max_output && base::json::write(report).size() > *line.max_output)
    report["truncated"] = true;
  std::string out;
  if (!line.json) out.append("error: ").append(error).append("\n");
  return out.append(base::json::write(report)).append("\n");
}

}  // namespace brixel_front

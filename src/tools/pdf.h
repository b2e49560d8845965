#pragma once
// PDF reading and writing behind read_pdf and write_pdf, without the path and scope checks,
// so tests and benchmarks can call the document work alone.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace ulmio::tools {

// Font files tried in order; the first face of the first readable file is used.
const std::vector<std::string>& font_candidates(bool bold);
// The bytes of the first readable candidate, or "No suitable Unicode font found on this system".
std::expected<std::string, std::string> load_font_from(const std::vector<std::string>& candidates);
std::expected<std::string, std::string> load_system_font(bool bold);

// The laid-out content as a PDF document in memory, with subset fonts embedded.
std::expected<std::string, std::string> render_pdf(std::string_view content);
std::expected<std::string, std::string> render_pdf_with_fonts(std::string_view content,
                                                              const std::string& regular,
                                                              const std::string& bold);

// The text of a PDF document held in memory (page limits and budget applied).
std::expected<std::string, std::string> extract_pdf_text(std::string_view pdf_bytes);

// Replaces (or creates) `path` with `bytes` through a temporary file beside it, so that a
// failure never leaves a half-written file in its place and a symbolic link is never followed.
std::expected<void, std::string> replace_file(const std::string& path, std::string_view bytes);

}  // namespace ulmio::tools

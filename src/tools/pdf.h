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

// The text of a PDF document held in memory (page limits and budget applied). Runs poppler in
// this process without bounds: the application reads documents through read_pdf_bounded.
std::expected<std::string, std::string> extract_pdf_text(std::string_view pdf_bytes);

// The bounds of one document read: CPU time and address space of the reader process, and the
// wall-clock time the application waits for it.
inline constexpr unsigned kPdfReaderCpuSeconds = 5;
inline constexpr unsigned long kPdfReaderMemoryBytes = 512ul << 20;
inline constexpr unsigned kPdfReaderWaitSeconds = 15;
inline constexpr int kPdfReaderOutOfMemory = 3;  // the reader's status when memory ran out

// extract_pdf_text in the reader program `reader` (ulmio-pdf-reader beside the application),
// within the bounds above. A document that passes them gets "Failed to read PDF: …" naming the
// bound; the answer for every other document is extract_pdf_text's.
std::expected<std::string, std::string> read_pdf_bounded(const std::string& reader,
                                                         std::string_view pdf_bytes);

// Replaces (or creates) the entry `name` of the folder `dir_fd` with `bytes` through a temporary
// file beside it, so that a failure never leaves a half-written file in its place and a symbolic
// link is never followed. A replaced file keeps its mode.
std::expected<void, std::string> replace_file(int dir_fd, const std::string& name,
                                              std::string_view bytes);

}  // namespace ulmio::tools

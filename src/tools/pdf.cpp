// read_pdf and write_pdf: text out of a PDF through poppler, a PDF out of text through cairo
// with FreeType faces (cairo embeds subsets of the fonts it draws with).
#include "tools/pdf.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>

#include "base/cairo_ptr.h"
#include "base/unique_fd.h"
#include "desktop/process.h"
#include "shell/file_access_scope.h"
#include "shell/private_file.h"
#include "tools/commands.h"
#include "tools/path_policy.h"
#include "tools/pdf_layout.h"
#include "tools/pdf_text.h"

namespace ulmio::tools {

namespace {

constexpr std::uint64_t kMaxPdfBytes = 67'108'864;
constexpr std::size_t kMaxContentBytes = 1'000'000;

using cairo::ContextPtr;
using cairo::FontFacePtr;
using cairo::SurfacePtr;

// One FreeType library for the process. cairo may keep a font face (and so its FT_Face) in its
// caches after we let go of it, so the library is never torn down; the mutex serialises face
// creation and release, which FreeType does not allow concurrently on one library.
struct FreeType {
  FT_Library library = nullptr;
  std::mutex mutex;
  FreeType() {
    if (FT_Init_FreeType(&library) != 0) library = nullptr;
  }
};
FreeType& freetype() {
  static FreeType instance;
  return instance;
}

// The font bytes and the FreeType face over them, owned by the cairo font face made from them.
struct FaceHolder {
  std::string bytes;
  FT_Face face = nullptr;
  ~FaceHolder() {
    if (face) {
      std::lock_guard lock(freetype().mutex);
      FT_Done_Face(face);
    }
  }
};
const cairo_user_data_key_t kFaceHolderKey{};

FontFacePtr make_font_face(std::string bytes) {
  auto& ft = freetype();
  if (!ft.library) return nullptr;
  auto holder = std::make_unique<FaceHolder>();
  holder->bytes = std::move(bytes);
  {
    std::lock_guard lock(ft.mutex);
    if (FT_New_Memory_Face(ft.library, reinterpret_cast<const FT_Byte*>(holder->bytes.data()),
                           static_cast<FT_Long>(holder->bytes.size()), 0, &holder->face) != 0) {
      holder->face = nullptr;
      return nullptr;
    }
  }
  FontFacePtr face(cairo_ft_font_face_create_for_ft_face(holder->face, 0));
  if (cairo_font_face_status(face.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  const auto status = cairo_font_face_set_user_data(
      face.get(), &kFaceHolderKey, holder.get(),
      [](void* p) { std::unique_ptr<FaceHolder> owned(static_cast<FaceHolder*>(p)); });
  if (status != CAIRO_STATUS_SUCCESS) return nullptr;
  static_cast<void>(holder.release());  // now owned by the cairo font face
  return face;
}

cairo_status_t append_to_string(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// --- reading ---------------------------------------------------------------------------------

void silence_poppler() {
  static std::once_flag once;
  std::call_once(
      once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

std::string to_utf8(const poppler::ustring& text) {
  const auto bytes = text.to_utf8();
  return std::string(bytes.begin(), bytes.end());
}

std::expected<std::string, std::string> render_page(const poppler::document& doc, int index) {
  try {
    std::unique_ptr<poppler::page> page(doc.create_page(index));
    if (!page) return std::unexpected(std::string("the page could not be loaded"));
    std::vector<pdf_text::TextBox> boxes;
    // The word boxes without font details: asking for fonts costs half as much again, and a
    // box's height follows its font size closely enough to tell headings from body text.
    for (const auto& box : page->text_list()) {
      const auto rect = box.bbox();
      boxes.push_back(pdf_text::TextBox{to_utf8(box.text()), rect.x(), rect.y(), rect.width(),
                                        rect.height(), rect.height(), box.has_space_after()});
    }
    return pdf_text::page_markdown(boxes);
  } catch (const std::exception& ex) {
    return std::unexpected(std::string(ex.what()));
  } catch (...) {
    return std::unexpected(std::string("unknown error"));
  }
}

std::string read_umask_mode() {
  // 0666 less the process umask, read without changing it (umask() would race other threads).
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) return line.substr(6);
  }
  return "0022";
}

mode_t new_file_mode() {
  const std::string text = read_umask_mode();
  char* end = nullptr;
  const long mask = std::strtol(text.c_str(), &end, 8);
  return static_cast<mode_t>(0666 & ~(end == text.c_str() ? 022 : mask));
}

}  // namespace

const std::vector<std::string>& font_candidates(bool bold) {
  static const std::vector<std::string> regular = {
      "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
      "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
      "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
      "/usr/share/fonts/truetype/freefont/FreeSans.ttf",
      "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
  };
  static const std::vector<std::string> bold_list = {
      "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
      "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf",
      "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf",
      "/usr/share/fonts/truetype/freefont/FreeSansBold.ttf",
      "/usr/share/fonts/truetype/noto/NotoSans-Bold.ttf",
  };
  return bold ? bold_list : regular;
}

std::expected<std::string, std::string> load_font_from(const std::vector<std::string>& candidates) {
  for (const auto& path : candidates) {
    std::ifstream in(path, std::ios::binary);
    if (!in) continue;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) continue;
    return bytes;
  }
  return std::unexpected(std::string("No suitable Unicode font found on this system"));
}

std::expected<std::string, std::string> load_system_font(bool bold) {
  return load_font_from(font_candidates(bold));
}

std::expected<std::string, std::string> render_pdf(std::string_view content) {
  auto regular = load_system_font(false);
  if (!regular) return std::unexpected("Failed to load font: " + regular.error());
  auto bold = load_system_font(true);
  return render_pdf_with_fonts(content, *regular, bold ? *bold : std::string());
}

std::expected<std::string, std::string> render_pdf_with_fonts(std::string_view content,
                                                              const std::string& regular_bytes,
                                                              const std::string& bold_bytes) {
  FontFacePtr regular = make_font_face(regular_bytes);
  if (!regular) return std::unexpected(std::string("Failed to parse regular font"));
  FontFacePtr bold = bold_bytes.empty() ? nullptr : make_font_face(bold_bytes);
  cairo_font_face_t* bold_face = bold ? bold.get() : regular.get();

  std::string out;
  SurfacePtr surface(cairo_pdf_surface_create_for_stream(
      append_to_string, &out, pdf_layout::kPageWidth, pdf_layout::kPageHeight));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    return std::unexpected(std::string("Invalid page dimensions"));
  }
  ContextPtr cr(cairo_create(surface.get()));
  cairo_set_source_rgb(cr.get(), 0, 0, 0);

  const auto pages = pdf_layout::layout(content);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (i > 0) cairo_show_page(cr.get());
    for (const auto& line : pages[i]) {
      if (line.text.empty()) continue;
      cairo_set_font_face(cr.get(), line.bold ? bold_face : regular.get());
      cairo_set_font_size(cr.get(), line.size);
      cairo_move_to(cr.get(), line.x, line.baseline);
      cairo_show_text(cr.get(), line.text.c_str());
    }
  }
  const cairo_status_t drawn = cairo_status(cr.get());
  cr.reset();
  cairo_surface_finish(surface.get());
  const cairo_status_t finished = cairo_surface_status(surface.get());
  if (drawn != CAIRO_STATUS_SUCCESS || finished != CAIRO_STATUS_SUCCESS) {
    return std::unexpected(
        std::string("Failed to generate PDF: ") +
        cairo_status_to_string(drawn != CAIRO_STATUS_SUCCESS ? drawn : finished));
  }
  return out;
}

std::expected<std::string, std::string> extract_pdf_text(std::string_view pdf_bytes) {
  silence_poppler();
  try {
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_raw_data(
        pdf_bytes.data(), static_cast<int>(pdf_bytes.size())));
    if (!doc)
      return std::unexpected(std::string("Failed to open PDF: not a readable PDF document"));
    if (doc->is_locked()) {
      return std::unexpected(std::string("Failed to open PDF: the document is password-protected"));
    }
    const int count = doc->pages();
    if (count < 0)
      return std::unexpected(std::string("Failed to get page count: invalid page tree"));
    return pdf_text::assemble(count, [&](int index) { return render_page(*doc, index); });
  } catch (const std::exception& ex) {
    return std::unexpected("Failed to open PDF: " + std::string(ex.what()));
  } catch (...) {
    return std::unexpected(std::string("Failed to open PDF: unknown error"));
  }
}

std::expected<std::string, std::string> read_pdf_bounded(const std::string& reader,
                                                         std::string_view pdf_bytes) {
  desktop::SpawnOptions options;
  options.argv = {reader};
  options.stdin_data = std::string(pdf_bytes);
  options.max_output_bytes = 1u << 20;  // the text is cut near 50,000 bytes
  auto child = desktop::ChildProcess::spawn(std::move(options));
  if (!child)
    return std::unexpected("Failed to read PDF: cannot start the reader: " + child.error());
  const auto result = (*child)->wait(std::chrono::steady_clock::now() +
                                     std::chrono::seconds(kPdfReaderWaitSeconds));
  const std::string too_long = "Failed to read PDF: the document takes more than " +
                               std::to_string(kPdfReaderCpuSeconds) + " seconds to read";
  const std::string too_big = "Failed to read PDF: the document needs more than " +
                              std::to_string(kPdfReaderMemoryBytes >> 20) + " MB of memory to read";
  switch (result.termination) {
    case desktop::Termination::exited:
      if (result.exit_code == 0) return result.stdout_text;
      if (result.exit_code == 1 && !result.stdout_text.empty()) {
        return std::unexpected(result.stdout_text);
      }
      if (result.exit_code == kPdfReaderOutOfMemory) return std::unexpected(too_big);
      return std::unexpected("Failed to read PDF: the reader failed with status " +
                             std::to_string(result.exit_code));
    case desktop::Termination::timed_out: return std::unexpected(too_long);
    case desktop::Termination::signaled:
    case desktop::Termination::killed:
      // Past the CPU limit the kernel sends SIGXCPU (then SIGKILL); poppler aborts when an
      // allocation fails under the memory limit.
      if (result.signal == SIGXCPU || result.signal == SIGKILL) return std::unexpected(too_long);
      if (result.signal == SIGABRT || result.signal == SIGSEGV) return std::unexpected(too_big);
      return std::unexpected("Failed to read PDF: the reader ended by signal " +
                             std::to_string(result.signal));
  }
  return std::unexpected(std::string("Failed to read PDF"));
}

std::expected<void, std::string> replace_file(int dir_fd, const std::string& name,
                                              std::string_view bytes) {
  // A PDF that replaces one keeps its mode; a new one gets what the umask allows.
  mode_t mode = new_file_mode();
  struct stat existing {};
  if (::fstatat(dir_fd, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(existing.st_mode)) {
    mode = existing.st_mode & 07777;
  }
  // The temporary file is created exclusively (never through a link) and renamed over `name`,
  // which replaces a link there itself and never writes through it.
  if (auto written = shell::replace_file_atomically_at(dir_fd, name, bytes, mode); !written) {
    return std::unexpected(system_error_text(written.error().error));
  }
  return {};
}

TextResult read_pdf(shell::AppHandle& app, const std::string& path) {
  if (auto err = shell::unusable_path(path)) {
    return std::unexpected("Failed to resolve PDF path: " + system_error_text(*err));
  }
  auto resolved = system_probe().resolve(path);
  if (!resolved) {
    return std::unexpected("Failed to resolve PDF path: " + system_error_text(resolved.error()));
  }
  const std::string outside = "PDF path is outside the user-granted scope";
  const auto scope = app.state<shell::FileAccessScope>();
  auto pinned = scope ? scope->pin(*resolved) : std::unexpected(EACCES);
  if (!pinned) return std::unexpected(outside);
  // Opened through the grant's folder, and what was opened is what is checked and read: a swap
  // meanwhile cannot slip a file from outside, a link or a larger file through. O_NONBLOCK keeps
  // a FIFO from holding the open.
  auto fd = pinned->open(O_RDONLY | O_NONBLOCK);
  if (!fd) {
    if (base::left_folder(fd.error())) return std::unexpected(outside);
    return std::unexpected("Failed to open PDF: " + system_error_text(fd.error()));
  }
  const std::string too_big = "PDF must be a regular file no larger than 64 MB";
  struct stat st {};
  if (::fstat(fd->get(), &st) != 0) {
    return std::unexpected("Failed to inspect PDF: " + system_error_text(errno));
  }
  if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > kMaxPdfBytes) {
    return std::unexpected(too_big);
  }
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd->get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected("Failed to open PDF: " + system_error_text(errno));
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  // poppler runs in a process of its own under CPU and memory limits: a small hostile file can
  // keep it busy for minutes or make it allocate gigabytes.
  return read_pdf_bounded((app.executable_dir() / "ulmio-pdf-reader").string(), bytes);
}

TextResult write_pdf(shell::AppHandle& app, const std::string& path, const std::string& content,
                     const std::optional<std::string>& /*format: every content has one layout*/) {
  if (content.size() > kMaxContentBytes) {
    return std::unexpected(std::string("PDF content is too large"));
  }
  auto canonical = canonicalize_path(path, true, system_probe());
  if (!canonical) return std::unexpected(canonical.error());
  const std::string outside = "PDF output path is outside the user-granted scope";
  const auto scope = app.state<shell::FileAccessScope>();
  auto pinned = scope ? scope->pin(*canonical) : std::unexpected(EACCES);
  if (!pinned) return std::unexpected(outside);
  auto document = render_pdf(content);
  if (!document) return std::unexpected(document.error());
  // The folder that receives the file is opened through the grant, and the temporary file and
  // the rename stay inside that folder.
  auto folder = pinned->open_parent();
  if (!folder) {
    if (base::left_folder(folder.error())) return std::unexpected(outside);
    return std::unexpected("Failed to write PDF: " + system_error_text(folder.error()));
  }
  if (auto written = replace_file(folder->first.get(), folder->second, *document); !written) {
    return std::unexpected("Failed to write PDF: " + written.error());
  }
  return "PDF written: " + utf8_lossy(*canonical);
}

}  // namespace ulmio::tools

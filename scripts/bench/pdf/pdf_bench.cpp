// read_pdf against pdftotext on the same 100-page file, and write_pdf against a plain cairo
// loop drawing the same lines with the same fonts.
#include <benchmark/benchmark.h>
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "fake_app.h"
#include "shell/file_access_scope.h"
#include "tools/commands.h"
#include "tools/pdf.h"
#include "tools/pdf_layout.h"

namespace fs = std::filesystem;

namespace {

// 100 pages of `lines` lines each, every line a sentence of ordinary words.
std::string document(int lines_per_page, std::size_t line_chars) {
  const std::string words =
      "The quarterly figures show steady growth across all regions and product lines while "
      "costs stayed flat. ";
  std::string out;
  for (int page = 1; page <= 100; ++page) {
    for (int line = 0; line < lines_per_page; ++line) {
      // The page number makes the pages differ; the sentence is then repeated and cut to exactly
      // line_chars, even inside a word.
      std::string text = "p" + std::to_string(page) + " ";
      while (text.size() < line_chars) text += words;
      text.resize(line_chars);
      out += text + "\n";
    }
    // Fill the page so the next one starts on a new page.
    for (int pad = lines_per_page; pad < 44; ++pad) out += ".\n";
  }
  // document(4, 88) gives, per page, 4 lines of 89 bytes and 40 of 2, which is 436, so 43,600
  // bytes in all; document(44, 92) needs no padding and gives 409,200.
  return out;
}

// Input files shared by the benchmarks, written once with write_pdf itself. The destructor removes
// the directory together with whatever the benchmarks wrote into it.
struct Setup {
  fs::path dir;
  testing_support::FakeApp app;
  std::shared_ptr<shell::FileAccessScope> scope = std::make_shared<shell::FileAccessScope>();
  std::string light, dense;  // contents
  fs::path light_pdf, dense_pdf;

  Setup() {
    // The process id keeps two runs at the same time out of each other's directory.
    dir = fs::temp_directory_path() / ("ulmio-pdf-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Resolves symbolic links, so the scope and the file paths below name the same real directory.
    // The path must exist for this, hence the order.
    dir = fs::canonical(dir);
    (void)scope->allow_directory(dir, true);
    // Comes before the write_pdf calls, which are handed the app but not the scope.
    app.manage(scope);
    light = document(4, 88);   // about 43 kB of text: every page fits the text budget
    dense = document(44, 92);  // full pages: the budget stops reading early
    light_pdf = dir / "light.pdf";
    dense_pdf = dir / "dense.pdf";
    (void)ulmio::tools::write_pdf(app, light_pdf.string(), light, std::nullopt);
    (void)ulmio::tools::write_pdf(app, dense_pdf.string(), dense, std::nullopt);
  }
  ~Setup() { fs::remove_all(dir); }
};

// Built on the first call, which each benchmark makes before its timed loop, so writing the input
// files is not measured.
Setup& setup() {
  static Setup s;
  return s;
}

void BM_read_pdf_100_pages(benchmark::State& state) {
  auto& s = setup();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto text = ulmio::tools::read_pdf(s.app, s.light_pdf.string());
    if (!text) state.SkipWithError(text.error().c_str());
    bytes = text ? text->size() : 0;
    benchmark::DoNotOptimize(text);
  }
  // Reported by the pdftotext benchmark too, so one can see whether both got about the same amount
  // of text.
  state.counters["text_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_read_pdf_100_pages)->Unit(benchmark::kMillisecond);

void BM_pdftotext_100_pages(benchmark::State& state) {
  auto& s = setup();
  const std::string command = "pdftotext -q '" + s.light_pdf.string() + "' -";
  std::size_t bytes = 0;
  for (auto _ : state) {
    // Each pass pays for a shell and a new process as well as the reading. The work happens in
    // that child, so compare wall time: the CPU time of this process leaves it out.
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    char buf[65536];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    ::pclose(pipe);
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["text_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_pdftotext_100_pages)->Unit(benchmark::kMillisecond);

// Times a read that ends early at the text budget, not one of the whole file.
void BM_read_pdf_dense_100_pages(benchmark::State& state) {
  auto& s = setup();
  for (auto _ : state)
    benchmark::DoNotOptimize(ulmio::tools::read_pdf(s.app, s.dense_pdf.string()));
}
BENCHMARK(BM_read_pdf_dense_100_pages)->Unit(benchmark::kMillisecond);

void BM_write_pdf_100_pages(benchmark::State& state) {
  auto& s = setup();
  const auto out = (s.dir / "written.pdf").string();
  for (auto _ : state) {
    auto written = ulmio::tools::write_pdf(s.app, out, s.dense, std::nullopt);
    if (!written) state.SkipWithError(written.error().c_str());
  }
  state.counters["pdf_bytes"] = static_cast<double>(fs::file_size(out));
}
BENCHMARK(BM_write_pdf_100_pages)->Unit(benchmark::kMillisecond);

// cairo hands over the PDF in pieces whose memory is only good during the call, so they are
// copied. The closure is the string passed when the surface is created.
cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// The least a writer must do: open the two fonts, draw the same lines at the same places,
// finish the document and write it out.
void BM_plain_cairo_100_pages(benchmark::State& state) {
  auto& s = setup();
  // Laid out once, outside the timed loop, so the figure leaves the layout out.
  const auto pages = ulmio::tools::pdf_layout::layout(s.dense);
  const auto out_path = s.dir / "plain.pdf";
  FT_Library ft = nullptr;
  FT_Init_FreeType(&ft);
  for (auto _ : state) {
    FT_Face regular_ft = nullptr, bold_ft = nullptr;
    FT_New_Face(ft, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &regular_ft);
    FT_New_Face(ft, "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", 0, &bold_ft);
    cairo_font_face_t* regular = cairo_ft_font_face_create_for_ft_face(regular_ft, 0);
    cairo_font_face_t* bold = cairo_ft_font_face_create_for_ft_face(bold_ft, 0);
    std::string bytes;
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(append, &bytes, 595.28, 841.89);
    cairo_t* cr = cairo_create(surface);
    for (std::size_t p = 0; p < pages.size(); ++p) {
      // Ends the previous page; the last one is closed by cairo_surface_finish.
      if (p > 0) cairo_show_page(cr);
      for (const auto& line : pages[p]) {
        cairo_set_font_face(cr, line.bold ? bold : regular);
        cairo_set_font_size(cr, line.size);
        cairo_move_to(cr, line.x, line.baseline);
        cairo_show_text(cr, line.text.c_str());
      }
    }
    cairo_destroy(cr);
    // Sends the rest of the document through append, so bytes is complete only after this.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    std::ofstream(out_path, std::ios::binary) << bytes;
    // The faces may still sit in cairo's caches; reset them before freeing the FreeType faces.
    cairo_font_face_destroy(regular);
    cairo_font_face_destroy(bold);
    cairo_debug_reset_static_data();
    FT_Done_Face(regular_ft);
    FT_Done_Face(bold_ft);
  }
  // Stands after the loop because the faces must be released before their library.
  FT_Done_FreeType(ft);
}
BENCHMARK(BM_plain_cairo_100_pages)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

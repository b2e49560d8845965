/*
 * Runs the PDF commands end to end on real files inside a granted folder. Text is written as a PDF
 * with embedded fonts and read back through a separate reader program, whose CPU and memory bounds
 * protect the application from costly documents. Scope checks come before the content is touched,
 * so the refusal cases also look at what is left on disk. The fixture creates the folder and
 * grants it before each test body. The font checks need the pdffonts program and the DejaVu fonts
 * on the machine.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "desktop/process.h"
#include "main_loop_app.h"
#include "shell/file_access_scope.h"
#include "temp_tree.h"
#include "tools/commands.h"
#include "tools/pdf.h"
#include "tools/pdf_text.h"

using namespace ulmio::tools;
namespace fs = std::filesystem;

namespace {

// Reads in binary so that PDF bytes stay unchanged. A file that cannot be opened gives an empty
// string.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Returns what the command prints on its standard output and drops its exit status. If pdffonts is
// not installed the result is empty, and the font expectations fail on that.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  ::pclose(pipe);
  return out;
}

// The reader program sits beside the application, as in the build's program folder.
ulmio::testing::FakeAppOptions pdf_app() {
  auto options = testing_support::main_loop_app();
  options.executable_dir = ULMIO_BIN_DIR;
  return options;
}

}  // namespace

class PdfCommands : public ::testing::Test {
 protected:
  testing_support::TempTree tree{"pdf"};
  testing_support::FakeApp app{pdf_app()};
  // The application and the test share this one scope object, so the grant made in SetUp is the
  // one the commands see.
  std::shared_ptr<shell::FileAccessScope> scope = std::make_shared<shell::FileAccessScope>();
  fs::path granted;

  void SetUp() override {
    app.manage(scope);
    granted = tree.dir("home/granted");
    // A fatal failure here keeps the test body from running, so a refused grant does not show up
    // as a string of misleading errors.
    ASSERT_TRUE(scope->allow_directory(granted, true));
  }
};

// The text does not come back as it went in: the ** marks are gone because they became bold type,
// and "- " became a bullet sign. Headings return because their level is recovered from the font
// size.
TEST_F(PdfCommands, WrittenDocumentReadsBackWithHeadingsAndEmbeddedSubsetFonts) {
  const auto out = granted / "report.pdf";
  const std::string content =
      "# Quarterly report\n\nRevenue grew **strongly** this quarter.\n\n## Details\n\n"
      "- caf\xC3\xA9 and cr\xC3\xA8me\n- second item";
  auto written = write_pdf(app, out.string(), content, std::nullopt);
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(*written, "PDF written: " + out.string());

  auto text = read_pdf(app, out.string());
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text,
            "# Quarterly report\n\nRevenue grew strongly this quarter.\n\n## Details\n\n"
            "\xE2\x80\xA2 caf\xC3\xA9 and cr\xC3\xA8me\n\xE2\x80\xA2 second item");

  const auto fonts = run("pdffonts '" + out.string() + "'");
  EXPECT_NE(fonts.find("DejaVuSans-Bold"), std::string::npos) << fonts;
  // The blank after the name matters: without it the search would also match the row of
  // DejaVuSans-Bold.
  EXPECT_NE(fonts.find("DejaVuSans "), std::string::npos) << fonts;
  // Every font row says embedded and subset ("yes yes").
  std::size_t rows = 0, pos = 0;
  // A subset font's name has a tag and a plus sign in front, so "+DejaVuSans" finds both the
  // regular and the bold row. Going on from the end of the line counts each row once.
  while ((pos = fonts.find("+DejaVuSans", pos)) != std::string::npos) {
    const auto eol = fonts.find('\n', pos);
    EXPECT_NE(fonts.substr(pos, eol - pos).find("yes yes"), std::string::npos) << fonts;
    ++rows;
    pos = eol;
  }
  EXPECT_EQ(rows, 2u) << fonts;

  // The format changes nothing.
  const auto other = granted / "other.pdf";
  ASSERT_TRUE(write_pdf(app, other.string(), content, "markdown"));
  EXPECT_EQ(read_pdf(app, other.string()), text);
}

// With 44 lines filling a page, the content makes 150 pages. The first 100 hold about 35,000
// characters, below the 50,000 of the text budget, so it is the page limit that stops the reading.
TEST_F(PdfCommands, LongDocumentStopsAtTheSafetyLimit) {
  std::string content;
  for (int page = 1; page <= 150; ++page) {
    for (int line = 0; line < 44; ++line) content += "page " + std::to_string(page) + "\n";
  }
  const auto out = granted / "long.pdf";
  ASSERT_TRUE(write_pdf(app, out.string(), content, std::nullopt));
  auto text = read_pdf(app, out.string());
  ASSERT_TRUE(text) << text.error();
  EXPECT_TRUE(text->ends_with("page 100\n\n---\n\n" + std::string(pdf_text::kStopMarker)))
      << text->substr(text->size() - 200);
  EXPECT_EQ(text->find("page 101"), std::string::npos);
}

TEST_F(PdfCommands, BrokenPageBecomesItsOwnPiece) {
  const auto copy = granted / "broken.pdf";
  // The fixture lies outside the granted folder, where reading would be refused, so a copy is
  // read.
  fs::copy_file(fs::path(ULMIO_TEST_SOURCE_DIR) / "fixtures/broken_page.pdf", copy);
  auto text = read_pdf(app, copy.string());
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text,
            "first page\n\n---\n\nthird page\n\n---\n\n"
            "[Page 3 extraction failed: the page could not be loaded]");
}

TEST_F(PdfCommands, ReadRefusals) {
  const auto outside = tree.file("outside/doc.pdf", "%PDF-1.4");
  // The link's own location is granted but its target is not. The scope is checked on the resolved
  // path, so the link gives no way out of the folder.
  tree.link("home/granted/link.pdf", outside);
  const auto folder = tree.dir("home/granted/folder.pdf");
  // This file passes the path, kind and size checks and fails only when the reader tries to open
  // it.
  const auto junk = tree.file("home/granted/junk.pdf", "not a pdf at all");
  const auto big = granted / "big.pdf";
  {
    std::ofstream f(big, std::ios::binary);
    f.seekp(67'108'864);
    f.put('x');  // one byte over 64 MiB, sparse
  }
  struct Case {
    fs::path path;
    std::string error;
  };
  const Case cases[] = {
      {granted / "missing.pdf", "Failed to resolve PDF path: No such file or directory"},
      {outside, "PDF path is outside the user-granted scope"},
      {granted / "link.pdf", "PDF path is outside the user-granted scope"},
      {folder, "PDF must be a regular file no larger than 64 MB"},
      {big, "PDF must be a regular file no larger than 64 MB"},
      {junk, "Failed to open PDF: not a readable PDF document"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_pdf(app, c.path.string()), std::unexpected(c.error)) << c.path;
  }
}

TEST_F(PdfCommands, WriteRefusalsLeaveNoFileBehind) {
  const auto outside = tree.dir("outside");
  const auto target = tree.file("outside/target.pdf", "keep me");
  // If the writer followed this link, it would overwrite a file outside the grant; the target's
  // content is compared at the end for that reason.
  tree.link("home/granted/link.pdf", target);
  const std::string big(1'000'001, 'a');
  struct Case {
    fs::path path;
    std::string content;
    std::string error;
  };
  const Case cases[] = {
      {granted / "big.pdf", big, "PDF content is too large"},
      {"relative.pdf", "x", "Absolute path required"},
      {granted / "link.pdf", "x", "Output path may not be a symbolic link"},
      {granted / "missing/dir/x.pdf", "x",
       "Failed to resolve output directory: No such file or directory"},
      {outside / "new.pdf", "x", "PDF output path is outside the user-granted scope"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(write_pdf(app, c.path.string(), c.content, std::nullopt), std::unexpected(c.error))
        << c.path;
  }
  EXPECT_EQ(slurp(target), "keep me");
  EXPECT_FALSE(fs::exists(granted / "big.pdf"));
  EXPECT_FALSE(fs::exists(outside / "new.pdf"));
}

// A file put in place of another has its own mode unless the old one is carried over, so the mode
// is set to 0640 first and read again after the write.
TEST_F(PdfCommands, ReplacingAFileKeepsItsModeAndLeavesNoTemporaryFile) {
  const auto out = granted / "existing.pdf";
  tree.file("home/granted/existing.pdf", "old");
  ::chmod(out.c_str(), 0640);
  ASSERT_TRUE(write_pdf(app, out.string(), "hello", std::nullopt));
  EXPECT_TRUE(slurp(out).starts_with("%PDF-"));
  struct stat st {};
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  // The mask drops the file type bits, which st_mode holds together with the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // A folder in the way: the write fails and nothing else appears.
  tree.dir("home/granted/taken.pdf");
  auto failed = write_pdf(app, (granted / "taken.pdf").string(), "x", std::nullopt);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("Failed to write PDF: ")) << failed.error();
  int entries = 0;
  // The iterator lists hidden names too, so a temporary file left by either the successful or the
  // failed write would raise the count.
  for (const auto& e : fs::directory_iterator(granted)) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 2);  // existing.pdf and taken.pdf only
}

TEST(PdfFonts, CandidateListFallsThroughToTheFirstReadableFile) {
  const std::string dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  auto bytes = load_font_from({"/nonexistent/a.ttf", dejavu});
  ASSERT_TRUE(bytes);
  // The size check rules out an empty or cut file being taken for the font.
  EXPECT_GT(bytes->size(), 100'000u);
  EXPECT_EQ(load_font_from({"/nonexistent/a.ttf"}),
            std::unexpected(std::string("No suitable Unicode font found on this system")));
  // An unreadable regular font fails generation; a broken bold one falls back to regular.
  EXPECT_EQ(render_pdf_with_fonts("x", "not a font", ""),
            std::unexpected(std::string("Failed to parse regular font")));
  // The regular font is valid here, so text marked as bold can still be drawn with it.
  EXPECT_TRUE(render_pdf_with_fonts("**bold**", *bytes, "not a font"));
}

// Two small files that keep poppler busy: an object numbered 31,000,000 without a
// cross-reference table (it allocates gigabytes), and one page of 40,000 one-letter words
// each at its own position (minutes in the text listing). The reader process ends at its CPU
// or memory limit and the command answers a clear error; a good file read the same way gives
// the same text as in this process.
TEST_F(PdfCommands, HostileDocumentsEndAtTheReadersBounds) {
  const fs::path fixtures = fs::path(ULMIO_TEST_SOURCE_DIR) / "fixtures" / "hostile";
  const std::string too_long = "Failed to read PDF: the document takes more than 5 seconds to read";
  const std::string too_big =
      "Failed to read PDF: the document needs more than 512 MB of memory to read";
  // Which bound is reached first can differ between machines, so either error is accepted for both
  // files.
  for (const char* name : {"huge-object-number.pdf", "many-positioned-words.pdf"}) {
    const auto copy = granted / name;
    fs::copy_file(fixtures / name, copy);
    auto read = read_pdf(app, copy.string());
    // The message is built only when the assertion fails, that is when a value is present, so
    // reading the size is valid there.
    ASSERT_FALSE(read) << name << " read as " << read->size() << " bytes";
    EXPECT_TRUE(read.error() == too_long || read.error() == too_big)
        << name << ": " << read.error();
  }

  const auto good = granted / "good.pdf";
  ASSERT_TRUE(write_pdf(app, good.string(), "# Title\n\nSome text.", std::nullopt));
  auto bounded = read_pdf(app, good.string());
  ASSERT_TRUE(bounded) << bounded.error();
  // The right side extracts the text in this process, without the reader program, so passing it
  // between processes must neither change nor lose a byte.
  EXPECT_EQ(*bounded, extract_pdf_text(slurp(good)).value());
  const auto junk = tree.file("home/granted/junk2.pdf", "not a pdf at all");
  EXPECT_EQ(read_pdf(app, junk.string()),
            std::unexpected(std::string("Failed to open PDF: not a readable PDF document")));
}

// The document that exhausts the memory limit ends the reader at its first failed allocation,
// with the reader's own status, whatever the C library would have made of poppler's recovery
// (a double free); it leaves no core file behind.
TEST_F(PdfCommands, ExhaustedMemoryEndsTheReaderWithItsOwnStatus) {
  const fs::path fixtures = fs::path(ULMIO_TEST_SOURCE_DIR) / "fixtures" / "hostile";
  const auto work = tree.dir("reader-cwd");
  desktop::SpawnOptions options;
  options.argv = {(fs::path(ULMIO_BIN_DIR) / "ulmio-pdf-reader").string()};
  options.stdin_data = slurp(fixtures / "huge-object-number.pdf");
  // The folder starts empty, so anything the reader drops in its working folder, such as a core
  // file, shows in the last check.
  options.working_dir = work.string();
  auto child = desktop::ChildProcess::spawn(std::move(options));
  ASSERT_TRUE(child) << child.error();
  // The deadline is a point in time, not a duration, and lies two minutes ahead, well beyond the
  // reader's own bound of 5 seconds.
  const auto result = (*child)->wait(std::chrono::steady_clock::now() + std::chrono::minutes(2));
  // An abort would end the process by a signal; a normal exit shows that the reader chose its own
  // status.
  EXPECT_EQ(result.termination, desktop::Termination::exited) << "signal " << result.signal;
  EXPECT_EQ(result.exit_code, kPdfReaderOutOfMemory) << result.stderr_text;
  // No partial text may come out, since a caller could take it for a complete result.
  EXPECT_EQ(result.stdout_text, "");
  EXPECT_TRUE(fs::is_empty(work));
}

// Without its reader program the command fails clearly instead of reading in this process.
TEST_F(PdfCommands, AMissingReaderIsAClearError) {
  const auto good = granted / "good.pdf";
  ASSERT_TRUE(write_pdf(app, good.string(), "text", std::nullopt));
  auto read = read_pdf_bounded("/nonexistent/ulmio-pdf-reader", slurp(good));
  ASSERT_FALSE(read);
  EXPECT_TRUE(read.error().starts_with("Failed to read PDF: ")) << read.error();
}

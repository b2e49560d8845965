// The PDF reader as the application runs it: in its bounded reader process. Every document
// gets an answer (the wait is bounded), and a text answer stays near the 50,000-byte budget.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "invariants.h"
#include "tools/pdf.h"

#ifndef ULMIO_FUZZ_PDF_READER
#error "the fuzz build names the reader program"
#endif

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Under ASan the reader cannot limit its address space (the shadow memory needs terabytes of
  // it); the sanitizer's own RSS limit stands in, and a leak is no failure of the bound.
  ::setenv("ASAN_OPTIONS", "hard_rss_limit_mb=512:detect_leaks=0", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto text = ulmio::tools::read_pdf_bounded(ULMIO_FUZZ_PDF_READER, bytes);
  if (text) {
    fuzz::check(text->size() <= 50000 + 4096, "text past the budget");
  } else {
    fuzz::check(!text.error().empty(), "empty error");
  }
  return 0;
}

// ulmio-pdf-reader: reads the text of one PDF document from standard input, under limits on
// CPU time and memory that it sets on itself before it looks at the document. ulmio-app runs
// it for every document it reads, so a file made to keep poppler busy, or to make it allocate
// without end, ends this process instead of freezing or exhausting the application.
//
// Standard output carries the text (status 0) or the error text (status 1). The limits end the
// process by a signal (CPU time) or by a failed allocation (status 3).
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "tools/pdf.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ULMIO_UNDER_ASAN 1
#endif
#endif

namespace {

void limit(int resource, rlim_t value) {
  const rlimit r{value, value};
  ::setrlimit(resource, &r);
}

void write_all(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

int main() {
  using namespace ulmio::tools;
  limit(RLIMIT_CPU, kPdfReaderCpuSeconds);
#if !defined(__SANITIZE_ADDRESS__) && !defined(ULMIO_UNDER_ASAN)
  // (Built with AddressSanitizer, as the fuzz build does, the shadow memory needs terabytes of
  // address space; the sanitizer's RSS limit stands in there.)
  limit(RLIMIT_AS, kPdfReaderMemoryBytes);
#endif
  limit(RLIMIT_CORE, 0);
  std::set_new_handler([] { std::_Exit(kPdfReaderOutOfMemory); });

  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return 1;
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  auto text = extract_pdf_text(bytes);
  if (!text) {
    write_all(text.error());
    return 1;
  }
  write_all(*text);
  return 0;
}

// ulmio-pdf-reader: reads the text of one PDF document from standard input, under limits on
// CPU time and memory that it sets on itself before it looks at the document. ulmio-app runs
// it for every document it reads, so a file made to keep poppler busy, or to make it allocate
// without end, ends this process instead of freezing or exhausting the application.
//
// Standard output carries the text (status 0) or the error text (status 1). The limits end the
// process by a signal (CPU time) or by a failed allocation (status 3, at the first allocation
// that fails, whoever asked). Nothing it ends with leaves a core file or a crash report.
#include <sys/prctl.h>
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

#if !defined(__SANITIZE_ADDRESS__) && !defined(ULMIO_UNDER_ASAN)
// Workaround for poppler's recovery from a failed allocation: it prints "Out of memory",
// carries on and frees a table twice (XRef::reserve, then XRef::~XRef), so the process would end
// however the C library reacts to that (an abort, a fault, or worse, text read from a broken
// heap). Every allocation of the process, poppler's included, passes here, and the first one
// that fails ends the process with the reader's out-of-memory status before anyone can recover
// wrongly. Can go when poppler stops using memory after such a failure. (Under AddressSanitizer
// the sanitizer owns these functions and reports the failure itself.)
extern "C" {
// The C library's own allocator entry points, under the names it gives them.
// NOLINTBEGIN(bugprone-reserved-identifier)
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
// NOLINTEND(bugprone-reserved-identifier)

namespace {
[[noreturn]] void out_of_memory() { ::_exit(ulmio::tools::kPdfReaderOutOfMemory); }
void* checked(void* p, bool asked) {
  if (p == nullptr && asked) out_of_memory();
  return p;
}
}  // namespace

void* malloc(std::size_t n) { return checked(__libc_malloc(n), true); }
void* calloc(std::size_t count, std::size_t n) {
  return checked(__libc_calloc(count, n), count != 0 && n != 0);
}
void* realloc(void* p, std::size_t n) { return checked(__libc_realloc(p, n), n != 0); }
void* memalign(std::size_t alignment, std::size_t n) {
  return checked(__libc_memalign(alignment, n), true);
}
void* aligned_alloc(std::size_t alignment, std::size_t n) {
  return checked(__libc_memalign(alignment, n), true);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t n) {
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  *out = checked(__libc_memalign(alignment, n), true);
  return 0;
}
}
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
  // No core file, and no crash report either: a core pattern that pipes to a crash reporter
  // ignores the size limit, but never dumps a process that is not dumpable.
  limit(RLIMIT_CORE, 0);
  ::prctl(PR_SET_DUMPABLE, 0);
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

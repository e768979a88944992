// What the tool does when an exception reaches no handler: says so on standard
// error, with the exception's own text where it has one, and aborts. This
// stands in for the C++ library's handler of the same name (declared in
// <exception>), which also names the exception's type and so links the whole
// demangler of type names, 46 KB: the largest part of the static binary that
// is the tool's and not the C library's, for a line that a working run never
// prints.
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <string_view>

namespace {

void put(std::string_view text) {
  static_cast<void>(::write(STDERR_FILENO, text.data(), text.size()));
}

}  // namespace

// The library's name, so that its default handler is this one.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
void __gnu_cxx::__verbose_terminate_handler() {
  put("mzprobe: ended by an exception that nothing caught");
  if (const std::exception_ptr thrown = std::current_exception()) {
    try {
      std::rethrow_exception(thrown);
    } catch (const std::exception& error) {
      put(": ");
      put(error.what());
    } catch (...) {
      put(" of no standard type");
    }
  }
  put("\n");
  std::abort();
}

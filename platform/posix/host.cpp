// The POSIX host's making, its keyboard, its console output and the end of
// the program.
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include "platform/native_host.h"
#include "platform/posix/posix_host.h"
#include "platform/terminal/shown_text.h"

namespace platform::posix {
namespace {

bool is_closed(int fd) { return ::fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

// Puts the null device on each of descriptors 0 to 2 that is closed. Until
// then the next open would take the lowest closed one, and an examined file
// on descriptor 1 would receive the console lines. One poll looks at all
// three (a closed one shows POLLNVAL); a descriptor it marks is looked at
// again on its own, since some systems mark devices they cannot poll.
void fill_closed_standard_descriptors() {
  pollfd standard[] = {{STDIN_FILENO, 0, 0}, {STDOUT_FILENO, 0, 0}, {STDERR_FILENO, 0, 0}};
  const bool polled = ::poll(standard, std::size(standard), 0) >= 0;
  for (const pollfd& descriptor : standard) {
    if ((!polled || (descriptor.revents & POLLNVAL) != 0) && is_closed(descriptor.fd)) {
      // The ones below it are open by now, so the open takes this one
      // itself and keeps it for the rest of the run.
      static_cast<void>(::open("/dev/null", O_RDWR | O_NOCTTY));
    }
  }
}

// The name of the locale the character type is taken from: LC_ALL, else
// LC_CTYPE, else LANG, the first that is set and not empty; "" for none.
std::string_view character_type_locale_name() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    if (const char* value = std::getenv(variable); value != nullptr && *value != '\0') {
      return value;
    }
  }
  return {};
}

// Whether a locale name's character set part (between the dot and any
// "@modifier", as in "C.UTF-8" or "de_DE.utf8@euro") names UTF-8.
bool locale_name_says_utf8(std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) {
    return false;
  }
  const std::string codeset(name.substr(dot + 1, name.find('@', dot) - dot - 1));
  return ::strcasecmp(codeset.c_str(), "UTF-8") == 0 || ::strcasecmp(codeset.c_str(), "UTF8") == 0;
}

// The character set of the locale's character type (LC_ALL, LC_CTYPE, LANG),
// which the terminal is taken to show. A locale that cannot be had is the C
// locale, whose set is ASCII, as for every program that sets it. Read
// without setting the process's locale, which the run leaves as C. A
// statically linked C library finds a locale such as C.UTF-8 but cannot
// load its data, and gives ASCII for it: a locale it finds whose name says
// UTF-8 is UTF-8, so that the static build shows names as the dynamic one.
terminal::CharacterSet locale_character_set() {
  const locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) {
    return terminal::CharacterSet::other;
  }
  const char* codeset = ::nl_langinfo_l(CODESET, locale);
  const bool utf8 = (codeset != nullptr &&
                     (::strcasecmp(codeset, "UTF-8") == 0 || ::strcasecmp(codeset, "UTF8") == 0)) ||
                    locale_name_says_utf8(character_type_locale_name());
  ::freelocale(locale);
  return utf8 ? terminal::CharacterSet::utf8 : terminal::CharacterSet::other;
}

// The command tail: the arguments after the program's name, joined by single
// blanks, ended by a carriage return.
std::string command_tail_from(int argc, const char* const* argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) {
      tail.push_back(' ');
    }
    tail.append(argv[i]);
  }
  tail.push_back('\r');
  return tail;
}

}  // namespace

PosixHost::PosixHost(int argc, const char* const* argv, FileSystemTraits traits)
    : HandleHost(command_tail_from(argc, argv)), traits_(traits) {
  fill_closed_standard_descriptors();
  // A closed standard output must not end the run early or change its status.
  static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
  // Past a file-size limit a write or a cut fails with an error instead.
  static_cast<void>(std::signal(SIGXFSZ, SIG_IGN));
  output_is_terminal_ = ::isatty(STDOUT_FILENO) == 1;
  if (output_is_terminal_) {
    character_set_ = locale_character_set();
  }
}

// Each key routine writes what is held of an unended line first (the
// question), once the terminal is raw.
std::optional<BiosKey> PosixHost::read_key() {
  const std::string prompt = std::exchange(unended_line_, {});
  return keyboard_.read_key({STDOUT_FILENO, prompt});
}

KeyStatus PosixHost::key_status() {
  const std::string prompt = std::exchange(unended_line_, {});
  return keyboard_.key_status({STDOUT_FILENO, prompt});
}

std::uint16_t PosixHost::mouse_presses(std::uint16_t button) {
  const std::string prompt = std::exchange(unended_line_, {});
  return keyboard_.mouse_presses(button, {STDOUT_FILENO, prompt});
}

// Raw bytes to standard output; to a terminal, with control bytes shown as
// "?" (only the echoed name can hold any), so that no name can change the
// terminal or make it answer. A line goes out whole when it ends; what does
// not end in CR LF is held until a later write ends the line, a key routine
// writes it once the terminal is raw, or the program ends. A closed or
// failing output ends the writing, not the run: the exit status stays 0.
void PosixHost::console_write(std::string_view bytes) {
  if (output_is_terminal_) {
    unended_line_.append(terminal::shown_on_terminal(bytes, character_set_));
  } else {
    unended_line_.append(bytes);
  }
  if (unended_line_.ends_with("\r\n")) {
    keyboard_.write_console(STDOUT_FILENO, std::exchange(unended_line_, {}));
  }
}

void PosixHost::end_program() {
  keyboard_.write_console(STDOUT_FILENO, std::exchange(unended_line_, {}));
  // The terminal's mode goes back here, on the way out, and not in a
  // destructor: the host's, which the exit runs for the static host of
  // main, then finds nothing left to put back.
  keyboard_.end_session();
  std::exit(EXIT_SUCCESS);
}

}  // namespace platform::posix

std::unique_ptr<platform::DosServices> platform::make_native_host(int argc,
                                                                  const char* const* argv) {
  return std::make_unique<posix::PosixHost>(argc, argv);
}

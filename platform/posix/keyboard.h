// The keyboard and the mouse on POSIX: the controlling terminal, never
// standard input, read in one raw session from the first key routine of the
// run to its end.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/dos_services.h"
#include "platform/emulated/key_buffer.h"
#include "platform/posix/terminal_session.h"
#include "platform/terminal/decoder.h"

namespace platform::posix {

// What a key routine writes before it reads: the question a key answers. It
// is written once the terminal is raw and the signals are held, so that no
// key typed once it shows meets the terminal in line mode (echoed, or Ctrl-C
// ending the run), and what was typed before it still answers it.
struct Prompt {
  int fd = -1;
  std::string_view text;
};

class Keyboard {
 public:
  // How long the rest of an escape sequence may take before a lone ESC
  // counts as the Esc key: long enough for a slow link or a loaded machine.
  static constexpr std::chrono::milliseconds usual_escape_delay{300};

  explicit Keyboard(std::chrono::milliseconds escape_delay = usual_escape_delay,
                    const TerminalCalls& calls = {});
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;
  // Ends the session, if one began.
  ~Keyboard();

  // The routines of the BIOS keyboard service and the mouse driver, each
  // writing `prompt` first. The first of them to be called begins the
  // session, which lasts until end_session(). Bracketed paste is switched on
  // in it where TERM names a type of terminal other than "dumb".
  std::optional<BiosKey> read_key(const Prompt& prompt = {});
  KeyStatus key_status(const Prompt& prompt = {});
  std::uint16_t mouse_presses(std::uint16_t button, const Prompt& prompt = {});

  // Writes console output to `fd` (standard output). While the session
  // lives, a SIGINT, SIGTERM or SIGHUP that no longer ends the run ends a
  // write that waits for room, so that an output that takes nothing cannot
  // keep the run from its end.
  void write_console(int fd, std::string_view bytes);

  // Puts the terminal back as it was found: for the end of the run.
  void end_session();

 private:
  using Clock = std::chrono::steady_clock;

  // Opens the controlling terminal and begins the session, once; false when
  // no key can ever come.
  bool session_ready();
  // Reads and decodes the terminal's bytes until a key is in the buffer, no
  // key can ever come, or `until` has passed (nullopt: without end) with
  // nothing more to read. No byte past the first key is read, so what
  // follows stays queued in the terminal for the next program.
  void take_input(std::optional<Clock::time_point> until);
  // Files decoded events: keys into the keyboard buffer, presses into their counts.
  void file(const terminal::Events& events);
  // No key can ever come: the terminal hung up, failed, or a signal ended the wait.
  void give_up(bool hung_up);
  // Begins the session if it has not begun and, unless it is raw, writes
  // `prompt` at once; true when the routine is to read the terminal (after
  // writing `prompt` within its hold of the signals).
  bool prepare(const Prompt& prompt);

  terminal::Decoder decoder_;
  TerminalCalls calls_;
  int terminal_ = -1;
  bool looked_for_terminal_ = false;
  // Made only when a key routine runs: most runs never ask, and the
  // session's saved signal actions take ten KiB.
  std::unique_ptr<TerminalSession> session_;
  emulated::KeyBuffer keys_;  // the keyboard buffer and the press counts
};

}  // namespace platform::posix

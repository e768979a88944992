// The services a DOS program gets from DOS, the BIOS and the mouse driver, as
// the routine library sees them: one virtual function per service, so that a
// host (POSIX, Windows) or the in-memory fake used by the tests can provide
// them. Policy stays in the library; a host only does what the service does.
//
// What every host keeps, whatever its platform (the host suite in
// tests/host_contract_test.cpp holds each host to the file rules):
// - Errors are DOS error numbers (platform/dos_errors.h). A host translates
//   its platform's failures into them in one place at its boundary.
// - File handles run from first_file_handle to handle_limit - 1; an open or
//   a create takes the lowest free one, and with none free gives
//   too_many_open_files and touches no file. A handle never names a standard device, so the
//   examined file can never receive what is written to the console.
// - Only regular files are opened or created: a directory, device, pipe or
//   socket is refused (access_denied), and no open ever blocks.
// - Access code 3 is refused (invalid_access_code). Sharing codes that deny
//   writing (deny-all counts as deny-write) are honoured among the openers
//   that give them, other processes included: such an open is refused
//   (sharing_violation) when it asks for writing while another such handle is
//   open, or when another such handle has write access. A reader that gives
//   deny-none is never refused for sharing. A host may refuse more, as DOS
//   does: the fake refuses every writer while writing is denied.
// - A read moves what is there: fewer bytes than asked at the end of the file
//   is success, not an error. A read fails only when its own bytes cannot be
//   delivered, whatever the host reads ahead.
// - A write of zero bytes makes the file end at the file pointer; with the
//   pointer past the end that lengthens the file, as on DOS. The tool never
//   asks for that: it checks the length right before it cuts.
// - A write of zero bytes is refused (access_denied), and the file left as
//   it is, unless the file is as this host last left it: not written by
//   another program since this host opened or wrote it (its length and
//   modification time unchanged, and its change time where the host has
//   one), and still the file its name leads to.
//   The cut is the one write that damages what another program wrote, and
//   advisory locks keep no such program out; when the host cannot tell,
//   it refuses.
// - A file that the host marks read-only (DOS's read-only attribute; on
//   POSIX no write permission bit) is refused to every open that asks for
//   writing and to a create (access_denied), whoever runs the tool.
// - The file pointer may be moved past the end, never before the start
//   (seek_error). Positions and lengths of 2 GiB or more read as
//   2,147,483,647, never as a wrapped value.
// - After a move that failed, every read and write on that handle, a zero-byte
//   one included, fails with seek_error until a move succeeds: the library's
//   moves report nothing to their callers, who would otherwise read or cut at
//   a place they never asked for.
// - Console output is written as it stands, and a closed or failing console
//   never ends the run or changes its status. A host writing to a terminal
//   that acts on control bytes may show them instead (the POSIX host shows
//   each as "?", the line end aside), so that no name echoed can change the
//   terminal.
// - The command tail is built by the host from what its platform gives: the
//   program's arguments as that platform splits them, joined by single
//   blanks, ended by a carriage return.
// - Keys come from the keyboard, never from standard input; when none can
//   ever come, read_key gives nothing instead of waiting.
// - end_program leaves the terminal or console as it found it and ends the
//   process with status 0. Between the first key routine and the end, a
//   host may keep the keyboard in the mode it reads keys in: the mode found
//   is taken once and put back at the end.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos_errors.h"

namespace platform {

// DOS handles 0 to 4 are the standard devices; files get the ones from 5 up
// to handle_limit - 1.
inline constexpr std::uint16_t first_file_handle = 5;
inline constexpr std::uint16_t handle_limit = 20;

// The open mode byte of function 3Dh: the access code in bits 0-1, the
// sharing code in bits 4-6.
namespace open_mode {

inline constexpr unsigned read_only = 0;
inline constexpr unsigned write_only = 1;
inline constexpr unsigned read_write = 2;
inline constexpr unsigned highest_access = read_write;

inline constexpr unsigned compatibility = 0;
inline constexpr unsigned deny_all = 1;
inline constexpr unsigned deny_write = 2;
inline constexpr unsigned deny_read = 3;
inline constexpr unsigned deny_none = 4;

// The mode byte for `access` and `sharing`; bits above each code's field are dropped.
constexpr std::uint8_t make(unsigned access, unsigned sharing) {
  return static_cast<std::uint8_t>((access & 0x03u) | ((sharing & 0x07u) << 4));
}
constexpr unsigned access_of(std::uint8_t mode) { return mode & 0x03u; }
constexpr unsigned sharing_of(std::uint8_t mode) { return (mode >> 4) & 0x07u; }
constexpr bool denies_writing(std::uint8_t mode) {
  return sharing_of(mode) == deny_all || sharing_of(mode) == deny_write;
}

}  // namespace open_mode

// Origins for move_pointer, as DOS function 42h numbers them.
enum class SeekOrigin : std::uint8_t { start = 0, current = 1, end = 2 };

// A key as the BIOS gives it: character code 0 for an extended key.
struct BiosKey {
  std::uint8_t char_code = 0;
  std::uint8_t scan_code = 0;
  friend bool operator==(const BiosKey&, const BiosKey&) = default;
};

// What the BIOS key status finds.
enum class KeyStatus : std::uint8_t {
  waiting,  // a key is in the keyboard buffer
  none,     // no key now
  never,    // no key can ever come: no keyboard, or it hung up
};

// A real-mode address: byte segment x 16 + offset. The bytes one segment
// reaches form a window of 65,536; offsets wrap inside it.
struct FarAddress {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
};

class DosServices {
 public:
  DosServices() = default;
  DosServices(const DosServices&) = delete;
  DosServices& operator=(const DosServices&) = delete;
  virtual ~DosServices() = default;

  // Function 30h: the major version number.
  virtual std::uint8_t dos_version() = 0;

  // Function 3Ch: creates (or empties) the file named by the zero-terminated
  // `name`, with `attribute`, open for reading and writing. Writes `handle`
  // only on success.
  virtual DosError create(const char* name, std::uint16_t attribute, std::uint16_t& handle) = 0;

  // Function 3Dh: opens the existing file named by the zero-terminated `name`
  // with the open mode byte `mode` (see open_mode).
  // Writes `handle` only on success.
  virtual DosError open(const char* name, std::uint8_t mode, std::uint16_t& handle) = 0;

  // Function 3Eh.
  virtual void close(std::uint16_t handle) = 0;

  // Function 3Fh: reads up to `count` bytes at the file pointer into `area`.
  // On success `moved` is the number read (0 at the end of the file).
  virtual DosError read(std::uint16_t handle, std::uint8_t* area, std::uint16_t count,
                        std::uint16_t& moved) = 0;

  // Function 40h: writes `count` bytes from `area` at the file pointer; a count
  // of 0 makes the file end at the pointer. On success `moved` is the number written.
  virtual DosError write(std::uint16_t handle, const std::uint8_t* area, std::uint16_t count,
                         std::uint16_t& moved) = 0;

  // Function 42h: moves the file pointer and gives its new place, counted in
  // bytes from the start of the file.
  virtual DosError move_pointer(std::uint16_t handle, SeekOrigin origin, std::int32_t offset,
                                std::uint32_t& new_position) = 0;

  // Interrupt 16h function 00h: waits for a key and removes the oldest one
  // from the keyboard buffer. Gives nothing when no key can ever come.
  virtual std::optional<BiosKey> read_key() = 0;

  // Interrupt 16h function 01h: whether a key is waiting, without removing it.
  virtual KeyStatus key_status() = 0;

  // Interrupt 33h function 05h: the presses of `button` (0 left, 1 right)
  // since the driver last reported that button; the count goes back to 0.
  virtual std::uint16_t mouse_presses(std::uint16_t button) = 0;

  // Function 3Fh into far memory at `area`, as read does.
  // REQUIRES: the `count` bytes lie inside the window of `area.segment`.
  virtual DosError read_far(std::uint16_t handle, FarAddress area, std::uint16_t count,
                            std::uint16_t& moved) = 0;

  // Function 40h from far memory at `area`, as write does.
  // REQUIRES: the `count` bytes lie inside the window of `area.segment`.
  virtual DosError write_far(std::uint16_t handle, FarAddress area, std::uint16_t count,
                             std::uint16_t& moved) = 0;

  // Copy `count` bytes between the program's data and far memory, byte by
  // byte towards higher addresses; the far offset wraps at 65536, so the
  // copy stays inside its segment's window.
  virtual void copy_from_far(FarAddress from, std::uint8_t* to, std::uint16_t count) = 0;
  virtual void copy_to_far(const std::uint8_t* from, FarAddress to, std::uint16_t count) = 0;

  // The command tail as DOS stores it: the text after the program's name,
  // ended by a carriage return.
  virtual std::string command_tail() = 0;

  // Writes the bytes to the console (standard output) as they stand.
  virtual void console_write(std::string_view bytes) = 0;

  // Ends the program with exit status 0.
  [[noreturn]] virtual void end_program() = 0;
};

namespace detail {
// Set by ScopedServices alone.
extern DosServices* installed_services;
}  // namespace detail

// The services of this process; REQUIRES: installed by main or by a test.
// Inline, since every service call of the library goes through it.
inline DosServices& services() {
  if (detail::installed_services == nullptr) {
    std::abort();  // a program error: nothing has installed a host
  }
  return *detail::installed_services;
}

// Makes `services` the process's services until the guard goes out of scope.
class ScopedServices {
 public:
  explicit ScopedServices(DosServices& services);
  ScopedServices(const ScopedServices&) = delete;
  ScopedServices& operator=(const ScopedServices&) = delete;
  ~ScopedServices();

 private:
  DosServices* previous_;
};

}  // namespace platform

// The services a DOS program gets from DOS, the BIOS and the mouse driver, as
// the routine library sees them: one virtual function per service, so that a
// host (POSIX, Windows) or the in-memory fake used by the tests can provide
// them. Policy stays in the library; a host only does what the service does.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// Error numbers are positive; 0 means the service succeeded.
using DosError = std::uint16_t;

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

// 1 MiB plus 64 KiB less 16 bytes: every segment:offset pair lands inside.
constexpr std::size_t far_memory_size = 0x10FFF0;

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
  // with the open mode byte `mode` (access in bits 0-1, sharing in bits 4-6).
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

  // The real-mode address space for far transfers: far_memory_size bytes,
  // zero at program start.
  virtual std::span<std::uint8_t> far_memory() = 0;

  // The command tail as DOS stores it: the text after the program's name,
  // ended by a carriage return.
  virtual std::string command_tail() = 0;

  // Writes the bytes to the console (standard output) as they stand.
  virtual void console_write(std::string_view bytes) = 0;

  // Ends the program with exit status 0.
  [[noreturn]] virtual void end_program() = 0;
};

namespace detail {
// Set by ScopedDosServices alone.
extern DosServices* installed_services;
}  // namespace detail

// The services of this process; REQUIRES: installed by main or by a test.
// Inline, since every service call of the library goes through it.
inline DosServices& dos() {
  if (detail::installed_services == nullptr) {
    std::abort();  // a program error: nothing has installed a host
  }
  return *detail::installed_services;
}

// Makes `services` the process's services until the guard goes out of scope.
class ScopedDosServices {
 public:
  explicit ScopedDosServices(DosServices& services);
  ScopedDosServices(const ScopedDosServices&) = delete;
  ScopedDosServices& operator=(const ScopedDosServices&) = delete;
  ~ScopedDosServices();

 private:
  DosServices* previous_;
};

}  // namespace platform

// The DOS services on DOS itself: each service one interrupt, DOS's own
// error numbers, the command tail from the program segment prefix, the
// console on handle 1 (so that redirection works), the end through 4Ch.
//
// Where the host rules of platform/dos_services.h describe what DOS does,
// this host is DOS; where they are DOS as the other hosts emulate it, DOS
// itself may differ, and this host leaves it so: a device name (NUL, CON)
// opens the device, whose length DOS gives as 0, so the run stops at the
// size test; sharing holds only where SHARE is loaded; a move before the
// start of a file is DOS's to refuse or not. The tool reaches none of these
// with a file it could damage.
//
// What DOS leaves to the program, this host does at its start and on the
// cut: each of handles 0-2 that a launcher closed gets NUL, so that no file
// opened takes a standard handle; on a character device (the console, where
// ANSI.SYS acts on escape sequences, a printer, a serial line) the control
// bytes of what is written show as "?"; written to a file, the output is
// committed line by line, and a cut is made only where the directory entry
// of the file's name gives the length that the cutting handle sees, and
// only while every line written to a file was committed. DOS keeps a
// file's length with each open of it: without the commit and the look-up,
// a report redirected into the file examined (MZPROBE A >> A.EXE) would
// grow the file behind the cut's back.
#pragma once

#include <memory>

#include "platform/dos_services.h"

namespace platform::dos {

class DosHost final : public DosServices {
 public:
  std::uint8_t dos_version() override;
  DosError create(const char* name, std::uint16_t attribute, std::uint16_t& handle) override;
  DosError open(const char* name, std::uint8_t mode, std::uint16_t& handle) override;
  void close(std::uint16_t handle) override;
  DosError read(std::uint16_t handle, std::uint8_t* area, std::uint16_t count,
                std::uint16_t& moved) override;
  DosError write(std::uint16_t handle, const std::uint8_t* area, std::uint16_t count,
                 std::uint16_t& moved) override;
  DosError move_pointer(std::uint16_t handle, SeekOrigin origin, std::int32_t offset,
                        std::uint32_t& new_position) override;
  std::optional<BiosKey> read_key() override;
  KeyStatus key_status() override;
  std::uint16_t mouse_presses(std::uint16_t button) override;
  DosError read_far(std::uint16_t handle, FarAddress area, std::uint16_t count,
                    std::uint16_t& moved) override;
  DosError write_far(std::uint16_t handle, FarAddress area, std::uint16_t count,
                     std::uint16_t& moved) override;
  void copy_from_far(FarAddress from, std::uint8_t* to, std::uint16_t count) override;
  void copy_to_far(const std::uint8_t* from, FarAddress to, std::uint16_t count) override;
  std::string command_tail() override;
  void console_write(std::string_view bytes) override;
  [[noreturn]] void end_program() override;

 private:
  // Keeps `name` as the name by which `handle` was opened or created.
  void remember_name(std::uint16_t handle, const char* name);
  // Whether a cut through `handle` may be made: see above.
  bool name_finds_the_length(std::uint16_t handle);
  // Function 40h of `count` bytes on handle 1.
  static void write_console(const char* bytes, std::size_t count);

  std::unique_ptr<char[]> names_[handle_limit];
  bool report_uncommitted_ = false;
};

}  // namespace platform::dos

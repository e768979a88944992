// The DOS services on a POSIX host: files through file descriptors, the
// console on standard output, the command tail from the program's arguments.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/dos_services.h"
#include "platform/emulated/handle_host.h"
#include "platform/posix/buffered_file.h"
#include "platform/posix/deny_write_locks.h"
#include "platform/posix/host_file.h"
#include "platform/posix/keyboard.h"
#include "platform/terminal/shown_text.h"

namespace platform::posix {

#if MZPROBE_HAVE_LEASES
// How a handle that denies writing keeps other programs' writers out.
enum class WriterGuard : std::uint8_t {
  locks,               // the advisory lock alone: no lease to be had, or writing not denied
  read_lease,          // a read-only descriptor under a read lease, until the first write
  write_lease_at_cut,  // its writable descriptor, under a write lease for each cut
};
#endif

// What a handle holds: the open file and the host path it was opened by.
struct OpenFile {
  // Only a handle open for reading at a known place holds a read-ahead
  // window (reads are refused before they reach a file, and a refused move
  // gives the window up), so the bytes it holds need none of the checks.
  bool read_ahead(std::uint8_t* area, std::uint16_t count) {
    return data.read_from_window(area, count);
  }

  BufferedFile data;
  std::string path;
#if MZPROBE_HAVE_LEASES
  WriterGuard guard = WriterGuard::locks;
#endif
};

// What the host is told of the file system its files are on; the tests tell
// it less, to stand for a file system that gives less.
struct FileSystemTraits {
  bool grants_leases = true;  // false: every lease is unavailable, as on NFS
  // false: whole-second modification times and no change time, as on FAT
  bool exact_times = true;
  // The read the files are read with: the system's, or the tests' own.
  BufferedFile::HostRead read = ::pread;
};

class PosixHost final : public emulated::HandleHost<OpenFile> {
 public:
  // The command tail is the arguments after the program's name, joined by
  // single blanks. Puts the null device on any of descriptors 0 to 2 that is
  // closed, before anything else opens one; ignores SIGPIPE and SIGXFSZ, so
  // that a closed output or a file-size limit shows as a failing call.
  // Console output to a terminal has its control bytes shown as "?", but for
  // the line end that ends a write (shown_on_terminal, in the locale's
  // character set); elsewhere it is written as it stands. A line is written
  // once it ends; a key routine writes the start of one (the question) once
  // the terminal is raw, before it waits. Files are taken to be on a file
  // system with `traits`.
  PosixHost(int argc, const char* const* argv, FileSystemTraits traits = {});

  void close(std::uint16_t handle) override;
#if MZPROBE_HAVE_LEASES
  DosError write(std::uint16_t handle, const std::uint8_t* area, std::uint16_t count,
                 std::uint16_t& moved) override;
#endif
  std::optional<BiosKey> read_key() override;
  KeyStatus key_status() override;
  std::uint16_t mouse_presses(std::uint16_t button) override;
  void console_write(std::string_view bytes) override;
  [[noreturn]] void end_program() override;

 private:
  // The file `path` opened with `flags` and claimed for `slot` as its `mode`
  // says; `info` is what its descriptor shows.
  DosError open_claimed(const std::string& path, int flags, std::uint8_t mode, std::uint16_t slot,
                        HostFile& file, struct stat& info);
  [[nodiscard]] emulated::FileStamp stamp_from(const struct stat& info) const;
#if MZPROBE_HAVE_LEASES
  DosError open_beside_lease(const std::string& path, int flags, std::uint16_t slot, HostFile& file,
                             struct stat& info, WriterGuard& guard);
  DosError write_beside_lease(OpenFile& file, std::uint16_t handle, const std::uint8_t* area,
                              std::uint16_t count, std::uint16_t& moved);
  DosError open_writer(OpenFile& file, std::uint16_t handle);
#endif

  DosError open_file(const char* name, std::uint8_t mode, std::uint16_t slot, OpenFile& file,
                     std::optional<emulated::FileStamp>& stamp) override;
  DosError create_file(const char* name, std::uint16_t attribute, OpenFile& file,
                       std::optional<emulated::FileStamp>& stamp) override;
  DosError read_data(OpenFile& file, std::uint8_t* area, std::uint16_t count,
                     std::uint16_t& moved) override;
  DosError write_data(OpenFile& file, const std::uint8_t* area, std::uint16_t count,
                      std::uint16_t& moved) override;
  DosError cut_here(OpenFile& file) override;
  DosError seek(OpenFile& file, SeekOrigin origin, std::int32_t offset,
                std::int64_t& position) override;
  std::optional<emulated::FileStamp> stamp_of_open_file(const OpenFile& file) override;
  std::optional<emulated::FileStamp> stamp_of_name(const OpenFile& file) override;

  FileSystemTraits traits_;
  DenyWriteLocks locks_;
  bool output_is_terminal_ = false;
  terminal::CharacterSet character_set_ = terminal::CharacterSet::utf8;
  std::string unended_line_;  // written, but not yet to standard output
  Keyboard keyboard_;
};

}  // namespace platform::posix

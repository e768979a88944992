# What the build takes from the system where the system has it, and the
# portable fallback it takes otherwise, probed at configure time. With
# MZPROBE_FORCE_POSIX_FALLBACKS every fallback is taken, so that each one is
# built and tested on Linux too (the posix-portable presets).
#   MZPROBE_HAVE_OFD_LOCKS      open file description locks, else classic
#                               record locks and a table of this process's
#   MZPROBE_HAVE_LEASES         file leases (Linux's F_SETLEASE) beside open
#                               file description locks, else locks alone
#   MZPROBE_HAVE_LIBSTDCXX      the C++ library is GCC's, whose default
#                               terminate handler the tool replaces
#   MZPROBE_LINKS_STATICALLY    a program links with -static (not on macOS)
#   MZPROBE_USE_PPOLL           ppoll, else pselect with the same signal mask
#   MZPROBE_USE_REALTIME_SIGNALS SIGRTMIN to SIGRTMAX, else none of them handled
#   MZPROBE_USE_GETDENTS64      a directory listed by getdents64 (Linux), else
#                               by readdir
#   MZPROBE_PTY_H_EXISTS        the tests' openpty and forkpty come from <pty.h>,
#                               else from <util.h> (the BSDs, macOS); Linux has
#                               no <util.h>, so no option can force this one
include(CheckCXXSourceCompiles)
include(CheckCXXSymbolExists)

option(MZPROBE_FORCE_POSIX_FALLBACKS "Take every portable fallback, as on a system that lacks what Linux has" OFF)

if(MZPROBE_FORCE_POSIX_FALLBACKS)
  set(MZPROBE_HAVE_OFD_LOCKS OFF)
  set(MZPROBE_HAVE_LEASES OFF)
  set(MZPROBE_HAVE_LIBSTDCXX OFF)
  set(MZPROBE_LINKS_STATICALLY OFF)
  set(MZPROBE_USE_PPOLL OFF)
  set(MZPROBE_USE_REALTIME_SIGNALS OFF)
  set(MZPROBE_USE_GETDENTS64 OFF)
else()
  check_cxx_symbol_exists(F_OFD_SETLK "fcntl.h" MZPROBE_HAVE_OFD_LOCKS)
  if(MZPROBE_HAVE_OFD_LOCKS)
    check_cxx_symbol_exists(F_SETLEASE "fcntl.h" MZPROBE_HAVE_LEASES)
  else()
    set(MZPROBE_HAVE_LEASES OFF)
  endif()
  check_cxx_symbol_exists(__GLIBCXX__ "cstddef" MZPROBE_HAVE_LIBSTDCXX)
  set(CMAKE_REQUIRED_LINK_OPTIONS -static)
  check_cxx_source_compiles("int main() { return 0; }" MZPROBE_LINKS_STATICALLY)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  check_cxx_symbol_exists(ppoll "poll.h" MZPROBE_USE_PPOLL)
  check_cxx_symbol_exists(SIGRTMIN "signal.h" MZPROBE_USE_REALTIME_SIGNALS)
  check_cxx_symbol_exists(getdents64 "dirent.h" MZPROBE_USE_GETDENTS64)
endif()
include(CheckIncludeFileCXX)
check_include_file_cxx(pty.h MZPROBE_PTY_H_EXISTS)

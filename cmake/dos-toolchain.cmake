# The toolchain of the dos preset: GNU's g++ and binutils, which make both the
# DOS programs (g++ -m16, freestanding, one 64 KiB segment) and the tools that
# run on the build machine beside them: the checksum setter every DOS program
# passes through, the fixture writer of the DOS tests and the Linux tool whose
# output the DOS tool's is compared with. A cross toolchain could make only
# the first kind, so the build stays native and the DOS targets alone take
# the flags below (platform/dos/CMakeLists.txt); their being set is what
# makes the root list add platform/dos.
set(CMAKE_CXX_COMPILER g++)
# start.S goes through the same compiler driver, which runs the assembler.
set(CMAKE_ASM_COMPILER g++)
# Copies each linked program out of its ELF file.
find_program(CMAKE_OBJCOPY objcopy REQUIRED)

# Real-mode code for a 386 or later; no C or C++ library, no exceptions, no
# RTTI, no unwind tables; each function and datum in its own section, so that
# the link keeps only what is used. The built-in functions, which
# -ffreestanding turns off, are turned on again, so that a memcpy of one word
# is a load, not a call; but no loop is turned into a call of memset, memcpy
# or strlen, since those are written as such loops.
set(MZPROBE_DOS_CXX_OPTIONS
  -m16 -march=i386 -ffreestanding -fbuiltin -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables
  -fno-stack-protector -fno-pic -fno-threadsafe-statics -ffunction-sections -fdata-sections
  -fno-tree-loop-distribute-patterns -Os)
set(MZPROBE_DOS_ASM_OPTIONS -m16)
# No start files, no libraries (libgcc's code is protected-mode code).
set(MZPROBE_DOS_LINK_OPTIONS
  -m16 -nostdlib -static -Wl,--gc-sections -Wl,--build-id=none -Wl,--no-warn-rwx-segments)

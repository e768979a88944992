// libFuzzer target: the whole tool in-process against the fake host, on a
// file, a script of keys and a fault plan all taken from one input, with the
// rules every run keeps checked after each run.
//
// Input layout (missing bytes count as 0):
//   byte 0      bit 7: arm a fault; bit 6: a short transfer rather than an error;
//               bits 0-3: the command tail, "prog" with blanks in front (bit 0) and
//               behind (bit 1), in upper case (bit 2), or only blanks (bit 3)
//   bytes 1-2   the 1-based number of the call that fails, less one (little-endian)
//   byte 3      the error number (0 counts as 1)
//   byte 4      the number of keys, modulo 16; then two bytes a key: character, scan code
//   the rest    the file's bytes
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/fake/fake_dos.h"
#include "tests/fake_run.h"
#include "tests/run_invariants.h"

namespace {

struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  std::uint8_t next() { return at < size ? data[at++] : 0; }
};

// The command tail that the control byte's low bits ask for.
std::string command_tail(std::uint8_t control) {
  if ((control & 0x08u) != 0) {
    return "   \r";
  }
  std::string tail = (control & 0x04u) != 0 ? "PROG" : "prog";
  if ((control & 0x01u) != 0) {
    tail.insert(0, "  ");
  }
  if ((control & 0x02u) != 0) {
    tail.append(" ");
  }
  return tail + "\r";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in{data, size};
  const std::uint8_t control = in.next();
  const std::size_t low = in.next();
  const std::size_t high = in.next();
  const std::size_t fault_call = (high << 8 | low) + 1;
  const std::uint8_t error_number = in.next();
  const std::size_t key_count = in.next() % 16u;
  std::vector<platform::BiosKey> keys;
  for (std::size_t i = 0; i < key_count; ++i) {
    const std::uint8_t char_code = in.next();
    keys.push_back({char_code, in.next()});
  }
  const std::vector<std::uint8_t> file(data + std::min(in.at, size), data + size);

  fake::FakeDos dos;
  dos.add_file("PROG.EXE", file);
  dos.add_keys(keys);
  dos.set_command_tail(command_tail(control));
  if ((control & 0x80u) != 0) {
    const auto kind =
        (control & 0x40u) != 0 ? fake::Fault::Kind::short_transfer : fake::Fault::Kind::error;
    const platform::DosError number = error_number == 0 ? 1u : error_number;
    dos.arm_fault(fault_call, {kind, number});
  }
  run_tool(dos);
  const std::string breach = check_run(file, dos, (control & 0x08u) != 0 ? "" : "PROG.EXE");
  if (!breach.empty()) {
    static_cast<void>(std::fprintf(stderr, "rule broken: %s\nconsole:\n%s\n", breach.c_str(),
                                   dos.console().c_str()));
    std::abort();
  }
  return 0;
}

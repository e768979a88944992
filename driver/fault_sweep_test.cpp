// Each call of a run that can fail, failing in turn each way it can: the
// open, the pointer moves and the cut (a write of zero bytes) with an error,
// the reads with an error and short. The run still keeps all its rules, says
// nothing about the file that the clean run does not, and each armed fault
// must have been taken. The rest of a run's calls (the DOS
// version, the close, console writes, the command tail, keys, the end of the
// program) are services the fake never fails, so none is armed. The
// always-on form of the fuzz target.
#include <gtest/gtest.h>

#include <functional>

#include "platform/fake/fake_dos.h"
#include "tests/console_lines.h"
#include "tests/fake_run.h"
#include "tests/mz_fixture.h"
#include "tests/run_invariants.h"

namespace {

using fake::Fault;
using fake::Service;
using platform::BiosKey;

constexpr BiosKey key_y{'y', 0x15};
constexpr BiosKey key_n{'n', 0x31};

struct Fixture {
  const char* what;
  std::vector<std::uint8_t> bytes;
  std::vector<BiosKey> keys;
};

std::vector<Fixture> fixtures() {
  return {
      {"valid", with_right_checksum(make_mz({.last_page_bytes = 100, .page_count = 3}, 1124)), {}},
      {"enlarged, Y",
       with_right_checksum(make_mz({.last_page_bytes = 100, .page_count = 3}, 1300)),
       {key_y}},
      {"enlarged, N", with_right_checksum(make_mz({.page_count = 2}, 1100)), {key_n}},
      {"packed", with_packer_code(make_mz({.page_count = 2}, 1100), 512), {key_y}},
      {"NE",
       with_bytes(make_mz({.page_count = 2, .new_header_offset = 0x80}, 1024), 0x80, {'N', 'E'}),
       {}},
      {"truncated", make_mz({.last_page_bytes = 100, .page_count = 4}, 1124), {}},
  };
}

// Ends a run made by hand the way the tool ends one.
void end_run(fake::FakeDos& dos) {
  try {
    dos.end_program();
  } catch (const fake::ProgramEnded&) {
    // how the fake ends a program
  }
}

// Whether `call` can fail as `kind` says: the services that can, and how.
bool can_fail(const fake::Call& call, Fault::Kind kind) {
  switch (call.service) {
    case Service::create:
    case Service::open:
    case Service::move_pointer:
      return kind == Fault::Kind::error;
    case Service::read:
      return true;
    case Service::write:
      return kind == Fault::Kind::error || call.amount > 0;
    default:
      return false;
  }
}

// Whether `console` is what the clean run wrote, or its lines up to one of
// them and then one failure line: a failing call may end a run early, but it
// never changes what the run says about the file.
bool is_the_clean_run_or_cut_short(const std::string& console, const std::string& clean) {
  if (console == clean) {
    return true;
  }
  for (const std::string& failure : {lines::cannot_open, lines::cannot_read, lines::cannot_cut}) {
    if (console.size() < failure.size() ||
        console.compare(console.size() - failure.size(), failure.size(), failure) != 0) {
      continue;
    }
    const std::string before = console.substr(0, console.size() - failure.size());
    const bool at_a_line_end =
        before.size() >= 2 && before.compare(before.size() - 2, 2, "\r\n") == 0;
    if (at_a_line_end && clean.compare(0, before.size(), before) == 0) {
      return true;
    }
  }
  return false;
}

std::string run_with(const Fixture& fixture, fake::FakeDos& dos) {
  dos.add_file("PROG.EXE", fixture.bytes);
  dos.add_keys(fixture.keys);
  dos.set_command_tail("prog\r");
  run_tool(dos);
  return check_run(fixture.bytes, dos, "PROG.EXE");
}

TEST(FaultSweep, EachCallFailingEachWayItCanKeepsTheRules) {
  for (const Fixture& fixture : fixtures()) {
    fake::FakeDos clean;
    ASSERT_EQ(run_with(fixture, clean), "") << fixture.what;
    const std::vector<fake::Call> calls = clean.calls();
    for (std::size_t call = 1; call <= calls.size(); ++call) {
      for (const Fault fault : {Fault{Fault::Kind::error, platform::dos_error::access_denied},
                                Fault{Fault::Kind::short_transfer, 0}}) {
        if (!can_fail(calls[call - 1], fault.kind)) {
          continue;
        }
        fake::FakeDos dos;
        dos.arm_fault(call, fault);
        const std::string broken = run_with(fixture, dos);
        const std::string what = std::string(fixture.what) + ", call " + std::to_string(call) +
                                 (fault.kind == Fault::Kind::error ? " failing" : " short");
        EXPECT_TRUE(dos.fault_taken(call)) << what;
        EXPECT_EQ(broken, "") << what << "\n" << dos.console();
        EXPECT_TRUE(is_the_clean_run_or_cut_short(dos.console(), clean.console())) << what << "\n"
                                                                                   << dos.console();
      }
    }
  }
}

// The rules must be able to fail: runs that break one are caught.
TEST(RunRules, CatchRunsThatBreakThem) {
  const std::vector<std::uint8_t> original = with_right_checksum(make_mz({.page_count = 2}, 1100));
  struct Case {
    const char* what;
    std::string lines;  // after the echo
    std::function<void(fake::FakeDos&)> act;
  };
  const auto nothing = [](fake::FakeDos&) {};
  const Case cases[] = {
      {"rows out of order", lines::size_ok + lines::packed, nothing},
      {"two verdicts of one row", lines::checksum_ok + lines::bad_checksum, nothing},
      {"a line after the end", lines::windows + lines::size_ok, nothing},
      {"checksum after packer", lines::packed + lines::checksum_ok, nothing},
      {"a line of no row", "   Looks fine\r\n", nothing},
      {"no CR", "   Size is ok\n", nothing},
      {"a zero-led number", lines::truncated_by("012"), nothing},
      {"changed without a Y", lines::checksum_ok + lines::question + "N\r\n",
       [](fake::FakeDos& dos) {
         dos.add_file("PROG.EXE", {1, 2, 3});
       }},
      {"Y without the cut", lines::checksum_ok + lines::question + "Y\r\n", nothing},
      {"a file left open", lines::checksum_ok,
       [](fake::FakeDos& dos) {
         std::uint16_t handle = 0;
         dos.open("PROG.EXE", 0, handle);
       }},
      {"too many reads", lines::checksum_ok,
       [](fake::FakeDos& dos) {
         std::uint16_t handle = 0;
         dos.open("PROG.EXE", 0, handle);
         std::uint8_t byte = 0;
         std::uint16_t moved = 0;
         for (int i = 0; i < 12; ++i) {
           dos.read(handle, &byte, 1, moved);
         }
         dos.close(handle);
       }},
  };
  for (const Case& c : cases) {
    fake::FakeDos dos;
    dos.add_file("PROG.EXE", original);
    dos.console_write(lines::echo("PROG.EXE") + c.lines);
    c.act(dos);
    end_run(dos);
    EXPECT_NE(check_run(original, dos, "PROG.EXE"), "") << c.what;
  }
  // Page count 0 and a last page of 600 bytes declare 88, but all 600 were summed.
  const std::vector<std::uint8_t> summed_past =
      with_right_checksum(make_mz({.last_page_bytes = 600, .page_count = 0}, 700));
  fake::FakeDos asked_past;
  asked_past.add_file("PROG.EXE", summed_past);
  asked_past.console_write(lines::echo("PROG.EXE") + lines::checksum_ok + lines::question +
                           "N\r\n");
  end_run(asked_past);
  EXPECT_NE(check_run(summed_past, asked_past, "PROG.EXE"), "") << "asked past the summed part";

  fake::FakeDos kept;
  kept.add_file("PROG.EXE", original);
  kept.console_write(lines::echo("PROG.EXE") + lines::checksum_ok + lines::question + "N\r\n");
  end_run(kept);
  EXPECT_EQ(check_run(original, kept, "PROG.EXE"), "") << "a run that keeps them passes";

  fake::FakeDos usage_but_open;
  usage_but_open.add_file("PROG.EXE", original);
  usage_but_open.console_write(lines::banner + lines::usage);
  std::uint16_t handle = 0;
  usage_but_open.open("PROG.EXE", 0, handle);
  usage_but_open.close(handle);
  end_run(usage_but_open);
  EXPECT_NE(check_run(original, usage_but_open, ""), "") << "no name, yet a file opened";
  EXPECT_NE(check_run(original, usage_but_open, "PROG.EXE"), "") << "a name, yet the usage";
}

}  // namespace

// The run in-process against the fake host: command tails to exact console
// bytes, the open, and the close on every way out.
#include <gtest/gtest.h>

#include <string>

#include "platform/fake/fake_dos.h"
#include "tests/console_lines.h"
#include "tests/fake_run.h"

namespace {

using fake::Service;

using lines::banner;
using lines::usage;

TEST(Run, WithoutANameWritesTheUsageAndOpensNothing) {
  for (const std::string& tail :
       {std::string("\r"), std::string("    \r"), std::string(), std::string("\0prog\r", 6)}) {
    fake::FakeDos dos;
    dos.set_command_tail(tail);
    EXPECT_EQ(run_tool(dos), banner + usage) << "tail \"" << tail << '"';
    EXPECT_TRUE(dos.ended());
    EXPECT_EQ(dos.count(Service::open), 0u);
  }
}

TEST(Run, EchoesTheNormalisedNameAndOpensExactlyThatName) {
  struct Case {
    std::string tail;
    std::string name;
  };
  const Case cases[] = {
      {"  prog  \r", "PROG.EXE"},   {"prog.\r", "PROG."},
      {"..\\prog\r", "..\\PROG"},   {"old.dir\\prog\r", "OLD.DIR\\PROG"},
      {"a b\r", "A B.EXE"},         {"\tprog\r", "\tPROG.EXE"},
      {"prog\t \r", "PROG\t.EXE"},  {"/?\r", "/?.EXE"},
      {"prog\rjunk\r", "PROG.EXE"}, {std::string("pr\0og\r", 6), "PR.EXE"},
      {"`az{\r", "`AZ{.EXE"},       {"\xe4\x81x\xff\r", "\xe4\x81X\xff.EXE"},
  };
  for (const Case& c : cases) {
    fake::FakeDos dos;
    dos.set_command_tail(c.tail);
    EXPECT_EQ(run_tool(dos), banner + c.name + "\r\n...Unable to open file\r\n")
        << "tail \"" << c.tail << '"';
    ASSERT_EQ(dos.count(Service::open), 1u);
    for (const fake::Call& call : dos.calls()) {
      if (call.service == Service::open) {
        EXPECT_EQ(call.name, c.name);
        EXPECT_EQ(call.amount, 0x22u) << "read and write, deny writing to others";
      }
    }
    EXPECT_EQ(dos.count(Service::close), 0u) << "nothing was opened, so nothing to close";
  }
}

TEST(Run, AVeryLongTailIsOneName) {
  fake::FakeDos dos;
  const std::string long_name(100000, 'x');
  dos.set_command_tail(long_name + "\r");
  EXPECT_EQ(run_tool(dos),
            banner + std::string(100000, 'X') + ".EXE\r\n...Unable to open file\r\n");
}

TEST(Run, AnOpenFileIsClosedOnTheWayOut) {
  fake::FakeDos dos;
  dos.add_file("PROG.EXE", std::vector<std::uint8_t>(600, 0));
  dos.set_command_tail("prog\r");
  run_tool(dos);
  EXPECT_EQ(dos.count(Service::close), 1u);
  EXPECT_EQ(dos.open_handle_count(), 0u);
  EXPECT_TRUE(dos.ended());
}

TEST(Run, AnyOpenFailureGivesOneLine) {
  for (const fake::Fault fault :
       {fake::Fault{fake::Fault::Kind::error, platform::dos_error::access_denied},
        fake::Fault{fake::Fault::Kind::error, platform::dos_error::sharing_violation},
        fake::Fault{fake::Fault::Kind::error, platform::dos_error::too_many_open_files}}) {
    fake::FakeDos dos;
    dos.add_file("PROG.EXE", std::vector<std::uint8_t>(600, 0));
    dos.set_command_tail("prog\r");
    // command tail, 3 console lines, DOS version, then the open
    constexpr std::size_t open_call = 6;
    dos.arm_fault(open_call, fault);
    EXPECT_EQ(run_tool(dos), banner + "PROG.EXE\r\n...Unable to open file\r\n");
    EXPECT_EQ(dos.count(Service::close), 0u);
  }
}

TEST(Run, AFileThatRefusesWritingIsNotOpened) {
  fake::FakeDos dos;
  dos.add_file("PROG.EXE", std::vector<std::uint8_t>(600, 0));
  dos.set_read_only("PROG.EXE", true);
  dos.set_command_tail("prog\r");
  EXPECT_EQ(run_tool(dos), banner + "PROG.EXE\r\n...Unable to open file\r\n");
}

}  // namespace

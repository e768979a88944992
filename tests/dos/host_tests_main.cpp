// HOSTTEST.EXE: the host suite (tests/host_contract_test.cpp) against the DOS
// host, and the DOS host's own tests, run under DOSBox. Writes one line per
// test, then "all passed" or the number of tests that failed. The cases
// DOSBox cannot show are listed below with the reason, and reported as such.
// "HOSTTEST PREFIX" runs only the tests whose names begin with PREFIX, those
// among them, to see how DOSBox fails them.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/dos/dos_host.h"
#include "tests/dos/dos_scratch_host.h"
#include "tests/host_contract.h"

namespace {

struct Unshowable {
  const char* test;
  const char* reason;
};

// What DOSBox does differently from DOS, so that a case would fail there
// for DOSBox's sake, not the host's; and what is no rule of DOS at all.
constexpr Unshowable unshowable[] = {
    {"HostContract.FarMemoryIsTheWholeRealModeAddressSpaceZeroAtTheStart",
     "on DOS far memory is the machine's own, reached through the far services (DOSTEST), "
     "not an array the host keeps"},
    {"HostContract.EachAccessCodeAllowsItsTransfersAndCodeThreeIsRefused",
     "DOSBox refuses access code 3 with 5, where DOS gives 12"},
    {"HostContract.OpenersThatDenyWritingKeepEachOtherOutButNotPlainReaders",
     "DOSBox has no file sharing (SHARE)"},
    {"HostContract.AWriterThatDeniesNothingBesideAHolderThatDeniesWritingIsAsTheHostSays",
     "DOSBox has no file sharing (SHARE)"},
    {"HostContract.ThePointerMovesFromEachOriginButNeverBeforeTheStart",
     "DOSBox refuses no move before the start of a file: it reports success and puts the "
     "pointer at the end"},
    {"HostContract.AfterARefusedMoveNothingIsReadOrWrittenUntilAMoveSucceeds",
     "it needs a refused move, and DOSBox refuses none of an open file's pointer"},
    {"HostContract.AZeroByteWriteRefusesAFileAnotherProgramChanged",
     "DOS keeps no record of who wrote a file: there the deny-write sharing code (SHARE) keeps "
     "other writers out while the tool holds it, and DOSBox has no SHARE"},
    {"HostContract.AReadOnlyFileIsRefusedToWritersAndKeepsItsBytes",
     "DOSBox lets writers open a file given the read-only attribute (function 43h)"},
    {"HostContract.MissingFilesAndHandlesThatNameNoFileGiveTheirErrorNumbers",
     "on DOS handles 0 to 4 are the standard devices, open in every program"},
};

platform::dos::DosHost console;

void write_console(std::string_view line) { console.console_write(line); }

const char* unshowable_reason(std::string_view test) {
  for (const Unshowable& entry : unshowable) {
    if (test == entry.test) {
      return entry.reason;
    }
  }
  return nullptr;
}

}  // namespace

int main() {
  gtest_subset::report_line = write_console;
  const HostMaker dos_host = maker_for<DosScratchHost>(
      "dos", {
                 // DOS with SHARE refuses every writer while a holder denies writing.
                 .refuses_every_writer_while_writing_is_denied = true,
             });
  testing::internal::current_parameter = &dos_host;
  const std::string tail = console.command_tail();
  const std::string prefix = tail.substr(1, tail.size() - 2);  // without the blank and the CR
  unsigned failed_tests = 0;
  for (gtest_subset::RegisteredTest* test = gtest_subset::first_test(); test != nullptr;
       test = test->next) {
    std::string line(test->name);
    if (!prefix.empty() && line.compare(0, prefix.size(), prefix) != 0) {
      continue;
    }
    if (const char* reason = unshowable_reason(test->name); reason != nullptr && prefix.empty()) {
      write_console(line + ": not shown, " + reason + "\r\n");
      continue;
    }
    gtest_subset::failed_checks = 0;
    testing::Test* made = test->make();
    made->TestBody();
    delete made;
    const bool passed = gtest_subset::failed_checks == 0;
    failed_tests += passed ? 0 : 1;
    write_console(line + (passed ? ": passed\r\n" : ": FAILED\r\n"));
  }
  write_console(failed_tests == 0 ? std::string("all passed\r\n")
                                  : std::to_string(failed_tests) + " failed\r\n");
  return failed_tests == 0 ? 0 : 1;
}

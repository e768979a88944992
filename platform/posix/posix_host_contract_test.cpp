// The POSIX host held to the host suite, on files in a scratch directory.
#include "platform/posix/posix_host.h"
#include "tests/host_on_scratch_files.h"

namespace platform::posix {
namespace {

class PosixUnderTest final : public HostOnScratchFiles {
 public:
  PosixUnderTest() : host_(1, argv_) {}

  DosServices& services() override { return host_; }

 private:
  const char* argv_[1] = {"mzprobe"};
  PosixHost host_;
};

const HostMaker maker =
    maker_for<PosixUnderTest>("posix", {.refuses_every_writer_while_writing_is_denied = false});

INSTANTIATE_TEST_SUITE_P(Posix, HostContract, ::testing::Values(maker), host_name);
INSTANTIATE_TEST_SUITE_P(Posix, HostCut, ::testing::Values(maker), host_name);

}  // namespace
}  // namespace platform::posix

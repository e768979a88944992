// The Windows host held to the host suite, on files in a scratch directory.
#include "platform/windows/windows_host.h"
#include "tests/host_on_scratch_files.h"

namespace platform::windows {
namespace {

class WindowsUnderTest final : public HostOnScratchFiles {
 public:
  DosServices& services() override { return host_; }

 private:
  WindowsHost host_{L"mzprobe"};
};

const HostMaker maker =
    maker_for<WindowsUnderTest>("windows", {.refuses_every_writer_while_writing_is_denied = true});

INSTANTIATE_TEST_SUITE_P(Windows, HostContract, ::testing::Values(maker), host_name);
INSTANTIATE_TEST_SUITE_P(Windows, HostCut, ::testing::Values(maker), host_name);

}  // namespace
}  // namespace platform::windows

// The POSIX host held to the host suite, on files in a scratch directory: as
// it works where the kernel grants leases, and as it works where none can be
// had (the advisory locks alone).
#include <fcntl.h>

#include "platform/posix/host_file.h"
#include "platform/posix/posix_host.h"
#include "tests/host_on_scratch_files.h"

namespace platform::posix {
namespace {

template <bool grants_leases>
class PosixUnderTest final : public HostOnScratchFiles {
 public:
  PosixUnderTest() : host_(1, argv_, {.grants_leases = grants_leases}) {}

  DosServices& services() override { return host_; }

  // The other program's open asks not to wait: a lease that keeps it out
  // would make this process wait for itself. Its failed open still marks
  // the lease to be let go, as one that waits does.
  bool rewrite_file(const std::string& name, const std::vector<std::uint8_t>& bytes) override {
    const HostFile writer(::open(dos_name(name).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    return writer.is_open() && HostOnScratchFiles::rewrite_file(name, bytes);
  }

 private:
  const char* argv_[1] = {"mzprobe"};
  PosixHost host_;
};

const HostMaker locks_alone = maker_for<PosixUnderTest<false>>(
    "posix_locks", {.refuses_every_writer_while_writing_is_denied = false});

#if MZPROBE_HAVE_LEASES
const HostMaker with_leases =
    maker_for<PosixUnderTest<true>>("posix", {.refuses_every_writer_while_writing_is_denied = false,
                                              .refuses_the_cut_once_a_writer_was_kept_out = true});
INSTANTIATE_TEST_SUITE_P(Posix, HostContract, ::testing::Values(with_leases, locks_alone),
                         host_name);
INSTANTIATE_TEST_SUITE_P(Posix, HostCut, ::testing::Values(with_leases, locks_alone), host_name);
#else
INSTANTIATE_TEST_SUITE_P(Posix, HostContract, ::testing::Values(locks_alone), host_name);
INSTANTIATE_TEST_SUITE_P(Posix, HostCut, ::testing::Values(locks_alone), host_name);
#endif

}  // namespace
}  // namespace platform::posix

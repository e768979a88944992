// The POSIX host held to the host suite, on files in a scratch directory.
#include <filesystem>

#include "platform/posix/posix_host.h"
#include "tests/file_bytes.h"
#include "tests/host_contract.h"
#include "tests/scratch_dir.h"

namespace platform::posix {
namespace {

class PosixUnderTest final : public HostUnderTest {
 public:
  PosixUnderTest() : host_(1, argv_) {}

  DosServices& services() override { return host_; }
  [[nodiscard]] std::string dos_name(const std::string& name) const override {
    return (dir_ / name).string();
  }
  void put_file(const std::string& name, const std::vector<std::uint8_t>& bytes) override {
    write_bytes(dir_ / name, bytes);
  }
  [[nodiscard]] std::optional<std::vector<std::uint8_t>> file_bytes(
      const std::string& name) const override {
    if (!std::filesystem::exists(dir_ / name)) {
      return std::nullopt;
    }
    return read_bytes(dir_ / name);
  }

 private:
  const char* argv_[1] = {"mzprobe"};
  ScratchDir dir_;
  PosixHost host_;
};

INSTANTIATE_TEST_SUITE_P(Posix, HostContract,
                         ::testing::Values(HostMaker{"posix",
                                                     [] {
                                                       return std::unique_ptr<HostUnderTest>(
                                                           std::make_unique<PosixUnderTest>());
                                                     }}),
                         host_name);

}  // namespace
}  // namespace platform::posix

// The in-memory host held to the host suite: its files are its own byte vectors.
#include "platform/fake/fake_dos.h"
#include "tests/host_contract.h"

namespace {

// Both sides of a test meet in one FakeDos: the calls under test go through services(), and the
// other overrides set up or inspect the same files from outside.
class FakeUnderTest final : public HostUnderTest {
 public:
  platform::DosServices& services() override { return dos_; }
  [[nodiscard]] std::string dos_name(const std::string& name) const override { return name; }
  void put_file(const std::string& name, const std::vector<std::uint8_t>& bytes) override {
    dos_.add_file(name, bytes);
  }
  bool rewrite_file(const std::string& name, const std::vector<std::uint8_t>& bytes) override {
    return dos_.write_as_another_program(name, bytes);
  }
  void set_read_only(const std::string& name, bool read_only) override {
    dos_.set_read_only(name, read_only);
  }
  [[nodiscard]] std::optional<std::vector<std::uint8_t>> file_bytes(
      const std::string& name) const override {
    // FakeDos::file_bytes requires that the file exists, so a missing one is answered here; an
    // empty file still gives an empty vector, not nullopt.
    if (!dos_.has_file(name)) {
      return std::nullopt;
    }
    return dos_.file_bytes(name);
  }

 private:
  fake::FakeDos dos_;
};

// The flag matches write_as_another_program, which returns false and writes nothing while a handle
// denies writing.
const HostMaker maker =
    maker_for<FakeUnderTest>("fake", {.refuses_every_writer_while_writing_is_denied = true});

// Both suites can share the prefix Fake because their own names keep the full test names apart.
INSTANTIATE_TEST_SUITE_P(Fake, HostContract, ::testing::Values(maker), host_name);
INSTANTIATE_TEST_SUITE_P(Fake, HostCut, ::testing::Values(maker), host_name);

}  // namespace

// A host under test whose files are real files in a scratch directory, reached
// by their full names: what the host suite's maker of every native host
// shares. The maker adds the host itself.
#pragma once

#include "tests/host_contract.h"
#include "tests/scratch_dir.h"

class HostOnScratchFiles : public HostUnderTest {
 public:
  [[nodiscard]] std::string dos_name(const std::string& name) const override;
  void put_file(const std::string& name, const std::vector<std::uint8_t>& bytes) override;
  bool rewrite_file(const std::string& name, const std::vector<std::uint8_t>& bytes) override;
  void set_read_only(const std::string& name, bool read_only) override;
  [[nodiscard]] std::optional<std::vector<std::uint8_t>> file_bytes(
      const std::string& name) const override;

 private:
  ScratchDir dir_;
};

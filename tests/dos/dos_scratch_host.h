// The DOS host in the host suite: its scratch files are in the current
// directory, put and read through DOS as another program would, and deleted
// when the host is.
#pragma once

#include <string>
#include <vector>

#include "platform/dos/dos_host.h"
#include "tests/host_contract.h"

class DosScratchHost final : public HostUnderTest {
 public:
  DosScratchHost() = default;
  DosScratchHost(const DosScratchHost&) = delete;
  DosScratchHost& operator=(const DosScratchHost&) = delete;
  ~DosScratchHost() override;

  platform::DosServices& services() override { return host_; }
  [[nodiscard]] std::string dos_name(const std::string& name) const override;
  void put_file(const std::string& name, const std::vector<std::uint8_t>& bytes) override;
  bool rewrite_file(const std::string& name, const std::vector<std::uint8_t>& bytes) override;
  void set_read_only(const std::string& name, bool read_only) override;
  [[nodiscard]] std::optional<std::vector<std::uint8_t>> file_bytes(
      const std::string& name) const override;

 private:
  platform::dos::DosHost host_;
  mutable std::vector<std::string> names_;  // every name handed out, to delete
};

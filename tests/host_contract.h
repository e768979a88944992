// The behaviour every host's file services must show, as one parameterised
// suite: each host gives a maker for itself and a scratch place for its files,
// and instantiates HostContract with it (see tests/host_contract_test.cpp).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos_services.h"

// A host with a scratch place for its files, both gone when it is destroyed.
class HostUnderTest {
 public:
  HostUnderTest() = default;
  HostUnderTest(const HostUnderTest&) = delete;
  HostUnderTest& operator=(const HostUnderTest&) = delete;
  virtual ~HostUnderTest() = default;

  virtual platform::DosServices& services() = 0;
  // The name by which the host's open and create reach the scratch file `name`.
  [[nodiscard]] virtual std::string dos_name(const std::string& name) const = 0;
  // Puts the scratch file `name` there with `bytes`, as another program would.
  virtual void put_file(const std::string& name, const std::vector<std::uint8_t>& bytes) = 0;
  // Writes the scratch file `name` over with `bytes` in place, as another
  // program would some time after the file was last written: its
  // modification time moves on, whatever the clock's granularity. False when
  // the host kept that program out, as a holder's sharing code makes it do
  // on a host that refuses every writer while writing is denied.
  [[nodiscard]] virtual bool rewrite_file(const std::string& name,
                                          const std::vector<std::uint8_t>& bytes) = 0;
  // Gives the scratch file `name` the host's read-only mark, or takes it away.
  virtual void set_read_only(const std::string& name, bool read_only) = 0;
  // The scratch file `name` as another program sees it; nothing when there is none.
  [[nodiscard]] virtual std::optional<std::vector<std::uint8_t>> file_bytes(
      const std::string& name) const = 0;
};

// Where hosts may differ, what one does.
struct HostProperties {
  // A host may refuse more for sharing than the contract asks, as DOS does:
  // while a holder denies writing, even a writer that gives no sharing code
  // that denies writing is refused (the fake; Windows, whose share flags work
  // so). The POSIX host's locks hold only among openers that deny writing.
  bool refuses_every_writer_while_writing_is_denied = false;
  // While the tool holds the file it examines, another program's writer is
  // kept out by a lease, which that writer's open breaks: the cut is then
  // refused, since nothing shows what the writer would have done (POSIX,
  // where the kernel grants a lease).
  bool refuses_the_cut_once_a_writer_was_kept_out = false;
};

struct HostMaker {
  std::string name;  // the instantiation's parameter name
  std::function<std::unique_ptr<HostUnderTest>()> make;
  HostProperties properties;
};

// The maker of a default-made `Host` (a HostUnderTest).
template <typename Host>
HostMaker maker_for(std::string name, HostProperties properties) {
  return {std::move(name), [] { return std::unique_ptr<HostUnderTest>(std::make_unique<Host>()); },
          properties};
}

class HostContract : public ::testing::TestWithParam<HostMaker> {
 protected:
  HostContract();

  // Opens the scratch file `name`; on success `handle` is the new handle.
  platform::DosError open(const std::string& name, unsigned access, unsigned sharing,
                          std::uint16_t& handle);
  // Opens the scratch file `name`, failing the test if the host refuses.
  std::uint16_t open_or_fail(const std::string& name, unsigned access, unsigned sharing);
  // The place the pointer is moved to; fails the test if the move is refused.
  std::uint32_t move(std::uint16_t handle, platform::SeekOrigin origin, std::int32_t offset);
  // Reads up to `count` bytes at the pointer; fails the test if the read is refused.
  std::vector<std::uint8_t> read(std::uint16_t handle, std::uint16_t count);
  // The scratch file's bytes; fails the test if it is missing.
  std::vector<std::uint8_t> bytes_of(const std::string& name) const;

  std::unique_ptr<HostUnderTest> host_;
  platform::DosServices& dos_;
};

// The whole run's cut on each host's files (tests/host_cut_test.cpp); each
// host instantiates it with the maker it gives HostContract.
class HostCut : public ::testing::TestWithParam<HostMaker> {};

// "fake", "posix": the parameter's name, for the test names and their output.
std::string host_name(const ::testing::TestParamInfo<HostMaker>& info);
void PrintTo(const HostMaker& maker, std::ostream* out);

// An in-memory host for tests: files held in memory under their DOS names, a
// log of every service call, and a fault that can be armed on any call. A
// file that add_file puts there anew counts as written by another program,
// so a handle open on it cuts no more. Only
// the file services honour one: create, open, read, write and move_pointer
// give an error, and reads and writes come back short (but for a write of
// zero bytes, which cuts the file). The others (the DOS version, close, the
// console, the command tail, keys, the mouse, the end of the program) work
// whatever is armed.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/dos_services.h"
#include "platform/emulated/emulating_host.h"
#include "platform/emulated/handle_table.h"

namespace fake {

enum class Service : std::uint8_t {
  dos_version,
  create,
  open,
  close,
  read,
  write,
  move_pointer,
  command_tail,
  console_write,
  end_program,
  read_key,
  key_status,
  mouse_presses,
};

struct Call {
  explicit Call(Service called, std::uint16_t given_handle = 0, std::uint32_t given_amount = 0,
                std::string given_name = {})
      : service(called), handle(given_handle), amount(given_amount), name(std::move(given_name)) {}

  Service service;
  std::uint16_t handle = 0;  // the handle given, or the one an open or create gave
  std::uint32_t amount = 0;  // byte count asked, open mode byte, or attribute
  std::int32_t offset = 0;   // move_pointer's offset
  platform::SeekOrigin origin = platform::SeekOrigin::start;
  std::string name;  // open and create
};

// What an armed call does instead of its work.
struct Fault {
  enum class Kind : std::uint8_t { error, short_transfer };
  Kind kind = Kind::error;
  platform::DosError error_number = 0;  // for Kind::error: positive
};

// Thrown by end_program, so that a run unwinds back to the test.
struct ProgramEnded {};

class FakeDos final : public platform::emulated::EmulatingHost {
 public:
  FakeDos();

  void add_file(const std::string& name, std::vector<std::uint8_t> bytes);
  // add_file as another program that opens the file for writing does it:
  // false, and nothing written, while a handle here denies writing.
  bool write_as_another_program(const std::string& name, std::vector<std::uint8_t> bytes);
  // While `name` is read-only, opens with write access and creates are refused.
  void set_read_only(const std::string& name, bool read_only);
  [[nodiscard]] bool has_file(const std::string& name) const;
  // REQUIRES: has_file(name).
  [[nodiscard]] const std::vector<std::uint8_t>& file_bytes(const std::string& name) const;

  void set_dos_version(std::uint8_t major) { dos_version_ = major; }
  void set_command_tail(std::string tail) { command_tail_ = std::move(tail); }

  // Keys in the keyboard buffer, oldest first. Once they and the mouse
  // presses are used up, no key can ever come.
  void add_keys(const std::vector<platform::BiosKey>& keys);
  // Presses counted by the mouse driver since it last reported them.
  void add_mouse_presses(std::uint16_t left, std::uint16_t right);
  [[nodiscard]] std::size_t keys_left() const { return keys_.size(); }
  // Runs `act` once, when the next key is read: what another program does to
  // the files while the run waits for a key.
  void while_waiting_for_a_key(std::function<void(FakeDos&)> act) {
    key_wait_act_ = std::move(act);
  }

  // Call number `call_number` (1-based, counting every logged call) does `fault`.
  void arm_fault(std::size_t call_number, Fault fault);
  // Whether the fault armed on `call_number` did its work: that call was made,
  // and its service honoured the fault.
  [[nodiscard]] bool fault_taken(std::size_t call_number) const {
    return taken_faults_.contains(call_number);
  }

  [[nodiscard]] const std::vector<Call>& calls() const { return calls_; }
  [[nodiscard]] std::size_t count(Service service) const;
  [[nodiscard]] const std::string& console() const { return console_; }
  [[nodiscard]] std::size_t open_handle_count() const;
  [[nodiscard]] bool ended() const { return ended_; }

  std::uint8_t dos_version() override;
  platform::DosError create(const char* name, std::uint16_t attribute,
                            std::uint16_t& handle) override;
  platform::DosError open(const char* name, std::uint8_t mode, std::uint16_t& handle) override;
  void close(std::uint16_t handle) override;
  platform::DosError read(std::uint16_t handle, std::uint8_t* area, std::uint16_t count,
                          std::uint16_t& moved) override;
  platform::DosError write(std::uint16_t handle, const std::uint8_t* area, std::uint16_t count,
                           std::uint16_t& moved) override;
  platform::DosError move_pointer(std::uint16_t handle, platform::SeekOrigin origin,
                                  std::int32_t offset, std::uint32_t& new_position) override;
  std::optional<platform::BiosKey> read_key() override;
  platform::KeyStatus key_status() override;
  std::uint16_t mouse_presses(std::uint16_t button) override;
  std::string command_tail() override;
  void console_write(std::string_view bytes) override;
  [[noreturn]] void end_program() override;

 private:
  // What a handle holds: the file's name and its pointer.
  struct OpenFile {
    std::string name;
    std::uint32_t pointer = 0;
  };
  using Handles = platform::emulated::HandleTable<OpenFile>;

  // Logs the call; gives the fault armed on it, if any.
  std::optional<Fault> log(Call call);
  // Whether `fault`, armed on the call logged last, makes it fail with an
  // error, or shortens its transfer; either notes the fault as taken.
  bool fails(const std::optional<Fault>& fault);
  bool shortens(const std::optional<Fault>& fault);
  // `name` as its stamp shows it: its own number, its length, its change count.
  platform::emulated::FileStamp stamp_of(const std::string& name);
  // Whether a handle open on `name` satisfies `held` (its mode byte).
  template <typename Held>
  bool any_handle_on(const std::string& name, Held held);
  platform::DosError adopt(const std::string& name, std::uint8_t mode, std::uint16_t& handle);

  std::map<std::string, std::vector<std::uint8_t>> files_;
  std::set<std::string> read_only_;
  // Counts the changes of each file, by this host and by add_file alike.
  std::map<std::string, std::uint64_t> versions_;
  std::map<std::string, std::uint64_t> file_numbers_;
  Handles handles_;
  std::map<std::size_t, Fault> faults_;
  std::set<std::size_t> taken_faults_;
  std::vector<Call> calls_;
  std::deque<platform::BiosKey> keys_;
  std::function<void(FakeDos&)> key_wait_act_;
  std::array<std::uint16_t, 2> presses_{};
  std::string console_;
  std::uint8_t dos_version_ = 5;
  bool ended_ = false;
};

}  // namespace fake

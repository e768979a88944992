// Scratch files for the DOS host in the host suite.
#include "tests/dos/dos_scratch_host.h"

#include "platform/dos/interrupts.h"

namespace {

constexpr std::uint16_t chunk = 512;

// While it lives, the program uses a handle table of its own, which holds
// only the standard devices, as another program's would: the suite asks for
// a file's bytes also while it holds every handle of its own table. DOS finds
// a program's table through the size at 32h and the far pointer at 34h of its
// program segment prefix.
class OwnHandleTable {
 public:
  OwnHandleTable() {
    using namespace platform::dos;
    far_copy(data_segment(), near_offset(saved_), psp_segment, table_fields, sizeof saved_);
    std::uint8_t fields[sizeof saved_];
    const std::uint16_t size = platform::handle_limit;
    const std::uint16_t offset = near_offset(table_);
    const std::uint16_t segment = data_segment();
    const std::uint16_t words[] = {size, offset, segment};
    for (std::size_t i = 0; i < 3; ++i) {
      fields[2 * i] = static_cast<std::uint8_t>(words[i] & 0xFFu);
      fields[2 * i + 1] = static_cast<std::uint8_t>(words[i] >> 8);
    }
    const std::uint16_t old_offset = static_cast<std::uint16_t>(saved_[2] | (saved_[3] << 8));
    const std::uint16_t old_segment = static_cast<std::uint16_t>(saved_[4] | (saved_[5] << 8));
    for (std::uint8_t& entry : table_) {
      entry = unused;
    }
    far_copy(data_segment(), near_offset(table_), old_segment, old_offset,
             platform::first_file_handle);
    far_copy(psp_segment, table_fields, data_segment(), near_offset(fields), sizeof fields);
  }
  OwnHandleTable(const OwnHandleTable&) = delete;
  OwnHandleTable& operator=(const OwnHandleTable&) = delete;
  ~OwnHandleTable() {
    using namespace platform::dos;
    far_copy(psp_segment, table_fields, data_segment(), near_offset(saved_), sizeof saved_);
  }

 private:
  static constexpr std::uint16_t table_fields = 0x32;
  static constexpr std::uint8_t unused = 0xFF;
  std::uint8_t saved_[6] = {};
  std::uint8_t table_[platform::handle_limit] = {};
};

// Function 41h: deletes the file; a missing one is no failure here.
void delete_file(const std::string& name) {
  platform::dos::Registers registers;
  registers.dx = platform::dos::near_offset(name.c_str());
  platform::dos::call_dos(0x41, registers);
}

// Writes `bytes` through `handle` from its pointer on, a block at a time.
void write_blocks(platform::dos::DosHost& host, std::uint16_t handle,
                  const std::vector<std::uint8_t>& bytes) {
  for (std::size_t at = 0; at < bytes.size(); at += chunk) {
    const std::size_t left = bytes.size() - at;
    std::uint16_t moved = 0;
    host.write(handle, bytes.data() + at, static_cast<std::uint16_t>(left < chunk ? left : chunk),
               moved);
  }
}

}  // namespace

DosScratchHost::~DosScratchHost() {
  for (const std::string& name : names_) {
    delete_file(name);
  }
}

std::string DosScratchHost::dos_name(const std::string& name) const {
  names_.push_back(name);
  return name;
}

void DosScratchHost::put_file(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  std::uint16_t handle = 0;
  if (host_.create(dos_name(name).c_str(), 0, handle) != 0) {
    return;
  }
  write_blocks(host_, handle, bytes);
  host_.close(handle);
}

// As another program would: its own handle, writing denied to nobody, the
// bytes over the old ones and the file ended behind them.
bool DosScratchHost::rewrite_file(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  const OwnHandleTable own_table;
  platform::dos::DosHost writer;
  std::uint16_t handle = 0;
  const std::uint8_t write_only_deny_none =
      platform::open_mode::make(platform::open_mode::write_only, platform::open_mode::deny_none);
  if (writer.open(name.c_str(), write_only_deny_none, handle) != 0) {
    return false;
  }
  write_blocks(writer, handle, bytes);
  std::uint16_t moved = 0;
  writer.write(handle, nullptr, 0, moved);
  writer.close(handle);
  return true;
}

// Function 43h, AL 01h: sets the file's attribute word; bit 0 is read-only.
void DosScratchHost::set_read_only(const std::string& name, bool read_only) {
  platform::dos::Registers registers;
  registers.ax = 0x01;
  registers.cx = read_only ? 0x01 : 0x00;
  registers.dx = platform::dos::near_offset(name.c_str());
  platform::dos::call_dos(0x43, registers);
}

std::optional<std::vector<std::uint8_t>> DosScratchHost::file_bytes(const std::string& name) const {
  const OwnHandleTable own_table;
  platform::dos::DosHost reader;
  std::uint16_t handle = 0;
  const std::uint8_t read_only_deny_none =
      platform::open_mode::make(platform::open_mode::read_only, platform::open_mode::deny_none);
  if (reader.open(name.c_str(), read_only_deny_none, handle) != 0) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  std::uint8_t block[chunk];
  std::uint16_t moved = 0;
  while (reader.read(handle, block, chunk, moved) == 0 && moved > 0) {
    bytes.insert(bytes.end(), block, block + moved);
  }
  reader.close(handle);
  return bytes;
}

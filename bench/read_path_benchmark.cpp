// The checksum's pass over the largest declarable file, in one process so that
// no process start blurs it: as the tool makes it (a library read of each
// 512-byte block into the transfer buffer, through the POSIX host, then its
// word sum) and as the floor program makes it (64 KiB reads, summed in place).
// Their difference is what the read path costs the tool; run with
// --benchmark_repetitions and --benchmark_enable_random_interleaving so that
// both see the same machine.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "bench/floor_sum_pass.h"
#include "doslib/doslib.h"
#include "platform/posix/posix_host.h"
#include "tests/file_bytes.h"
#include "tests/mz_fixture.h"
#include "tests/scratch_dir.h"

namespace {

constexpr std::uint16_t page_size = 512;
constexpr int whole_pages = 32767;

// The largest declarable file, as the whole-run benchmark makes it, made once.
const std::string& largest_file() {
  static const ScratchDir dir;
  static const std::string path = [] {
    std::vector<std::uint8_t> bytes =
        make_mz({.last_page_bytes = 0x7FFF, .page_count = 0x8000}, 32767u * 512u + 32767u);
    set_right_checksum(bytes);
    write_bytes(dir / "largest.exe", bytes);
    return (dir / "largest.exe").string();
  }();
  return path;
}

void ToolPass(benchmark::State& state) {
  const char* const args[] = {"read_path_benchmark"};
  platform::posix::PosixHost host(1, args);
  const platform::ScopedServices installed(host);
  std::string name = largest_file();
  const CountedString file_name{static_cast<std::uint16_t>(name.size()),
                                reinterpret_cast<std::uint8_t*>(name.data())};
  constexpr std::uint16_t access = platform::open_mode::read_write;
  constexpr std::uint16_t sharing = platform::open_mode::deny_write;
  static std::array<std::uint8_t, 32768> transfer_bytes;
  TransferBuffer buffer{page_size, transfer_bytes.data()};
  for (auto _ : state) {
    FileHandle handle = 0;
    ErrorCode error = 0;
    file_open(file_name, access, sharing, handle, error);
    if (error != 0) {
      state.SkipWithError("cannot open the file");
      return;
    }
    file_seek(handle, 1);  // the first byte
    std::uint16_t sum = 0;
    std::uint16_t bytes_read = 0;
    for (int block = 0; block < whole_pages; ++block) {
      file_read(handle, buffer, bytes_read, error);
      word_sum(buffer, sum);
    }
    file_close(handle);
    if (error != 0) {
      state.SkipWithError("a read failed");
      return;
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(ToolPass)->Unit(benchmark::kMicrosecond);

void FloorPass(benchmark::State& state) {
  const std::string& name = largest_file();
  for (auto _ : state) {
    const int fd = ::open(name.c_str(), O_RDONLY);
    if (fd < 0) {
      state.SkipWithError("cannot open the file");
      return;
    }
    benchmark::DoNotOptimize(floor_sum_pass(fd, false));
    ::close(fd);
  }
}
BENCHMARK(FloorPass)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

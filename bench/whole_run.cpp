// Times whole runs of the tool against floor programs, alternating them in
// one run so that both see the same machine, and prints ratios of medians and
// the tool's peak memory.
//
// Usage: whole_run TOOL FLOOR_SUM FLOOR_OPEN [RUNS]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/mz_fixture.h"
#include "tests/scratch_dir.h"

namespace {

struct Sample {
  double seconds;
  long peak_kib;
};

// One run of `program` on `file`, in the file's directory as a user runs it,
// output to /dev/null.
Sample run_once(const std::string& program, const std::filesystem::path& path) {
  const std::string file = path.filename().string();
  const auto started = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(path.parent_path().c_str()) != 0) {
      ::_exit(126);
    }
    const int null_fd = ::open("/dev/null", O_RDWR);
    ::dup2(null_fd, STDIN_FILENO);
    ::dup2(null_fd, STDOUT_FILENO);
    ::execl(program.c_str(), program.c_str(), file.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    static_cast<void>(std::fprintf(stderr, "%s %s failed\n", program.c_str(), file.c_str()));
    std::exit(1);
  }
  return {elapsed.count(), usage.ru_maxrss};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Series {
  std::vector<double> seconds;
  long peak_kib = 0;
  void add(const Sample& sample) {
    seconds.push_back(sample.seconds);
    peak_kib = std::max(peak_kib, sample.peak_kib);
  }
};

std::filesystem::path make_file(const ScratchDir& dir, const std::string& name,
                                const MzHeader& header, std::size_t length) {
  std::vector<std::uint8_t> bytes = make_mz(header, length);
  set_right_checksum(bytes);
  write_bytes(dir / name, bytes);
  return dir / name;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    static_cast<void>(std::fputs("usage: whole_run TOOL FLOOR_SUM FLOOR_OPEN [RUNS]\n", stderr));
    return 2;
  }
  // Absolute, since each run starts in the directory of its file.
  const std::string tool = std::filesystem::absolute(argv[1]).string();
  const std::string floor_sum = std::filesystem::absolute(argv[2]).string();
  const std::string floor_open = std::filesystem::absolute(argv[3]).string();
  const int runs = argc > 4 ? static_cast<int>(std::strtol(argv[4], nullptr, 10)) : 51;

  const ScratchDir dir;
  // The largest file a header can declare: 32767 whole pages and a last page of 32767 bytes.
  const std::filesystem::path largest =
      make_file(dir, "largest.exe", {.last_page_bytes = 0x7FFF, .page_count = 0x8000},
                32767u * 512u + 32767u);
  const std::filesystem::path program_50k = make_file(dir, "p50k.exe", {.page_count = 100}, 51200);
  const std::filesystem::path program_1k = make_file(dir, "p1k.exe", {.page_count = 2}, 1024);

  Series tool_largest, floor_largest, tool_50k, floor_50k, tool_1k;
  // Each comparison alternates its two programs, the one going first changing
  // every round, so that neither always follows the other (or a large run).
  const auto compare = [runs](const std::string& first, const std::string& second,
                              const std::filesystem::path& file, Series& first_series,
                              Series& second_series) {
    for (int warm = 0; warm < 3; ++warm) {
      run_once(first, file);
      run_once(second, file);
    }
    for (int i = 0; i < runs; ++i) {
      if (i % 2 == 0) {
        first_series.add(run_once(first, file));
        second_series.add(run_once(second, file));
      } else {
        second_series.add(run_once(second, file));
        first_series.add(run_once(first, file));
      }
    }
  };
  compare(tool, floor_sum, largest, tool_largest, floor_largest);
  compare(tool, floor_open, program_50k, tool_50k, floor_50k);
  for (int i = 0; i < runs; ++i) {
    tool_1k.add(run_once(tool, program_1k));
  }
  const double a_tool = median(tool_largest.seconds);
  const double a_floor = median(floor_largest.seconds);
  const double b_tool = median(tool_50k.seconds);
  const double b_floor = median(floor_50k.seconds);
  std::printf("runs of each: %d (medians)\n", runs);
  std::printf(
      "(a) largest file, 16,809,983 bytes: tool %.3f ms, floor (64 KiB reads + sum) %.3f ms,"
      " ratio %.2f\n",
      a_tool * 1e3, a_floor * 1e3, a_tool / a_floor);
  std::printf("(b) 50 KB program: tool %.3f ms, floor (open + 512-byte read) %.3f ms, ratio %.2f\n",
              b_tool * 1e3, b_floor * 1e3, b_tool / b_floor);
  std::printf(
      "peak memory of the tool: 1 KB file %ld KiB, 16 MB file %ld KiB, 50 KB file %ld KiB\n",
      tool_1k.peak_kib, tool_largest.peak_kib, tool_50k.peak_kib);
  return 0;
}

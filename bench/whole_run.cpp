// Times whole runs of the tool against floor programs, alternating them in
// one run so that both see the same machine, and measures the peak memory of
// the tool, of the floor program on the largest file and of an empty static
// program. Every time and peak is the median of many runs, given with its
// interquartile range; the instructions of one run, counted under callgrind,
// come last.
//
// Usage: whole_run TOOL FLOOR_SUM FLOOR_COPY FLOOR_OPEN FLOOR_EMPTY [RUNS]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/file_bytes.h"
#include "tests/mz_fixture.h"
#include "tests/scratch_dir.h"

namespace {

[[noreturn]] void fail(const std::string& what) {
  static_cast<void>(std::fprintf(stderr, "%s\n", what.c_str()));
  std::exit(1);
}

void check_status(int status, const std::string& program, const std::string& file) {
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fail(program + " " + file + " failed");
  }
}

// The time of one run of `program` on `file`, in the file's directory as a user
// runs it, output to /dev/null: from the spawn to the reaping of the child.
double timed_run(const std::string& program, const std::filesystem::path& path) {
  const std::string file = path.filename().string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, path.parent_path().c_str());
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const char* const args[] = {program.c_str(), file.c_str(), nullptr};
  const auto started = std::chrono::steady_clock::now();
  pid_t pid = 0;
  // posix_spawn's argument vector is not const for historical reasons only.
  if (::posix_spawn(&pid, program.c_str(), &actions, nullptr, const_cast<char* const*>(args),
                    environ) != 0) {
    fail("cannot start " + program);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
  posix_spawn_file_actions_destroy(&actions);
  check_status(status, program, file);
  return elapsed.count();
}

// The instructions that one run of `program` on `file` executes, as callgrind
// counts them: unlike times, the same from run to run and on a busy machine.
// -1 when valgrind cannot be run.
long instructions_of(const std::string& program, const std::filesystem::path& path) {
  const std::string file = path.filename().string();
  int report[2];
  if (::pipe(report) != 0) {
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, path.parent_path().c_str());
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, report[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, report[0]);
  const char* const args[] = {"valgrind",      "--tool=callgrind", "--callgrind-out-file=/dev/null",
                              program.c_str(), file.c_str(),       nullptr};
  pid_t pid = 0;
  const int started =
      ::posix_spawnp(&pid, "valgrind", &actions, nullptr, const_cast<char* const*>(args), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(report[1]);
  std::string said;
  char chunk[4096];
  ssize_t n = 0;
  while (started == 0 && (n = ::read(report[0], chunk, sizeof chunk)) > 0) {
    said.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(report[0]);
  if (started != 0) {
    return -1;
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  const std::string::size_type at = said.find("Collected : ");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || at == std::string::npos) {
    return -1;
  }
  return std::strtol(said.c_str() + at + std::strlen("Collected : "), nullptr, 10);
}

// What /proc/PID/status gives of a process's resident memory, in KiB: its
// peak, and how much of what it holds now is its own and how much is mapped
// files; and from /proc/PID/maps, how much of files it has mapped at all.
// Mapped files become resident in whole blocks of pages around each page
// touched (fault-around), so the resident part of a program's own file
// follows its size more than its use.
struct Resident {
  long peak_kib = -1;
  long anonymous_kib = -1;
  long file_kib = -1;
  long file_mapped_kib = -1;
};

// The KiB of files that `pid` has mapped: its mappings that name an inode.
long file_mapped_kib(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  long total = 0;
  std::string line;
  while (std::getline(maps, line)) {
    // start-end perms offset device inode [path]
    std::istringstream fields(line);
    std::string range;
    std::string perms;
    std::string offset;
    std::string device;
    unsigned long inode = 0;
    if (fields >> range >> perms >> offset >> device >> inode && inode != 0) {
      const std::size_t dash = range.find('-');
      const unsigned long start = std::stoul(range.substr(0, dash), nullptr, 16);
      const unsigned long end = std::stoul(range.substr(dash + 1), nullptr, 16);
      total += static_cast<long>((end - start) / 1024);
    }
  }
  return total;
}

Resident resident_now(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  Resident resident;
  const std::pair<const char*, long Resident::*> fields[] = {{"VmHWM:", &Resident::peak_kib},
                                                             {"RssAnon:", &Resident::anonymous_kib},
                                                             {"RssFile:", &Resident::file_kib}};
  std::string line;
  while (std::getline(status, line)) {
    for (const auto& [name, field] : fields) {
      if (line.starts_with(name)) {
        resident.*field = std::strtol(line.c_str() + std::strlen(name), nullptr, 10);
      }
    }
  }
  resident.file_mapped_kib = file_mapped_kib(pid);
  if (resident.peak_kib < 0 || resident.anonymous_kib < 0 || resident.file_kib < 0 ||
      resident.file_mapped_kib <= 0) {
    fail("no resident memory figures for the child");
  }
  return resident;
}

// The peak resident memory of one run of `program` on `file`, from the child's
// own accounting: it is traced, and its VmHWM is read when it stops on its way
// out, before its memory is given back. (wait4's ru_maxrss would also count the
// forked copy of this program that the child was before its exec.)
Resident peak_run(const std::string& program, const std::filesystem::path& path) {
  const std::string file = path.filename().string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null_fd = ::open("/dev/null", O_RDWR);
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0 ||
        ::chdir(path.parent_path().c_str()) != 0 || null_fd < 0 ||
        ::dup2(null_fd, STDIN_FILENO) < 0 || ::dup2(null_fd, STDOUT_FILENO) < 0) {
      ::_exit(126);
    }
    ::execl(program.c_str(), program.c_str(), file.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  Resident peak;
  bool exit_seen = false;
  int status = 0;
  // The first stop is the exec; the exit stop follows; other signals are passed on.
  while (::waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
    int pass_on = 0;
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      peak = resident_now(pid);
      exit_seen = true;
    } else if (WSTOPSIG(status) == SIGTRAP && !exit_seen) {
      ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
    } else {
      pass_on = WSTOPSIG(status);
    }
    ::ptrace(PTRACE_CONT, pid, nullptr, pass_on);
  }
  check_status(status, program, file);
  if (!exit_seen) {
    fail(program + " ended without its exit stop");
  }
  return peak;
}

// The median and the quartiles of a series.
struct Spread {
  double low_quartile;
  double median;
  double high_quartile;
};

Spread spread_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const auto at = [&values](double fraction) {
    return values[static_cast<std::size_t>(std::lround(fraction * double(values.size() - 1)))];
  };
  return {at(0.25), at(0.5), at(0.75)};
}

void print_time(const char* what, const std::vector<double>& seconds) {
  const Spread s = spread_of(seconds);
  std::printf("    %-40s %8.3f ms  (quartiles %.3f-%.3f)\n", what, s.median * 1e3,
              s.low_quartile * 1e3, s.high_quartile * 1e3);
}

// Prints the median peak of `runs` with its quartiles, and the medians of the
// parts held at the exit; gives the median peak.
double print_memory(const char* what, const std::vector<Resident>& runs) {
  const auto spread_of_field = [&runs](long Resident::*field) {
    std::vector<double> kib;
    kib.reserve(runs.size());
    for (const Resident& run : runs) {
      kib.push_back(double(run.*field));
    }
    return spread_of(kib);
  };
  const Spread peak = spread_of_field(&Resident::peak_kib);
  std::printf(
      "    %-40s %8.0f KiB (quartiles %.0f-%.0f; at exit %.0f own + %.0f files of %.0f mapped)\n",
      what, peak.median, peak.low_quartile, peak.high_quartile,
      spread_of_field(&Resident::anonymous_kib).median, spread_of_field(&Resident::file_kib).median,
      spread_of_field(&Resident::file_mapped_kib).median);
  return peak.median;
}

// 16809471 as "16,809,471".
std::string with_thousands(long value) {
  const std::string digits = std::to_string(value);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) {
      grouped.push_back(',');
    }
    grouped.push_back(digits[i]);
  }
  return grouped;
}

struct TestFile {
  std::filesystem::path path;
  long declared_length;
};

TestFile make_file(const ScratchDir& dir, const std::string& name, const MzHeader& header,
                   std::size_t length) {
  std::vector<std::uint8_t> bytes = make_mz(header, length);
  set_right_checksum(bytes);
  write_bytes(dir / name, bytes);
  return {dir / name, declared_pages(bytes).length};
}

// Runs are made of a fresh copy of each program, given by its absolute path
// since each run starts in the directory of its file. How much of a mapped
// binary a process has resident depends on how the page cache holds that file
// (the kernel maps a whole cached folio, or the pages around a fault, at once),
// and that depends on how the file came into the cache: a build, a copy, a
// read back after eviction. Copies written alike are held alike, so that their
// peaks compare like for like.
std::string copy_program(const ScratchDir& dir, const char* program, const std::string& name) {
  const std::filesystem::path copy = dir / name;
  std::filesystem::copy_file(program, copy);
  return std::filesystem::absolute(copy).string();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    static_cast<void>(std::fputs(
        "usage: whole_run TOOL FLOOR_SUM FLOOR_COPY FLOOR_OPEN FLOOR_EMPTY [RUNS]\n", stderr));
    return 2;
  }
  const int runs = argc > 6 ? static_cast<int>(std::strtol(argv[6], nullptr, 10)) : 51;
  if (runs < 1) {
    fail("RUNS must be at least 1");
  }

  const ScratchDir dir;
  const std::string tool = copy_program(dir, argv[1], "tool");
  const std::string floor_sum = copy_program(dir, argv[2], "floor_sum");
  const std::string floor_copy = copy_program(dir, argv[3], "floor_copy");
  const std::string floor_open = copy_program(dir, argv[4], "floor_open");
  const std::string floor_empty = copy_program(dir, argv[5], "floor_empty");
  // The largest file a header can declare: 32767 whole pages (page count
  // 8000h, which counts the partly filled last page and wraps to 7FFFh whole
  // ones) and a last page of 32767 bytes, summed whole.
  const TestFile largest =
      make_file(dir, "largest.exe", {.last_page_bytes = 0x7FFF, .page_count = 0x8000},
                32767u * 512u + 32767u);
  const TestFile program_50k = make_file(dir, "p50k.exe", {.page_count = 100}, 51200);
  const TestFile program_1k = make_file(dir, "p1k.exe", {.page_count = 2}, 1024);

  // Each comparison alternates its programs, the one going first changing
  // every round, so that none always follows another (or a large run), and
  // all see the machine as it is at the time: its speed drifts within a run.
  const auto compare = [runs](const std::vector<const std::string*>& programs,
                              const std::filesystem::path& file,
                              const std::vector<std::vector<double>*>& times) {
    for (int warm = 0; warm < 3; ++warm) {
      for (const std::string* program : programs) {
        timed_run(*program, file);
      }
    }
    const std::size_t count = programs.size();
    for (int i = 0; i < runs; ++i) {
      for (std::size_t k = 0; k < count; ++k) {
        const std::size_t which = (static_cast<std::size_t>(i) + k) % count;
        times[which]->push_back(timed_run(*programs[which], file));
      }
    }
  };
  std::vector<double> tool_largest, floor_largest, copy_largest, tool_50k, floor_50k, tool_50k_sum,
      floor_50k_sum;
  // The copying floor runs in the same rounds as the tool and the floor, so
  // that the three compare like for like.
  compare({&tool, &floor_sum, &floor_copy}, largest.path,
          {&tool_largest, &floor_largest, &copy_largest});
  compare({&tool, &floor_open}, program_50k.path, {&tool_50k, &floor_50k});
  compare({&tool, &floor_sum}, program_50k.path, {&tool_50k_sum, &floor_50k_sum});

  std::vector<Resident> peak_1k, peak_largest, peak_floor_largest, peak_empty;
  for (int i = 0; i < runs; ++i) {
    peak_1k.push_back(peak_run(tool, program_1k.path));
    peak_largest.push_back(peak_run(tool, largest.path));
    peak_floor_largest.push_back(peak_run(floor_sum, largest.path));
    peak_empty.push_back(peak_run(floor_empty, program_1k.path));
  }

  std::printf("runs of each: %d; medians, with the quartiles of the runs\n", runs);
  std::printf("(a) largest file, %s bytes declared and summed:\n",
              with_thousands(largest.declared_length).c_str());
  print_time("tool", tool_largest);
  print_time("floor (64 KiB reads, vectorised sum)", floor_largest);
  std::printf("    ratio of medians %.2f\n",
              spread_of(tool_largest).median / spread_of(floor_largest).median);
  std::printf("(a') in the same rounds, the floor that copies each block first:\n");
  print_time("floor with that copy (memcpy of each block)", copy_largest);
  std::printf("    ratio of medians to the floor %.2f; the tool's to this one %.2f\n",
              spread_of(copy_largest).median / spread_of(floor_largest).median,
              spread_of(tool_largest).median / spread_of(copy_largest).median);
  std::printf("(b) 50 KB program, %s bytes declared:\n",
              with_thousands(program_50k.declared_length).c_str());
  print_time("tool", tool_50k);
  print_time("floor (open + one 512-byte read)", floor_50k);
  std::printf("    ratio of medians %.2f\n",
              spread_of(tool_50k).median / spread_of(floor_50k).median);
  std::printf("(b') the same program against the floor that reads and sums it:\n");
  print_time("tool", tool_50k_sum);
  print_time("floor (64 KiB reads, vectorised sum)", floor_50k_sum);
  std::printf("    ratio of medians %.2f\n",
              spread_of(tool_50k_sum).median / spread_of(floor_50k_sum).median);
  std::printf("(c) peak resident memory (VmHWM of the child at its exit):\n");
  const double small = print_memory("tool, 1 KB file", peak_1k);
  const double large = print_memory("tool, largest file", peak_largest);
  const double floor = print_memory("floor (64 KiB reads), largest file", peak_floor_largest);
  const double empty = print_memory("empty static program", peak_empty);
  std::printf(
      "    largest / 1 KB %.2f; largest / floor %.2f; 1 KB / empty %.2f; largest / empty %.2f\n",
      large / small, large / floor, small / empty, large / empty);
  std::printf("(f) instructions of one run (callgrind):\n");
  const std::pair<const char*, std::pair<const std::string*, const TestFile*>> counted[] = {
      {"tool, largest file", {&tool, &largest}},
      {"floor_sum, largest file", {&floor_sum, &largest}},
      {"floor_copy, largest file", {&floor_copy, &largest}},
      {"tool, 50 KB program", {&tool, &program_50k}},
      {"floor_sum, 50 KB program", {&floor_sum, &program_50k}},
      {"floor_open, 50 KB program", {&floor_open, &program_50k}},
      {"tool, 1 KB file", {&tool, &program_1k}}};
  for (const auto& [what, run] : counted) {
    const long count = instructions_of(*run.first, run.second->path);
    if (count < 0) {
      std::printf("    valgrind cannot be run: no counts\n");
      break;
    }
    std::printf("    %-40s %12s\n", what, with_thousands(count).c_str());
  }
  return 0;
}

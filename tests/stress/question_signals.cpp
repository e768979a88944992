// The signal stress run of the length question: the built tool, run many
// times on a padded sample as a foreground job on a pseudo-terminal, gets one
// signal each time at a random moment around the question, and every run must
// end within its bound with the terminal in its starting mode, the file
// unchanged, and the exit status and output that the signal allows.
//
//   question_signals [--seed N] [--trials N] [--min-trials N] [--workers N]
//                    [--time-limit SECONDS] TOOL SAMPLE
//
// Defaults: a random seed (printed; give it again to repeat the plans),
// 10000 trials, one worker process per CPU, 300 s. No trial starts after the
// time limit; the run fails when fewer than --min-trials (default: all of
// them) ran, since a shorter run proves less. Exit status 0 when it passes,
// 1 on any failure, 2 on bad arguments.
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <random>
#include <string>

#include "tests/file_bytes.h"
#include "tests/stress/stress_summary.h"
#include "tests/stress/trial_pool.h"

namespace {

struct Options {
  std::uint64_t seed = std::random_device{}();
  std::uint32_t trials = 10000;
  std::optional<std::uint32_t> min_trials;
  unsigned workers = static_cast<unsigned>(::sysconf(_SC_NPROCESSORS_ONLN));
  std::chrono::seconds time_limit{300};
  std::string tool;
  std::string sample;
};

std::optional<Options> parse(int argc, char** argv) {
  Options options;
  try {
    int i = 1;
    for (; i + 1 < argc && std::string(argv[i]).starts_with("--"); i += 2) {
      const std::string name = argv[i];
      const std::uint64_t value = std::stoull(argv[i + 1]);
      if (name == "--seed") {
        options.seed = value;
      } else if (name == "--trials") {
        options.trials = static_cast<std::uint32_t>(value);
      } else if (name == "--min-trials") {
        options.min_trials = static_cast<std::uint32_t>(value);
      } else if (name == "--workers" && value > 0) {
        options.workers = static_cast<unsigned>(value);
      } else if (name == "--time-limit") {
        options.time_limit = std::chrono::seconds(value);
      } else {
        return std::nullopt;
      }
    }
    if (argc - i != 2) {
      return std::nullopt;
    }
    options.tool = std::filesystem::absolute(argv[i]);  // the tool runs in a scratch directory
    options.sample = argv[i + 1];
  } catch (const std::logic_error&) {  // not a number
    return std::nullopt;
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = parse(argc, argv);
  if (!options) {
    std::cerr << "usage: question_signals [--seed N] [--trials N] [--min-trials N] "
                 "[--workers N] [--time-limit SECONDS] TOOL SAMPLE\n";
    return 2;
  }
  // As an XMODEM transfer leaves it: padded to 128-byte blocks with 1Ah.
  std::vector<std::uint8_t> padded = read_bytes(options->sample);
  const std::size_t size = padded.size();
  padded.resize((size + 127) / 128 * 128, 0x1A);
  if (size == 0 || padded.size() == size) {
    std::cerr << options->sample << ": empty or filling whole 128-byte blocks: no question\n";
    return 2;
  }
  // SIGQUIT dumps core by default; thousands of dumps are of no use here.
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);

  std::cout << "question_signals: seed " << options->seed << ", " << options->trials << " trials, "
            << options->workers << " workers, time limit " << options->time_limit.count() << " s"
            << std::endl;  // before the workers are forked
  const auto begun = std::chrono::steady_clock::now();
  const PoolResult pool =
      run_pool({options->trials, options->workers, options->time_limit}, [&](std::uint32_t index) {
        return run_trial(plan_trial(options->seed, index), options->tool, padded);
      });
  const RunTotals totals{options->seed, options->trials,
                         options->min_trials.value_or(options->trials),
                         std::chrono::steady_clock::now() - begun};
  return print_summary(std::cout, totals, pool) ? 0 : 1;
}

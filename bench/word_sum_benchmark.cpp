// The word sum on 512-byte blocks, the checksum's inner loop.
#include <benchmark/benchmark.h>

#include <vector>

#include "doslib/doslib.h"

namespace {

void WordSumOf512ByteBlocks(benchmark::State& state) {
  std::vector<std::uint8_t> bytes(512);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<std::uint8_t>(i * 31 + 7);
  }
  const CountedString block{512, bytes.data()};
  std::uint16_t sum = 0;
  for (auto _ : state) {
    word_sum(block, sum);
    benchmark::DoNotOptimize(sum);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 512);
}
BENCHMARK(WordSumOf512ByteBlocks);

}  // namespace

BENCHMARK_MAIN();

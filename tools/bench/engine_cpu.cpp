// The engine's own CPU time per sample, apart from the device: what a run computes for one
// sample across its passes (keep the original, scramble, CRC-32 when writing, CRC-32 when
// verifying). Compare samples x this with a run's device time (tools/bench/compare_f3.sh).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/crc32.h"
#include "engine/random.h"
#include "engine/scramble.h"

namespace {

void BM_SampleCompute(benchmark::State& state) {
    kov::BuildCrcTable();
    std::vector<std::uint8_t> pattern(4096), block(4096), original(4096);
    kov::FillRandom(pattern.data(), pattern.size());
    kov::FillRandom(block.data(), block.size());
    for (auto _ : state) {
        std::memcpy(original.data(), block.data(), block.size());
        kov::ScrambleWithPattern(block.data(), pattern.data(), block.size(), 0);
        benchmark::DoNotOptimize(kov::CalcCrc32(block.data(), block.size()));
        benchmark::DoNotOptimize(kov::CalcCrc32(block.data(), block.size()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 4096 * 2);
}
BENCHMARK(BM_SampleCompute);

void BM_Crc32Block(benchmark::State& state) {
    kov::BuildCrcTable();
    std::vector<std::uint8_t> block(4096);
    kov::FillRandom(block.data(), block.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(kov::CalcCrc32(block.data(), block.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 4096);
}
BENCHMARK(BM_Crc32Block);

}  // namespace

BENCHMARK_MAIN();

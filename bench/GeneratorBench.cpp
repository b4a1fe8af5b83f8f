// The generator's refill and a block fill, fast and literal side by side.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "ISAACP.h"
#include "LiteralIsaac.h"

namespace {

IsaacState StartingState()
{
    IsaacState state;
    std::memset(&state, 0, sizeof state);
    for (int i = 0; i < PoolWords; i++) state.pool[i] = uint32_t(i) * 0x9E3779B9u + 0x7F4A7C15u;
    for (int round = 0; round < 4; round++) LiteralRefill(state);
    return state;
}

template <void (*refill)(IsaacState&)>
void RefillWords(benchmark::State& run)
{
    IsaacState state = StartingState();
    for (auto _ : run) {
        refill(state);
        benchmark::DoNotOptimize(state.results);
        benchmark::ClobberMemory();
    }
    run.counters["words/s"] = benchmark::Counter(double(run.iterations()) * PoolWords, benchmark::Counter::kIsRate);
    run.SetBytesProcessed(int64_t(run.iterations()) * PoolWords * 4);
}

template <void (*fill)(IsaacState&, uint8_t*, int32_t)>
void FillBlock(benchmark::State& run)
{
    constexpr int32_t BlockSize = 1 << 20;
    static std::vector<uint8_t> block(BlockSize);
    IsaacState state = StartingState();
    for (auto _ : run) {
        fill(state, block.data(), BlockSize);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    run.counters["words/s"] = benchmark::Counter(double(run.iterations()) * BlockSize / 4, benchmark::Counter::kIsRate);
    run.SetBytesProcessed(int64_t(run.iterations()) * BlockSize);
}

} // namespace

BENCHMARK(RefillWords<Refill>)->Name("Refill/fast");
BENCHMARK(RefillWords<LiteralRefill>)->Name("Refill/literal");
BENCHMARK(FillBlock<FillBytes>)->Name("FillBytes1MiB/fast");
BENCHMARK(FillBlock<LiteralFillBytes>)->Name("FillBytes1MiB/literal");

BENCHMARK_MAIN();

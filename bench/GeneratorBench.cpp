// The generator's refill and a block fill, fast and literal side by side, in
// nanoseconds and in cycles a word. Virtual machines rarely let a process read
// the cycle counter's true rate, so the clock is measured here, in the same
// process, by a chain of dependent additions, each of which takes one cycle
// on every processor this runs on.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ISAACP/ISAACP.h"
#include "reference/LiteralIsaac.h"

namespace {

using Clock = std::chrono::steady_clock;

// Cycles a second, from the best of several timed runs of a dependent chain.
double MeasuredClockHz()
{
    constexpr long Rounds = 20'000'000, AddsPerRound = 10;
    double best = 0;
    for (int attempt = 0; attempt < 7; attempt++) {
        uint64_t value = 0;
        auto start = Clock::now();
        for (long round = 0; round < Rounds; round++)
            __asm__ volatile("add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
                             "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0"
                             : "+r"(value));
        std::chrono::duration<double> elapsed = Clock::now() - start;
        double hz = double(Rounds * AddsPerRound) / elapsed.count();
        if (hz > best) best = hz;
    }
    return best;
}

const double ClockHz = [] {
    double hz = MeasuredClockHz();
    std::fprintf(stderr, "clock measured by a dependent-add chain: %.3f GHz\n", hz / 1e9);
    return hz;
}();

// Reports the time per word of the timed loop both ways, in ns and in cycles.
void CountWords(benchmark::State& run, Clock::time_point start, double words)
{
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.counters["ns/word"] = seconds * 1e9 / words;
    run.counters["cycles/word"] = seconds * ClockHz / words;
}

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
    Clock::time_point start = Clock::now();
    for (auto _ : run) {
        refill(state);
        benchmark::DoNotOptimize(state.results);
        benchmark::ClobberMemory();
    }
    CountWords(run, start, double(run.iterations()) * PoolWords);
    run.SetBytesProcessed(int64_t(run.iterations()) * PoolWords * 4);
}

template <void (*fill)(IsaacState&, uint8_t*, int32_t)>
void FillBlock(benchmark::State& run)
{
    constexpr int32_t BlockSize = 1 << 20;
    static std::vector<uint8_t> block(BlockSize);
    IsaacState state = StartingState();
    Clock::time_point start = Clock::now();
    for (auto _ : run) {
        fill(state, block.data(), BlockSize);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    CountWords(run, start, double(run.iterations()) * BlockSize / 4);
    run.SetBytesProcessed(int64_t(run.iterations()) * BlockSize);
}

} // namespace

BENCHMARK(RefillWords<Refill>)->Name("Refill/fast");
BENCHMARK(RefillWords<LiteralRefill>)->Name("Refill/literal");
BENCHMARK(FillBlock<FillBytes>)->Name("FillBytes1MiB/fast");
BENCHMARK(FillBlock<LiteralFillBytes>)->Name("FillBytes1MiB/literal");

BENCHMARK_MAIN();

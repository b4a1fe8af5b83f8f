// The generator's refill and a block fill, fast and literal side by side, in
// nanoseconds and in cycles a word, each beside the floor that the refill's
// chain sets on this processor. Virtual machines rarely let a process read
// the cycle counter's true rate, so the clock is measured here, in the same
// process, by a chain of dependent additions, each of which takes one cycle
// on every processor this runs on.
//
// The floor: every step of the refill finds the next step's offset with one
// unscaled load from the shadow table and one XOR, and no step can start
// before the one before it has that offset. A dependent chain of exactly that
// load and XOR, timed here, is as fast as any refill can be; fill ÷ floor is
// what the fast code is judged by, on any processor, with no clock in it.
//
// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <vector>

#include "ISAACP/ISAACP.h"
#include "bench/Chain.h"
#include "reference/LiteralIsaac.h"
#include "tool/Platform.h"
#include "tool/WriteLoop.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A dependent chain of additions, eight a round, one a cycle on every
// processor this runs on; the seconds it took.
constexpr long AddsPerRound = 8;

double TimeDependentAdds(long rounds)
{
    uint64_t value = 0;
    Clock::time_point start = Clock::now();
    for (long round = 0; round < rounds; round++)
        __asm__ volatile("add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
                         "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0"
                         : "+r"(value));
    return Seconds(start);
}

// Cycles a second, from the best of several timed runs of a dependent chain.
double MeasuredClockHz()
{
    constexpr long Rounds = 25'000'000;
    double best = 0;
    for (int attempt = 0; attempt < 7; attempt++) {
        double hz = double(Rounds * AddsPerRound) / TimeDependentAdds(Rounds);
        if (hz > best) best = hz;
    }
    return best;
}

const double ClockHz = [] {
    double hz = MeasuredClockHz();
    std::fprintf(stderr, "clock measured by a dependent-add chain: %.3f GHz\n", hz / 1e9);
    return hz;
}();

constexpr long ChainSteps = 1 << 18;
alignas(64) uint32_t ChainTable[256];

void RunChain(const uint32_t* table)
{
    RunChainSteps(table, ChainSteps);
}

// Nanoseconds a step of the chain, the best of several runs.
double MeasuredFloorNs()
{
    double best = 0;
    for (int attempt = 0; attempt < 15; attempt++) {
        auto start = Clock::now();
        RunChain(ChainTable);
        double ns = Seconds(start) * 1e9 / ChainSteps;
        if (best == 0 || ns < best) best = ns;
    }
    return best;
}

const double FloorNs = [] {
    double ns = MeasuredFloorNs();
    std::fprintf(stderr, "the refill's chain (one unscaled load and one XOR a step): %.3f ns a step\n", ns);
    return ns;
}();

// Reports the time per word of the timed loop in ns and in cycles.
void CountWords(benchmark::State& run, double seconds, double words)
{
    run.counters["ns/word"] = seconds * 1e9 / words;
    run.counters["cycles/word"] = seconds * ClockHz / words;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Times `work` (which makes `words` words) and the chain's floor one after
// the other in every iteration, and reports, beside the time a word, the
// work's time a word over the chain's time a step two ways: the best over
// the best (x_floor), from moments when nothing else ran, and the typical
// one (x_floor_median), the median of each iteration's pair, which is what a
// whole run pays; a change of clock speed moves both halves of a pair alike.
template <typename Work>
void AgainstFloor(benchmark::State& run, double words, Work work)
{
    double total = 0, bestWork = 0, bestChain = 0;
    std::vector<double> workTimes, chainTimes, ratios;
    for (auto _ : run) {
        Clock::time_point start = Clock::now();
        work();
        double seconds = Seconds(start);
        total += seconds;
        start = Clock::now();
        RunChain(ChainTable);
        double chain = Seconds(start);
        if (bestWork == 0 || seconds < bestWork) bestWork = seconds;
        if (bestChain == 0 || chain < bestChain) bestChain = chain;
        workTimes.push_back(seconds);
        chainTimes.push_back(chain);
        ratios.push_back((seconds / words) / (chain / ChainSteps));
    }
    CountWords(run, total, double(run.iterations()) * words);
    run.counters["floor_ns"] = bestChain * 1e9 / ChainSteps;
    run.counters["x_floor"] = (bestWork / words) / (bestChain / ChainSteps);
    run.counters["ns/word_median"] = Median(workTimes) * 1e9 / words;
    run.counters["floor_ns_median"] = Median(chainTimes) * 1e9 / ChainSteps;
    run.counters["x_floor_median"] = Median(ratios);
}

// The refill's memory traffic around the same chain, with none of its
// arithmetic: each step takes the next offset from the shadow table with one
// load XORed into a fixed offset, stores the offset it was given into the
// table, reads the pool word at that offset and stores it back changed, and
// stores a result word into the block, as a refill step does. The table
// starts with offsets spread over the whole of it, so that loads meet recent
// stores as often as in a refill. What this costs above the bare chain is
// what the memory pattern alone sets on the processor at hand, before any of
// the refill's other work. The step is written out, like the bare chain, so
// that the table's base register is one the load pays nothing for.
struct StoredChain {
    alignas(64) uint32_t shadow[PoolWords];
    alignas(64) uint32_t pool[PoolWords];
    alignas(64) uint32_t offsets[PoolWords];
};

void RunStoredChain(StoredChain& chain, uint8_t* block, long steps)
{
    uint64_t k = 0;
    for (long step = 0; step < steps; step += PoolWords) {
        for (long i = 0; i < PoolWords; i++) {
            uint64_t next, word;
            __asm__ volatile("movl (%[offsets],%[i],4), %k[next]\n\t"
                             "xorl (%%rsi,%[k]), %k[next]\n\t"
                             "movl %k[k], (%%rsi,%[i],4)\n\t"
                             "movl (%%rdi,%[k]), %k[word]\n\t"
                             "movl %k[word], (%[block],%[i],4)\n\t"
                             "incl %k[word]\n\t"
                             "movl %k[word], (%%rdi,%[i],4)\n\t"
                             "movq %[next], %[k]"
                             : [k] "+r"(k), [next] "=&r"(next), [word] "=&r"(word)
                             : "S"(chain.shadow), "D"(chain.pool), [offsets] "r"(chain.offsets), [block] "r"(block),
                               [i] "r"(i)
                             : "memory");
        }
        block += 4 * PoolWords;
    }
}

void ChainWithStores(benchmark::State& run)
{
    static std::vector<uint8_t> block(BlockSize);
    static StoredChain chain;
    for (int i = 0; i < PoolWords; i++) {
        chain.shadow[i] = (uint32_t(i) * 167u % PoolWords) * 4;
        chain.offsets[i] = (uint32_t(i) * 89u % PoolWords) * 4;
        chain.pool[i] = uint32_t(i);
    }
    AgainstFloor(run, double(BlockSize) / 4, [&] {
        RunStoredChain(chain, block.data(), BlockSize / 4);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    });
}

// How much of its core this process has: independent additions a cycle,
// timed against a dependent chain of them, one a cycle. A core of its own
// runs about four a cycle; a core that another thread shares, as the
// processors of a virtual machine often are, runs about half as many. That
// halves the refill's rate of instructions but hardly touches the chain's
// latency, so the fill's ratio to its floor rises and falls with this figure.
void CoreShare(benchmark::State& run)
{
    constexpr long Rounds = 1'000'000;
    std::vector<double> ratios;
    for (auto _ : run) {
        uint64_t a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0, h = 0;
        Clock::time_point start = Clock::now();
        for (long round = 0; round < Rounds; round++)
            __asm__ volatile("add $1, %0\n\tadd $1, %1\n\tadd $1, %2\n\tadd $1, %3\n\t"
                             "add $1, %4\n\tadd $1, %5\n\tadd $1, %6\n\tadd $1, %7"
                             : "+r"(a), "+r"(b), "+r"(c), "+r"(d), "+r"(e), "+r"(f), "+r"(g), "+r"(h));
        double independent = Seconds(start);
        ratios.push_back(TimeDependentAdds(Rounds) / independent);
    }
    run.counters["adds_a_cycle_median"] = Median(ratios);
}

void ChainFloor(benchmark::State& run)
{
    Clock::time_point start = Clock::now();
    for (auto _ : run) RunChain(ChainTable);
    CountWords(run, Seconds(start), double(run.iterations()) * ChainSteps);
}

IsaacState StartingState()
{
    IsaacState state;
    std::memset(&state, 0, sizeof state);
    for (int i = 0; i < PoolWords; i++) state.pool[i] = uint32_t(i) * 0x9E3779B9u + 0x7F4A7C15u;
    for (int round = 0; round < 4; round++) LiteralRefill(state);
    return state;
}

// A thousand refills in a row, so that one timing is about as long as the
// chain's.
template <void (*refill)(IsaacState&)>
void RefillWords(benchmark::State& run)
{
    constexpr int Refills = 1000;
    IsaacState state = StartingState();
    AgainstFloor(run, double(Refills) * PoolWords, [&] {
        for (int round = 0; round < Refills; round++) {
            refill(state);
            benchmark::DoNotOptimize(state.results);
            benchmark::ClobberMemory();
        }
    });
    run.SetBytesProcessed(int64_t(run.iterations()) * Refills * PoolWords * 4);
}

template <void (*fill)(IsaacState&, uint8_t*, int32_t)>
void FillBlock(benchmark::State& run)
{
    static std::vector<uint8_t> block(BlockSize);
    IsaacState state = StartingState();
    AgainstFloor(run, double(BlockSize) / 4, [&] {
        fill(state, block.data(), BlockSize);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    });
    run.SetBytesProcessed(int64_t(run.iterations()) * BlockSize);
}

// What a run pays, beside the fill, for its block buffer: making its pages
// present in one call, as the tool does, and giving them back. A fresh
// mapping each time, so that the pages are as new as in a fresh process.
void PopulateBlockBuffer(benchmark::State& run)
{
    for (auto _ : run) {
        void* buffer = mmap(nullptr, BlockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (buffer == MAP_FAILED) {
            run.SkipWithError("mmap failed");
            break;
        }
        PrepareBlockBuffer(static_cast<uint8_t*>(buffer), BlockSize);
        benchmark::ClobberMemory();
        munmap(buffer, BlockSize);
    }
}

} // namespace

BENCHMARK(CoreShare)->Name("Core/share");
BENCHMARK(ChainFloor)->Name("Floor/chain");
BENCHMARK(ChainWithStores)->Name("Floor/chain_with_stores");
BENCHMARK(RefillWords<Refill>)->Name("Refill/fast");
BENCHMARK(RefillWords<LiteralRefill>)->Name("Refill/literal");
BENCHMARK(FillBlock<FillBytes>)->Name("FillBytes1MiB/fast");
BENCHMARK(FillBlock<LiteralFillBytes>)->Name("FillBytes1MiB/literal");
BENCHMARK(PopulateBlockBuffer)->Name("BlockBuffer/populate")->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

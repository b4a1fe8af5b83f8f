// The fast form of the refill, and the drawing that feeds on it. The refill
// runs as one pass of eight-step rounds over a table of chain offsets kept
// beside the pool (RefillPass and its steps, at the top). Refill and FillBytes
// below share that pass, and FillBytes sends whole blocks from the pass
// straight into the caller's buffer. Seeding is in Seed.cpp.
//
// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
#include "ISAACP/ISAACP.h"

#include <bit>
#include <cstring>

namespace {

// Bits 10 to 17 of a word, the part of a step's y that picks the pool word
// for the next b, as a byte offset into a table of words, so that the load
// needs no scaled index (see "Why the refill looks like this" at the end).
[[gnu::always_inline]] inline uint32_t ChainOffset(uint32_t word) { return (word >> 8) & 0x3FC; }

// The refill's loads and stores of words go through the compiler's own
// memcpy, never the C library's: with _FORTIFY_SOURCE, glibc's checking
// wrapper keeps clang++ from making them single moves, which halves the
// refill's speed.

// The word at a byte offset into a table of words.
[[gnu::always_inline]] inline uint32_t WordAt(const uint32_t* table, uintptr_t offset)
{
    uint32_t word;
    __builtin_memcpy(&word, reinterpret_cast<const uint8_t*>(table) + offset, 4);
    return word;
}

enum Mix { Left13, Right6, Left2, Right16 };

template <Mix mix>
[[gnu::always_inline]] inline uint32_t MixAccumulator(uint32_t a)
{
    if constexpr (mix == Left13) return a ^ RotateLeft(a, 13);
    if constexpr (mix == Right6) return a ^ RotateRight(a, 6);
    if constexpr (mix == Left2) return a ^ RotateLeft(a, 2);
    return a ^ RotateRight(a, 16);
}

// The loop state of one refill, kept in locals so that it stays in
// registers. Each step finds the next step's k with one load from `shadow`
// and one XOR; the rest of the step is worked beside that chain.
struct RefillPass {
    uint32_t* pool;
    uint8_t* results;  // where the 256 words go, in the host's byte order
    uint32_t* shadow;
    uint32_t a;
    uint32_t b;      // b of the step before
    uint32_t t;      // pool[j] + a of the step about to run
    uint32_t y;      // the new pool[i] of the step about to run
    uint32_t x;      // pool[i] before the rewrite, for the step about to run
    uintptr_t k;     // the step's k as a byte offset, known one step ahead
};

// Loads the parts of step i that do not depend on the chain: a after its mix
// and addition, x, and pool[j] + a.
template <Mix mix>
[[gnu::always_inline]] inline void PrepareStep(RefillPass& pass, int i)
{
    // Written as two cases, not as (i + 128) mod 256, so that each half of
    // the pass reads at a fixed distance with no masking.
    pass.a = MixAccumulator<mix>(pass.a) + pass.pool[i < 128 ? i + 128 : i - 128];
    pass.x = pass.pool[i];
    // Bits 2 to 9 of x, as a byte offset: the same word as pool[(x >> 2) &
    // 0xFF], with one shift fewer.
    pass.t = WordAt(pass.pool, pass.x & 0x3FC) + pass.a;
}

// Runs step i (already prepared) and prepares step i + 1, whose k it
// derives from the shadow table without waiting for the full b.
template <Mix nextMix, bool last>
[[gnu::always_inline]] inline void RunStep(RefillPass& pass, int i)
{
    pass.pool[i] = pass.y;
    pass.shadow[i] = uint32_t(pass.k);
    uint32_t sum = pass.a + pass.x;
    pass.b = WordAt(pass.pool, pass.k) ^ sum;
    // Stored as bytes: the words may go straight into a caller's buffer, at
    // any alignment.
    __builtin_memcpy(pass.results + 4 * i, &pass.b, 4);
    uint32_t chain = WordAt(pass.shadow, pass.k);
    if constexpr (!last) {
        PrepareStep<nextMix>(pass, i + 1);
        // The next y is the next pool[j] + a, XORed with the sum and the
        // picked word, which is to say with b; its bits 10 to 17 are those
        // of the next pool[j] + a and the sum, XORed with the picked word's
        // shadow entry.
        pass.k = chain ^ ChainOffset(pass.t ^ sum);
        pass.y = pass.t ^ pass.b;
    }
}

// Eight steps, two rounds of the four mixes, which repeat in this order.
template <bool endsPass>
[[gnu::always_inline]] inline void RunEightSteps(RefillPass& pass, int i)
{
    RunStep<Right6, false>(pass, i);
    RunStep<Left2, false>(pass, i + 1);
    RunStep<Right16, false>(pass, i + 2);
    RunStep<Left13, false>(pass, i + 3);
    RunStep<Right6, false>(pass, i + 4);
    RunStep<Left2, false>(pass, i + 5);
    RunStep<Right16, false>(pass, i + 6);
    RunStep<Left13, endsPass>(pass, i + 7);
}

inline void StoreWordsLittleEndian(uint8_t* destination, const uint32_t* words, int32_t count)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(destination, words, size_t(count) * 4);
    } else {
        for (int32_t w = 0; w < count; w++)
            for (int byte = 0; byte < 4; byte++)
                destination[4 * w + byte] = uint8_t(words[w] >> (8 * byte));
    }
}

void BuildShadow(const IsaacState& state, uint32_t* shadow)
{
    for (int m = 0; m < PoolWords; m++) shadow[m] = ChainOffset(state.pool[m]);
}

// One refill, given a shadow table that matches the pool, writing its 256
// result words to `results`. A pass leaves the table matching the
// new pool, since each step writes the chain bits of the word it rewrites,
// so back-to-back refills build it only once.
void RefillInto(IsaacState& state, uint32_t* shadow, uint8_t* results)
{
    state.c += 1;
    RefillPass pass{state.pool, results, shadow, state.a, state.b + state.c, 0, 0, 0, 0};
    PrepareStep<Left13>(pass, 0);
    pass.y = pass.t ^ pass.b;
    pass.k = ChainOffset(pass.y);
    // Each half is its own loop so that the compiler can resolve
    // i < 128 in the step once per half.
    for (int i = 0; i < PoolWords / 2; i += 8) RunEightSteps<false>(pass, i);
    for (int i = PoolWords / 2; i < PoolWords - 8; i += 8) RunEightSteps<false>(pass, i);
    RunEightSteps<true>(pass, PoolWords - 8);

    state.a = pass.a;
    state.b = pass.b;
    state.index = 0;
}

} // namespace

void Refill(IsaacState& state)
{
    uint32_t shadow[PoolWords];
    BuildShadow(state, shadow);
    RefillInto(state, shadow, reinterpret_cast<uint8_t*>(state.results));
}

void NextWord(IsaacState& state)
{
    if (state.index >= PoolWords) Refill(state);
    state.current = state.results[state.index];
    state.index += 1;
}

namespace {

// Draws as many of `wanted` words as the block in hand still holds, refilling
// first when it is used up, and gives where they start in `results` and how
// many they are. The drawing of whole runs of words, for a fill and a skip.
const uint32_t* DrawFromBlock(IsaacState& state, int32_t wanted, int32_t* drawn)
{
    if (state.index >= PoolWords) Refill(state);
    const uint32_t* first = state.results + state.index;
    *drawn = PoolWords - state.index < wanted ? PoolWords - state.index : wanted;
    state.index = uint16_t(state.index + *drawn);
    state.current = state.results[state.index - 1];
    return first;
}

// Copies as many whole words as the block in hand still holds.
void TakeWholeWords(IsaacState& state, uint8_t*& buffer, int32_t& wholeWords)
{
    int32_t taken;
    const uint32_t* words = DrawFromBlock(state, wholeWords, &taken);
    StoreWordsLittleEndian(buffer, words, taken);
    buffer += 4 * taken;
    wholeWords -= taken;
}

// Whole blocks go straight from the refill into the buffer, where the words
// already are the stream's bytes on a little-endian host. Only the last block
// has to be left in the record, as the block drawn last.
void FillWholeBlocks(IsaacState& state, uint8_t*& buffer, int32_t& wholeWords)
{
    uint32_t shadow[PoolWords];
    BuildShadow(state, shadow);
    uint8_t* lastBlock = buffer;
    while (wholeWords >= PoolWords) {
        RefillInto(state, shadow, buffer);
        lastBlock = buffer;
        buffer += 4 * PoolWords;
        wholeWords -= PoolWords;
    }
    std::memcpy(state.results, lastBlock, 4 * PoolWords);
    state.index = PoolWords;
    state.current = state.results[PoolWords - 1];
}

} // namespace

void FillBytes(IsaacState& state, uint8_t* buffer, int32_t n)
{
    if (n <= 0) return;
    int32_t wholeWords = n / 4;
    if (wholeWords > 0 && state.index < PoolWords) TakeWholeWords(state, buffer, wholeWords);
    if constexpr (std::endian::native == std::endian::little)
        if (wholeWords >= PoolWords) FillWholeBlocks(state, buffer, wholeWords);
    while (wholeWords > 0) TakeWholeWords(state, buffer, wholeWords);

    int32_t tail = n % 4;
    if (tail > 0) {
        NextWord(state);
        for (int32_t byte = 0; byte < tail; byte++) buffer[byte] = uint8_t(state.current >> (8 * byte));
    }
}

void Skip(IsaacState& state, int32_t n)
{
    while (n > 0) {
        int32_t skipped;
        DrawFromBlock(state, n, &skipped);
        n -= skipped;
    }
}

// Why the refill looks like this.
//
// The refill is a chain: each step's b picks, through bits 10 to 17 of the
// next y, the pool word that makes the next b. Computed as written, that
// chain is an XOR, a shift, a mask, a load and another XOR a word. Here the
// chain bits of every pool word are kept ready in a shadow table, and since
// those bits of y are the XOR of the chain bits of its parts, the next k
// comes out of one load and one XOR; the full b is computed beside the
// chain, where its latency is hidden. The shadow entries are whole words, so
// that the chain needs no byte merges or zero-extensions, and they and k are
// byte offsets, four times bits 10 to 17, so that the chain's load is
// unscaled: on some processors (AMD's Zen among them) such a load is a cycle
// faster, on a chain where every cycle counts. pool[j] is picked the same
// way, by bits 2 to 9 of x as a byte offset, which saves a shift.
//
// With the chain at one load and one XOR, what is left is the number of
// instructions a word: on a processor that cannot issue the whole of a step
// in the chain's five cycles, the chain waits for them, and so does one whose
// core is shared with another thread. So pool[i +- 128] is added straight
// from memory, the next y is the next pool[j] + a XORed with b, which needs
// no copy of the picked word, and eight steps make one round of the loop.
// Loading x and pool[i +- 128] two words at a time would save loads but cost
// more instructions to take the pairs apart. Every step is forced inline: a compiler that calls a step instead
// (clang does) sends the loop state through memory and runs at half the
// speed. The benchmarks time the block fill against a chain of that one load
// and XOR, measured in the same process: that floor is what any refill on
// the processor at hand can reach.

// The fast form of the refill, and the drawing that feeds on it. The refill
// runs as one pass of four-step groups over a table of chain offsets kept
// beside the pool (RefillPass and its steps, at the top); Refill and
// FillBytes below share that pass, and FillBytes sends whole blocks from the
// pass straight into the caller's buffer. Seeding is in Seed.cpp.
#include "ISAACP/ISAACP.h"

#include <bit>
#include <cstring>

namespace {

// Bits 10 to 17 of a word, the part of a step's y that picks the pool word
// for the next b, as a byte offset into a table of words: four times the
// bits, which is bits 8 to 17 with the two lowest cleared. A load at a byte
// offset needs no scaled index, and on some processors (AMD's Zen among
// them) such a load is a cycle faster, on a chain where every cycle counts.
[[gnu::always_inline]] inline uint32_t ChainOffset(uint32_t word) { return (word >> 8) & 0x3FC; }

// The word at a byte offset into a table of words.
[[gnu::always_inline]] inline uint32_t WordAt(const uint32_t* table, uint32_t offset)
{
    uint32_t word;
    std::memcpy(&word, reinterpret_cast<const uint8_t*>(table) + offset, 4);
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
// registers. The refill is a chain: each step's b picks, through bits 10 to
// 17 of the next y, the pool word that makes the next b. Computed as
// written, that chain is an XOR, a shift, a mask, a load and another XOR per
// word. Here the chain bits of every pool word are kept ready in `shadow`,
// and because those bits of y are the XOR of the chain bits of its parts,
// the next index comes out of one load and one XOR; the full b is computed
// beside the chain, where its latency is hidden. The shadow entries are
// whole words so that the chain needs no byte merges or zero-extensions,
// and they and k are byte offsets, so that the chain's load is unscaled.
// Every step is forced inline: a compiler that calls a step instead (clang
// does) sends the loop state through memory and runs at half the speed.
struct RefillPass {
    uint32_t* pool;
    uint8_t* results;  // where the 256 words go, in the host's byte order
    uint32_t* shadow;
    uint32_t a;
    uint32_t b;      // b of the step before
    uint32_t t;      // pool[j] + a of the step about to run
    uint32_t x;      // pool[i] before the rewrite, for the step about to run
    uint32_t k;      // the step's k as a byte offset, known one step ahead
};

// Loads the parts of step i that do not depend on the chain: a after its mix
// and addition, x, and pool[j] + a.
template <Mix mix>
[[gnu::always_inline]] inline void PrepareStep(RefillPass& pass, int i)
{
    pass.a = MixAccumulator<mix>(pass.a);
    pass.x = pass.pool[i];
    // Written as two cases, not as (i + 128) mod 256, so that each half of
    // the pass reads at a fixed distance with no masking.
    pass.a += i < 128 ? pass.pool[i + 128] : pass.pool[i - 128];
    pass.t = pass.pool[(pass.x >> 2) & 0xFF] + pass.a;
}

// Runs step i (already prepared) and prepares step i + 1, whose k it
// derives from the shadow table without waiting for the full b.
template <Mix nextMix, bool last>
[[gnu::always_inline]] inline void RunStep(RefillPass& pass, int i)
{
    pass.pool[i] = pass.t ^ pass.b;
    pass.shadow[i] = pass.k;
    uint32_t sum = pass.a + pass.x;
    pass.b = WordAt(pass.pool, pass.k) ^ sum;
    // Stored as bytes: the words may go straight into a caller's buffer, at
    // any alignment.
    std::memcpy(pass.results + 4 * i, &pass.b, 4);
    uint32_t chain = WordAt(pass.shadow, pass.k);
    if constexpr (!last) {
        PrepareStep<nextMix>(pass, i + 1);
        // Bits 10 to 17 of the next y: those of this b (the shadow entry and
        // the sum) and those of the next pool[j] + a, all in one XOR.
        pass.k = chain ^ ChainOffset(sum ^ pass.t);
    }
}

// Four steps, one for each of the mixes, which repeat in this order.
template <bool endsPass>
[[gnu::always_inline]] inline void RunFourSteps(RefillPass& pass, int i)
{
    RunStep<Right6, false>(pass, i);
    RunStep<Left2, false>(pass, i + 1);
    RunStep<Right16, false>(pass, i + 2);
    RunStep<Left13, endsPass>(pass, i + 3);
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
    RefillPass pass{state.pool, results, shadow, state.a, state.b + state.c, 0, 0, 0};
    PrepareStep<Left13>(pass, 0);
    pass.k = ChainOffset(pass.t ^ pass.b);
    // Each half is its own loop so that the compiler can resolve
    // i < 128 in the step once per half.
    for (int i = 0; i < PoolWords / 2; i += 4) RunFourSteps<false>(pass, i);
    for (int i = PoolWords / 2; i < PoolWords - 4; i += 4) RunFourSteps<false>(pass, i);
    RunFourSteps<true>(pass, PoolWords - 4);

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

// Known answers for the generator, and the fast code held to the plain
// rendering of its steps.
//
// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ISAACP/ISAACP.h"
#include "reference/LiteralIsaac.h"

namespace {

// Holds the generator to fixed answers and to the literal steps, which run on a copy of the same
// record. Records start out zeroed here, padding included, because whole records are compared as
// raw memory. A test shapes the fields it cares about, copies the record, lets both sides run and
// compares bytes, record or both. The copy must be taken before either side runs, since drawing
// and refilling change the record they are given.
IsaacState ZeroState()
{
    IsaacState state;
    std::memset(&state, 0, sizeof state);
    return state;
}

std::vector<uint8_t> Bytes(IsaacState& state, int32_t n)
{
    // A negative n reaches FillBytes unchanged but counts as 0 for the sizes, because size_t(-1)
    // would ask for an enormous buffer. Bytes that FillBytes fails to write keep the value 0xEE.
    std::vector<uint8_t> buffer(size_t(n > 0 ? n : 0) + 8, 0xEE);
    FillBytes(state, buffer.data(), n);
    buffer.resize(size_t(n > 0 ? n : 0));
    return buffer;
}

bool SameState(const IsaacState& left, const IsaacState& right)
{
    return std::memcmp(&left, &right, sizeof left) == 0;
}

// A cheap, fixed pseudo-random source for filling states in tests.
uint32_t Scramble(uint32_t& seed)
{
    // The product wraps modulo 2^32, which leaves the low bits with short cycles. The shift mixes
    // high bits into them, and the pool's indexes are taken from those low bits.
    seed = seed * 1664525u + 1013904223u;
    return seed ^ (seed >> 15);
}

// How often a refill from this state meets the cases where a step reads the
// word it is about to rewrite (j = i) or has just rewritten (k = i), so that
// the tests can show their states reach them.
struct SelfReads {
    int jIsI = 0;
    int kIsI = 0;
    int both = 0;
};

SelfReads CountSelfReads(IsaacState state)
{
    SelfReads reads;
    for (int round = 0; round < 50; round++) {
        // The refill overwrites the words that j came from, so they are saved first. The state
        // itself is a copy, and the caller's record does not move.
        IsaacState before = state;
        LiteralRefill(state);
        // j comes from each word as it was, k from the word that replaced it.
        for (int i = 0; i < 256; i++) {
            // A shift serves as well as the rotation here, since the bits rotated round land above
            // the mask. At i = 5, an old word of 0x14 gives j = 5 and a new word of 0x1400 gives k
            // = 5.
            uint32_t j = (before.pool[i] >> 2) & 0xFF, k = (state.pool[i] >> 10) & 0xFF;
            reads.jIsI += j == uint32_t(i);
            reads.kIsI += k == uint32_t(i);
            reads.both += j == uint32_t(i) && k == uint32_t(i);
        }
    }
    return reads;
}

} // namespace

TEST(Rotate, GivesTheRotatedWordForEveryCount)
{
    struct Case { uint32_t value; unsigned count; uint32_t left; uint32_t right; };
    // Counts 0 and 32 are the edges: shifting a 32-bit word by 32 is undefined in C++, so a
    // rotation built from two plain shifts would break there.
    const Case cases[] = {
        {0x80000001u, 0, 0x80000001u, 0x80000001u},
        {0x80000001u, 1, 0x00000003u, 0xC0000000u},
        {0x12345678u, 4, 0x23456781u, 0x81234567u},
        {0x12345678u, 16, 0x56781234u, 0x56781234u},
        {0x12345678u, 31, 0x091A2B3Cu, 0x2468ACF0u},
        {0x12345678u, 32, 0x12345678u, 0x12345678u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RotateLeft(c.value, c.count), c.left) << c.count;
        EXPECT_EQ(RotateRight(c.value, c.count), c.right) << c.count;
    }
}

TEST(Refill, ZeroRecordGivesTheKnownBlockThroughout)
{
    IsaacState state = ZeroState();
    Refill(state);
    // Up to i = 127 the word half a pool away is still zero, so a stays 0 and each result is 1. At
    // i = 128 that word is pool[0], which the first step made 1. So a becomes 1, the new word is
    // (1 + 1) ^ 1 = 3, and the result is 1 ^ 1 = 0.
    const uint32_t results128[8] = {0x00000000, 0x04000000, 0x14000004, 0x14051405,
                                    0xb685b685, 0xb685b6ba, 0x21212121, 0x00000000};
    const uint32_t pool128[8] = {0x00000003, 0x04000002, 0x10000006, 0x00051402,
                                 0xa280a283, 0x16da16e5, 0x97a49798, 0x21212120};
    for (int i = 0; i < 256; i++) {
        uint32_t expected = i >= 128 && i < 136 ? results128[i - 128] : 1u;
        EXPECT_EQ(state.results[i], expected) << "results[" << i << "]";
    }
    for (int i = 0; i < 8; i++) EXPECT_EQ(state.pool[128 + i], pool128[i]) << "pool[" << 128 + i << "]";
    EXPECT_EQ(state.pool[0], 1u);
    EXPECT_EQ(state.pool[1], 0u);
    EXPECT_EQ(state.b, state.results[255]);

}

TEST(Refill, KnownAnswers)
{
    struct Case {
        const char* name;
        bool countingPool;  // pool[i] = i, else all zero
        int refills;
        uint32_t firstResults[8];
        uint32_t a, b, c;
    };
    // The counting pool's first result by hand: c and b become 1, a becomes pool[128] = 0x80, the
    // new pool[0] is (0 + 0x80) ^ 1 = 0x81, k is 0, and b is 0x81 ^ 0x80 = 1.
    const Case cases[] = {
        {"zero record, once", false, 1, {1, 1, 1, 1, 1, 1, 1, 1}, 0, 1, 1},
        {"zero record, twice", false, 2,
         {0x00000003, 0x10000002, 0x60000010, 0x601c7419, 0x911ffa9d, 0xfe359c5c, 0x9e8884c7, 0x3b703b6f}, 0, 7, 2},
        {"counting pool, once", true, 1,
         {0x00000001, 0x00000185, 0x00000416, 0x05910657, 0x2553878d, 0x8dc6c993, 0xbaddef2f, 0x5506557a},
         0x763b8c2d, 0x92c87317, 1},
    };
    for (const Case& c : cases) {
        IsaacState state = ZeroState();
        if (c.countingPool)
            for (int i = 0; i < 256; i++) state.pool[i] = uint32_t(i);
        for (int refill = 0; refill < c.refills; refill++) Refill(state);
        for (int i = 0; i < 8; i++) EXPECT_EQ(state.results[i], c.firstResults[i]) << c.name << ", results[" << i << "]";
        EXPECT_EQ(state.a, c.a) << c.name;
        EXPECT_EQ(state.b, c.b) << c.name;
        EXPECT_EQ(state.c, c.c) << c.name;
        EXPECT_EQ(state.b, state.results[255]) << c.name;
        EXPECT_EQ(state.index, 0) << c.name;
    }
}

TEST(Refill, LeavesCurrentAsItWas)
{
    IsaacState state = ZeroState();
    state.current = 0xDEADBEEF;
    state.index = 77;
    Refill(state);
    EXPECT_EQ(state.current, 0xDEADBEEFu);
    EXPECT_EQ(state.index, 0);
}

// Pools shaped so that the steps meet every way the pool can be read while
// it is rewritten: j and k below, at and above i.
TEST(Refill, MatchesTheLiteralStepsFromVariedStates)
{
    enum Shape { Random, JAlwaysI, KOftenI, JAndKAtI, SmallValues, AllOnes };
    SelfReads reached;
    for (Shape shape : {Random, JAlwaysI, KOftenI, JAndKAtI, SmallValues, AllOnes}) {
        for (uint32_t trial = 0; trial < 20; trial++) {
            // Steps of 7919 are wider than the range of shapes, so no two runs share a seed.
            uint32_t seed = trial * 7919u + uint32_t(shape);
            IsaacState fast = ZeroState();
            for (int i = 0; i < 256; i++) {
                uint32_t word = Scramble(seed);
                switch (shape) {
                case Random: break;
                // Bits 2 to 9 select j, so putting i there makes the step read its own word.
                case JAlwaysI: word = (word & ~0x3FCu) | uint32_t(i) << 2; break;
                // These bits would select k, but k is taken from the word a step writes, not from
                // this one. The counts at the end, not the shape, prove that k met i.
                case KOftenI: word = (word & ~0x3FC00u) | uint32_t(i) << 10; break;
                case JAndKAtI: word = uint32_t(i) << 10 | uint32_t(i) << 2; break;
                case SmallValues: word &= 0x3FF; break;
                case AllOnes: word = 0xFFFFFFFFu; break;
                }
                fast.pool[i] = word;
            }
            fast.a = shape == AllOnes ? 0xFFFFFFFFu : Scramble(seed);
            fast.b = Scramble(seed);
            // The first trial of each shape makes c wrap round to 0 in its first refill.
            fast.c = trial == 0 ? 0xFFFFFFFFu : Scramble(seed);
            IsaacState literal = fast;
            SelfReads reads = CountSelfReads(fast);
            reached.jIsI += reads.jIsI;
            reached.kIsI += reads.kIsI;
            reached.both += reads.both;
            // Many refills in a row: each starts from the pool the one before
            // left, far from the shape it was given.
            for (int round = 0; round < 50; round++) {
                Refill(fast);
                LiteralRefill(literal);
                ASSERT_TRUE(SameState(fast, literal)) << "shape " << shape << " trial " << trial << " round " << round;
            }
        }
    }
    // There are 6 * 20 * 50 * 256 = 1536000 steps. With evenly spread indexes, chance alone gives
    // about 6000 meetings each for j and k and about 23 for both, so these bounds leave room and
    // still catch states that miss the cases.
    EXPECT_GT(reached.jIsI, 1000);
    EXPECT_GT(reached.kIsI, 1000);
    EXPECT_GT(reached.both, 10);
}

TEST(NextWord, ZeroRecordDrawsItsResultsBeforeAnyRefill)
{
    // Index 0 says that the block is unused, so four zero words are drawn and c shows that no
    // refill took place.
    IsaacState state = ZeroState();
    EXPECT_EQ(Bytes(state, 16), std::vector<uint8_t>(16, 0));
    EXPECT_EQ(state.c, 0u);
    EXPECT_EQ(state.index, 4);
}

TEST(NextWord, UsedUpIndexRefillsFirst)
{
    // Values beyond 256 must refill too, so a test for equality with 256 would read past the
    // results.
    for (uint16_t index : {uint16_t(256), uint16_t(257), uint16_t(1000), uint16_t(65535)}) {
        IsaacState state = ZeroState();
        state.index = index;
        std::vector<uint8_t> expected;
        for (int word = 0; word < 4; word++) expected.insert(expected.end(), {1, 0, 0, 0});
        EXPECT_EQ(Bytes(state, 16), expected) << index;
        EXPECT_EQ(state.c, 1u);
        EXPECT_EQ(state.index, 4);
    }
}

TEST(NextWord, TheBlockIsUsedFromTheBottomUpAndRefilledLazily)
{
    IsaacState state = ZeroState();
    Refill(state);
    // The copy keeps the block as it was and later takes the literal refill that the next draw
    // must match.
    IsaacState block = state;
    for (int i = 0; i < 256; i++) {
        NextWord(state);
        ASSERT_EQ(state.current, block.results[i]) << i;
    }
    // The block is used up, yet c is still 1: the refill waits for the next draw.
    EXPECT_EQ(state.index, 256);
    EXPECT_EQ(state.c, 1u);
    NextWord(state);
    LiteralRefill(block);
    EXPECT_EQ(state.current, block.results[0]);
    EXPECT_EQ(state.c, 2u);
    EXPECT_EQ(state.index, 1);
}

TEST(FillBytes, WordsGoOutLeastSignificantByteFirstAndTailsDropTheRest)
{
    IsaacState state = ZeroState();
    for (int i = 0; i < 256; i++) state.results[i] = 0x44332211u + uint32_t(i) * 0x01010101u;
    // Six bytes take 0x44332211 whole and the low half of 0x45342312. Its other two bytes are
    // lost, so the next call starts with the third word, 0x46352413, and gives 0x13.
    EXPECT_EQ(Bytes(state, 6), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0x12, 0x23}));
    EXPECT_EQ(state.index, 2);
    EXPECT_EQ(state.current, 0x45342312u);
    EXPECT_EQ(Bytes(state, 1), (std::vector<uint8_t>{0x13}));
    EXPECT_EQ(Bytes(state, 3), (std::vector<uint8_t>{0x14, 0x25, 0x36}));
    EXPECT_EQ(state.index, 4);
}

TEST(FillBytes, CallsOfWholeWordsJoinUp)
{
    IsaacState once = ZeroState();
    once.index = 256;
    IsaacState twice = once;
    // Eight bytes are two whole words, so nothing is dropped between the calls. A first call for
    // six bytes would lose two.
    std::vector<uint8_t> joined = Bytes(twice, 8);
    std::vector<uint8_t> second = Bytes(twice, 8);
    joined.insert(joined.end(), second.begin(), second.end());
    EXPECT_EQ(Bytes(once, 16), joined);
}

TEST(FillBytes, NothingAskedLeavesTheRecordUntouched)
{
    for (int32_t n : {0, -1, INT32_MIN}) {
        IsaacState state = ZeroState();
        // With the block used up, drawing even one word would refill and change c, and would
        // overwrite current, so any draw shows.
        state.index = 256;
        state.current = 5;
        IsaacState before = state;
        uint8_t sentinel = 0xEE;
        FillBytes(state, &sentinel, n);
        Skip(state, n);
        EXPECT_TRUE(SameState(state, before)) << n;
        EXPECT_EQ(sentinel, 0xEE);
    }
}

TEST(FillBytes, MatchesWordByWordDrawingForEveryCountAndStartingIndex)
{
    IsaacState seeded = ZeroState();
    uint32_t seed = 12345;
    for (int i = 0; i < 256; i++) seeded.pool[i] = Scramble(seed);
    LiteralRefill(seeded);

    // 2100 bytes are 525 words, more than two blocks, so the longest fills refill at least twice
    // from any starting index. The 8 spare bytes are compared as well, which shows a write past n.
    std::vector<uint8_t> fastBytes(2100 + 8), literalBytes(2100 + 8);
    for (uint16_t index : {uint16_t(0), uint16_t(1), uint16_t(3), uint16_t(128), uint16_t(255), uint16_t(256),
                           uint16_t(300)}) {
        for (int32_t n = 0; n <= 2100; n++) {
            IsaacState fast = seeded;
            fast.index = index;
            IsaacState literal = fast;
            std::fill(fastBytes.begin(), fastBytes.end(), 0xEE);
            std::fill(literalBytes.begin(), literalBytes.end(), 0xEE);
            FillBytes(fast, fastBytes.data(), n);
            LiteralFillBytes(literal, literalBytes.data(), n);
            ASSERT_EQ(fastBytes, literalBytes) << "index " << index << " n " << n;
            ASSERT_TRUE(SameState(fast, literal)) << "index " << index << " n " << n;
        }
    }
}

TEST(Skip, DropsExactlyTheWordsItIsAskedFor)
{
    // The block starts used up, so 256 words end exactly at its end with c at 1, and the 257th
    // needs a second refill. Comparing whole records also requires Skip to leave the last dropped
    // word in current.
    for (int32_t n : {1, 255, 256, 257, 1000, 8192}) {
        IsaacState skipped = ZeroState();
        skipped.index = 256;
        IsaacState drawn = skipped;
        Skip(skipped, n);
        for (int32_t word = 0; word < n; word++) LiteralNextWord(drawn);
        EXPECT_TRUE(SameState(skipped, drawn)) << n;
    }
}

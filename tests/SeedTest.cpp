// Seeding against a seed source under the test's control: one fill of the
// whole record, and the stream that a known seed gives.
//
// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ISAACP/ISAACP.h"
#include "tests/FakeSeedSource.h"

namespace {

// Seeds an IsaacState from chosen bytes and returns the first n bytes of its stream, which the
// tests compare with known values or with another seed's stream. The state is first filled with
// 0xA5, so that a field left unset by seeding would show up in the results. SeedSource is a global
// that gives the bytes, sets the success to report and records the request, so it is set anew
// before seeding. The copy for seeded is taken between Seed and FillBytes, because drawing bytes
// changes the state.
std::vector<uint8_t> StreamAfterSeed(const std::vector<uint8_t>& seedBytes, int32_t n, IsaacState* seeded = nullptr)
{
    SeedSource = FakeSeedSource{seedBytes, true, 0, nullptr, 0};
    IsaacState state;
    std::memset(&state, 0xA5, sizeof state);
    Seed(state);
    if (seeded) *seeded = state;
    std::vector<uint8_t> bytes(static_cast<size_t>(n));
    FillBytes(state, bytes.data(), n);
    return bytes;
}

const std::vector<uint8_t> ZeroSeedStream = {0xea, 0xbf, 0x0d, 0x6b, 0xfa, 0xb4, 0xda, 0x96, 0x75, 0x77, 0x05,
                                             0x91, 0x48, 0x85, 0xca, 0x65, 0x4c, 0x9d, 0xf5, 0x80, 0xe6, 0xda,
                                             0x27, 0x69, 0x16, 0xcc, 0x81, 0x59, 0x30, 0xb9, 0xf3, 0xa7};

} // namespace

TEST(Seed, FillsTheWholeRecordInOneRequest)
{
    SeedSource = FakeSeedSource{{}, true, 0, nullptr, 0};
    IsaacState state;
    Seed(state);
    EXPECT_EQ(SeedSource.calls, 1);
    // The source writes straight into the state record, with no buffer in between, so the layout
    // of IsaacState decides which seed byte reaches which field.
    EXPECT_EQ(SeedSource.lastBuffer, reinterpret_cast<const uint8_t*>(&state));
    EXPECT_EQ(SeedSource.lastLength, SeedBytes);
}

TEST(Seed, ZeroSeedBytesGiveTheKnownStateAndStreamWhateverTheSourceReports)
{
    for (bool reported : {true, false}) {
        SeedSource = FakeSeedSource{std::vector<uint8_t>(SeedBytes, 0), reported, 0, nullptr, 0};
        IsaacState state;
        std::memset(&state, 0xA5, sizeof state);
        // Seed passes on the source's result but finishes the seeding even on false, so the state
        // and stream below are the same in both rounds.
        EXPECT_EQ(Seed(state), reported);
        EXPECT_EQ(state.a, 0x17334442u);
        EXPECT_EQ(state.b, 0x4ca7a7ccu);
        EXPECT_EQ(state.c, 32u);
        // An index of 256 marks the results as used up, so the first draw has to refill them.
        EXPECT_EQ(state.index, 256);
        EXPECT_EQ(state.current, 0x4ca7a7ccu);
        std::vector<uint8_t> bytes(32);
        FillBytes(state, bytes.data(), 32);
        EXPECT_EQ(bytes, ZeroSeedStream);
        // That refill raises c from 32 to 33, and the 32 bytes drawn use 8 words of four bytes,
        // which leaves index at 8.
        EXPECT_EQ(state.c, 33u);
        EXPECT_EQ(state.index, 8);
    }
}

TEST(Seed, SeedBytesAreWordsLeastSignificantByteFirst)
{
    // c is the only field whose seeded value shows directly: the 32 refills
    // of seeding add 32 to it.
    std::vector<uint8_t> seedBytes(SeedBytes, 0);
    // The field c takes bytes 2056 to 2059. The bytes 01 02 00 80 read as 0x80000201, and the 32
    // refills make it 0x80000221.
    seedBytes[2056] = 0x01;
    seedBytes[2057] = 0x02;
    seedBytes[2059] = 0x80;
    IsaacState state;
    StreamAfterSeed(seedBytes, 4, &state);
    EXPECT_EQ(state.c, 0x80000201u + 32u);
}

TEST(Seed, OnlyPoolAndTheThreeWordsReachTheStream)
{
    const std::vector<uint8_t> zero(SeedBytes, 0);
    // 4096 bytes are 1024 words, or four refills of 256, so a change has several rounds in which
    // to show.
    const std::vector<uint8_t> reference = StreamAfterSeed(zero, 4096);
    struct Stretch { const char* field; size_t first; size_t count; bool reachesStream; };
    const Stretch stretches[] = {
        {"pool", 0, 1024, true},     {"results", 1024, 1024, false}, {"a", 2048, 4, true},
        {"b", 2052, 4, true},        {"c", 2056, 4, true},           {"current", 2060, 4, false},
        {"index", 2064, 2, false},   {"padding", 2066, 2, false},
    };
    for (const Stretch& stretch : stretches) {
        // Trying the first and last byte of a field catches a boundary that is off by one.
        for (size_t position : {stretch.first, stretch.first + stretch.count - 1}) {
            std::vector<uint8_t> changed = zero;
            changed[position] = 0x5A;
            IsaacState state;
            std::vector<uint8_t> stream = StreamAfterSeed(changed, 4096, &state);
            if (stretch.reachesStream)
                EXPECT_NE(stream, reference) << stretch.field << " byte " << position;
            else
                EXPECT_EQ(stream, reference) << stretch.field << " byte " << position;
        }
    }
}

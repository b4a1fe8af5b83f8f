// The seed source against a provider and timers under the test's control: the
// fallback, the release after every acquire, and the weak generator's answers.
//
// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <vector>

#include "CryptAPI2/CryptAPI2.h"
#include "ISAACP/ISAACP.h"
#include "tests/FakeProvider.h"

namespace {

// Drives FillWeakRandom and GetRandomBytes through the global Provider, whose fields choose what
// fails and whose calls string records the order of calls. A test puts a new FakeProvider in place
// before it sets any fields, since settings and recorded calls would otherwise carry over.
// WeakSeed is global too, and the tests that set it before a fill expect the same value
// afterwards. The bytes here are the expected fill when the timer reads 0.
const std::vector<uint8_t> FillAfterZeroReseed = {0x00, 0x08, 0xDC, 0x33, 0x45, 0xAB, 0x51, 0x29};

std::vector<uint8_t> WeakFill(uint32_t counter, int32_t length)
{
    Provider = FakeProvider{};
    Provider.counter = counter;
    std::vector<uint8_t> buffer(static_cast<size_t>(length));
    FillWeakRandom(buffer.data(), length);
    return buffer;
}

} // namespace

TEST(DrawBelow, StepsTheSeedAndTakesTheHighBitsOfTheProduct)
{
    // The seed becomes seed * 134775813 + 1 modulo 2^32, and the result is the high word of bound
    // times seed. From 0 the seed is 1, and 256 * 1 has a high word of 0; next it is 134775814,
    // and 256 times that, shifted down by 32, is 8.
    WeakSeed = 0;
    EXPECT_EQ(DrawBelow(256), 0u);
    EXPECT_EQ(WeakSeed, 1u);
    EXPECT_EQ(DrawBelow(256), 8u);
    EXPECT_EQ(WeakSeed, 134775814u);
    WeakSeed = 0xFFFFFFFFu;
    EXPECT_EQ(DrawBelow(1000), uint32_t((uint64_t(1000) * (0xFFFFFFFFu * 134775813u + 1)) >> 32));
    EXPECT_EQ(DrawBelow(1), 0u);
}

TEST(FillWeakRandom, ReseedsFromTheCounterAndRestoresTheSeed)
{
    WeakSeed = 0x12345678;
    EXPECT_EQ(WeakFill(0, 8), FillAfterZeroReseed);
    EXPECT_EQ(WeakSeed, 0x12345678u);
    EXPECT_EQ(WeakFill(777, 64), WeakFill(777, 64));
    EXPECT_NE(WeakFill(777, 64), WeakFill(778, 64));
}

TEST(FillWeakRandom, FallsBackToTheTickCountWhenTheCounterFails)
{
    Provider = FakeProvider{};
    Provider.counterFails = true;
    // The counter holds 99 while the tick count is 0, so a match with the zero-reseed bytes shows
    // that the tick count was the seed.
    Provider.counter = 99;
    Provider.tickCount = 0;
    std::vector<uint8_t> buffer(8);
    FillWeakRandom(buffer.data(), 8);
    EXPECT_EQ(buffer, FillAfterZeroReseed);
}

TEST(FillWeakRandom, NothingAskedWritesNothingAndRestoresTheSeed)
{
    // A negative length counts as nothing to do, as zero does, and must not be taken as a huge
    // unsigned size.
    for (int32_t length : {0, -1}) {
        WeakSeed = 31337;
        uint8_t sentinel = 0xEE;
        Provider = FakeProvider{};
        FillWeakRandom(&sentinel, length);
        EXPECT_EQ(sentinel, 0xEE);
        EXPECT_EQ(WeakSeed, 31337u);
    }
}

TEST(GetRandomBytes, WorkingProviderFillsTheBufferAndIsReleasedOnce)
{
    Provider = FakeProvider{};
    Provider.providerByte = 0xC3;
    WeakSeed = 5;
    std::vector<uint8_t> buffer(SeedBytes, 0);
    EXPECT_TRUE(GetRandomBytes(buffer.data(), SeedBytes));
    EXPECT_EQ(buffer, std::vector<uint8_t>(SeedBytes, 0xC3));
    EXPECT_EQ(Provider.calls, "AGR");
    EXPECT_EQ(WeakSeed, 5u);
}

TEST(GetRandomBytes, FailuresFillEveryByteFromTheFallbackAndReportFalse)
{
    struct Case { const char* name; bool acquireFails; bool generateFails; const char* calls; };
    // A failed acquire leaves nothing to release, so there is no R. After a failed generate the
    // timer is read for the fallback first, and the release still follows.
    const Case cases[] = {
        {"acquire fails", true, false, "AT"},
        {"generate fails", false, true, "AGTR"},
    };
    for (const Case& c : cases) {
        Provider = FakeProvider{};
        Provider.acquireFails = c.acquireFails;
        Provider.generateFails = c.generateFails;
        Provider.providerByte = 0xC3;
        Provider.bytesBeforeFailure = 100;
        Provider.counter = 0;
        WeakSeed = 5;
        std::vector<uint8_t> buffer(SeedBytes, 0xEE);
        EXPECT_FALSE(GetRandomBytes(buffer.data(), SeedBytes)) << c.name;
        // This must come before the WeakFill below, which replaces Provider and so clears the
        // recorded calls.
        EXPECT_EQ(Provider.calls, c.calls) << c.name;
        EXPECT_EQ(WeakSeed, 5u) << c.name;
        // Every byte is the fallback's: the same as a fill from the same timer.
        EXPECT_EQ(buffer, WeakFill(0, SeedBytes)) << c.name;
    }
}

TEST(GetRandomBytes, NothingAskedOfAWorkingProviderIsTrue)
{
    Provider = FakeProvider{};
    uint8_t sentinel = 0xEE;
    // A request for zero bytes still goes through acquire, generate and release, and succeeds.
    EXPECT_TRUE(GetRandomBytes(&sentinel, 0));
    EXPECT_EQ(sentinel, 0xEE);
    EXPECT_EQ(Provider.calls, "AGR");
}

// The operating system's own provider, through the seed source.
//
// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <vector>

#include "CryptAPI2/CryptAPI2.h"
#include "ISAACP/ISAACP.h"

// Fills two seed-sized buffers from the real provider and expects them to differ from each other
// and from all zeros, with WeakSeed still at 77.
TEST(GetRandomBytes, TheSystemProviderDeliversFreshBytes)
{
    WeakSeed = 77;
    std::vector<uint8_t> first(SeedBytes, 0), second(SeedBytes, 0);
    ASSERT_TRUE(GetRandomBytes(first.data(), SeedBytes));
    ASSERT_TRUE(GetRandomBytes(second.data(), SeedBytes));
    EXPECT_NE(first, second);
    EXPECT_NE(first, std::vector<uint8_t>(SeedBytes, 0));
    EXPECT_EQ(WeakSeed, 77u);
}

// The operating system's own provider, through the seed source.
#include <gtest/gtest.h>

#include <vector>

#include "CryptAPI2/CryptAPI2.h"

TEST(GetRandomBytes, TheSystemProviderDeliversFreshBytes)
{
    WeakSeed = 77;
    std::vector<uint8_t> first(2068, 0), second(2068, 0);
    ASSERT_TRUE(GetRandomBytes(first.data(), 2068));
    ASSERT_TRUE(GetRandomBytes(second.data(), 2068));
    EXPECT_NE(first, second);
    EXPECT_NE(first, std::vector<uint8_t>(2068, 0));
    EXPECT_EQ(WeakSeed, 77u);
}

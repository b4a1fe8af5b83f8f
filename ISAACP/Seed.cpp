// Seeding: the whole record filled from the seed source, then refilled once
// and the first words dropped.
#include <bit>
#include <cstring>

#include "CryptAPI2/CryptAPI2.h"
#include "ISAACP/ISAACP.h"

namespace {

[[maybe_unused]] uint32_t LoadWordLittleEndian(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

// The seed source fills the record as bytes, least significant first. On a
// little-endian host those bytes already are the words; elsewhere each word
// is put together from its bytes in place.
void DecodeSeedBytes(IsaacState& state)
{
    if constexpr (std::endian::native != std::endian::little) {
        uint8_t bytes[SeedBytes];
        std::memcpy(bytes, &state, SeedBytes);
        uint32_t* words = state.pool;
        for (int w = 0; w < PoolWords; w++) words[w] = LoadWordLittleEndian(bytes + 4 * w);
        words = state.results;
        for (int w = 0; w < PoolWords; w++) words[w] = LoadWordLittleEndian(bytes + 1024 + 4 * w);
        state.a = LoadWordLittleEndian(bytes + 2048);
        state.b = LoadWordLittleEndian(bytes + 2052);
        state.c = LoadWordLittleEndian(bytes + 2056);
        state.current = LoadWordLittleEndian(bytes + 2060);
        state.index = uint16_t(bytes[2064] | bytes[2065] << 8);
    }
}

} // namespace

bool Seed(IsaacState& state)
{
    bool fromProvider = GetRandomBytes(reinterpret_cast<uint8_t*>(&state), SeedBytes);
    DecodeSeedBytes(state);
    Refill(state);
    Skip(state, SeedSkipWords);
    return fromProvider;
}

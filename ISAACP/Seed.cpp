// Seeding: the whole record filled from the seed source, then refilled once
// and the first words dropped.
//
// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
#include <bit>
#include <cstddef>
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
        const uint8_t* pool = bytes + offsetof(IsaacState, pool);
        const uint8_t* results = bytes + offsetof(IsaacState, results);
        for (int w = 0; w < PoolWords; w++) state.pool[w] = LoadWordLittleEndian(pool + 4 * w);
        for (int w = 0; w < PoolWords; w++) state.results[w] = LoadWordLittleEndian(results + 4 * w);
        state.a = LoadWordLittleEndian(bytes + offsetof(IsaacState, a));
        state.b = LoadWordLittleEndian(bytes + offsetof(IsaacState, b));
        state.c = LoadWordLittleEndian(bytes + offsetof(IsaacState, c));
        state.current = LoadWordLittleEndian(bytes + offsetof(IsaacState, current));
        const uint8_t* index = bytes + offsetof(IsaacState, index);
        state.index = uint16_t(index[0] | index[1] << 8);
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

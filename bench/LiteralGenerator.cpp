// The generator's interface served by the literal rendering of its steps,
// linked into randfile-literal in place of the fast code, so that the whole
// tool can be timed both ways on the same draws.
#include "CryptAPI2.h"
#include "ISAACP.h"
#include "LiteralIsaac.h"

void Refill(IsaacState& state) { LiteralRefill(state); }

void NextWord(IsaacState& state) { LiteralNextWord(state); }

void FillBytes(IsaacState& state, uint8_t* buffer, int32_t n) { LiteralFillBytes(state, buffer, n); }

void Skip(IsaacState& state, int32_t n)
{
    for (int32_t word = 0; word < n; word++) LiteralNextWord(state);
}

bool Seed(IsaacState& state)
{
    bool fromProvider = GetRandomBytes(reinterpret_cast<uint8_t*>(&state), SeedBytes);
    LiteralRefill(state);
    Skip(state, SeedSkipWords);
    return fromProvider;
}

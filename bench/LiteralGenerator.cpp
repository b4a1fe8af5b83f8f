// The generator's interface served by the literal rendering of its steps,
// linked into randfile-literal in place of the fast code, so that the whole
// tool can be timed both ways on the same draws. Seed is the real one, from
// the generator's library, running on these.
//
// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
#include "ISAACP/ISAACP.h"
#include "reference/LiteralIsaac.h"

void Refill(IsaacState& state) { LiteralRefill(state); }

void NextWord(IsaacState& state) { LiteralNextWord(state); }

void FillBytes(IsaacState& state, uint8_t* buffer, int32_t n) { LiteralFillBytes(state, buffer, n); }

void Skip(IsaacState& state, int32_t n)
{
    for (int32_t word = 0; word < n; word++) LiteralNextWord(state);
}

// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
#include "reference/LiteralIsaac.h"

// Deals out a block of results word by word and rebuilds it when it is used up. Filling bytes
// draws words, and drawing refills first once index has reached PoolWords. All state is in the
// caller's record, and a refill rewrites pool in place, so the order of its steps decides the
// output.
void LiteralRefill(IsaacState& state)
{
    state.c = state.c + 1;
    state.b = state.b + state.c;
    for (int i = 0; i < PoolWords; i++) {
        switch (i % 4) {
        case 0: state.a = state.a ^ RotateLeft(state.a, 13); break;
        case 1: state.a = state.a ^ RotateRight(state.a, 6); break;
        case 2: state.a = state.a ^ RotateLeft(state.a, 2); break;
        case 3: state.a = state.a ^ RotateRight(state.a, 16); break;
        }
        // The old word must be saved here: it is overwritten below, before b needs it.
        uint32_t x = state.pool[i];
        state.a = state.a + state.pool[(i + PoolWords / 2) % PoolWords];
        uint32_t j = RotateRight(x, 2) % PoolWords;
        uint32_t y = (state.pool[j] + state.a) ^ state.b;
        state.pool[i] = y;
        uint32_t k = RotateRight(y, 10) % PoolWords;
        state.b = state.pool[k] ^ (state.a + x);
        state.results[i] = state.b;
    }
    state.index = 0;
}

void LiteralNextWord(IsaacState& state)
{
    if (state.index >= PoolWords)
        LiteralRefill(state);
    state.current = state.results[state.index];
    state.index = state.index + 1;
}

void LiteralFillBytes(IsaacState& state, uint8_t* buffer, int32_t n)
{
    int32_t position = 0;
    while (n - position > 3) {
        LiteralNextWord(state);
        for (int byte = 0; byte < 4; byte++)
            buffer[position + byte] = uint8_t(state.current >> (8 * byte));
        position += 4;
    }
    // One to three bytes left still use up a whole word.
    if (n - position > 0) {
        LiteralNextWord(state);
        for (int byte = 0; position < n; byte++, position++)
            buffer[position] = uint8_t(state.current >> (8 * byte));
    }
}

// The seed source: bytes from the operating system's cryptographic random
// provider, or, when it cannot deliver, from a weak timer-seeded generator.
//
// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// Fills all `length` bytes of `buffer`. True only when the operating
// system's provider filled them; false when FillWeakRandom did.
bool GetRandomBytes(uint8_t* buffer, int32_t length);

// The weak fallback: a linear congruential generator reseeded from a timer,
// kept for the seed source's callers; the tool never writes from it
// (docs/decisions.md, "The seed source keeps a weak timer-seeded fallback").
// WeakSeed belongs to the whole process; FillWeakRandom borrows it and puts
// it back as it found it.
extern uint32_t WeakSeed;

void FillWeakRandom(uint8_t* buffer, int32_t length);
void ReseedFromTimer();
uint32_t DrawBelow(uint32_t bound);

// The refill's chain on its own: every step of the refill finds the next
// step's offset with one unscaled load from the shadow table and one XOR,
// and no step can start before the one before it has that offset. The
// table holds zeros, so the offset stays 0 and every load hits the same
// line. The base is pinned to a register that needs no displacement byte
// (with rbp or r13 as the base, Zen takes a cycle more for the load).
//
// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <cstring>

inline void RunChainSteps(const uint32_t* table, long steps)
{
#if defined(__x86_64__)
    uint64_t offset = 0;
    uint32_t zero = 0;
    for (long step = 0; step < steps; step += 8)
        __asm__ volatile(".rept 8\n\tmovl (%%rsi,%%rax), %%eax\n\txorl %k1, %%eax\n\t.endr"
                         : "+a"(offset) : "r"(zero), "S"(table) : "memory");
#else
    uint32_t offset = 0, zero = 0;
    __asm__ volatile("" : "+r"(zero));
    for (long step = 0; step < steps; step++) {
        uint32_t word;
        std::memcpy(&word, reinterpret_cast<const uint8_t*>(table) + offset, 4);
        offset = word ^ zero;
        __asm__ volatile("" : "+r"(offset));
    }
#endif
}

// The stream generator: a 32-bit generator of the ISAAC family, its state
// record and the operations that refill, draw and seed it.
//
// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

constexpr int PoolWords = 256;

// The layout of this record is fixed: Seed fills it as one run of SeedBytes,
// field after field, so the order and widths below must never change
// (docs/decisions.md, "The seed fills the whole state record").
struct IsaacState {
    uint32_t pool[PoolWords];
    uint32_t results[PoolWords];
    uint32_t a;
    uint32_t b;
    uint32_t c;
    uint32_t current;
    uint16_t index;
};

constexpr int32_t SeedBytes = 2068;
constexpr int32_t SeedSkipWords = 8192;

static_assert(sizeof(IsaacState) == SeedBytes, "the seed fill covers the record exactly");
static_assert(offsetof(IsaacState, pool) == 0, "pool opens the record");
static_assert(offsetof(IsaacState, results) == 1024, "results follows pool");
static_assert(offsetof(IsaacState, a) == 2048, "a follows results");
static_assert(offsetof(IsaacState, b) == 2052, "b follows a");
static_assert(offsetof(IsaacState, c) == 2056, "c follows b");
static_assert(offsetof(IsaacState, current) == 2060, "current follows c");
static_assert(offsetof(IsaacState, index) == 2064, "index follows current");

// The count is taken modulo 32.
constexpr uint32_t RotateLeft(uint32_t value, unsigned count) { return std::rotl(value, int(count & 31)); }
constexpr uint32_t RotateRight(uint32_t value, unsigned count) { return std::rotr(value, int(count & 31)); }

// Makes the next 256 words in `results` from the pool, and sets index to 0.
void Refill(IsaacState& state);
// Draws the next word of the stream into `current`, refilling when needed.
void NextWord(IsaacState& state);
// Writes the next n bytes of the stream to buffer (n <= 0 writes nothing);
// a last part of fewer than four bytes draws a whole word.
void FillBytes(IsaacState& state, uint8_t* buffer, int32_t n);
// Drops the next n words of the stream, as n draws would.
void Skip(IsaacState& state, int32_t n);

// Fills the whole record from the seed source, refills once and drops the
// first SeedSkipWords words. True when the operating system's cryptographic
// provider delivered the seed bytes.
bool Seed(IsaacState& state);

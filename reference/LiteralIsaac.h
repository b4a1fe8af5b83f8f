// A plain rendering of the generator's steps, written for reading rather than
// speed. It never ships in the tool: the tests hold the fast code to it, and
// the benchmarks measure the fast code against it.
//
// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
#pragma once

#include "ISAACP/ISAACP.h"

void LiteralRefill(IsaacState& state);
void LiteralNextWord(IsaacState& state);
void LiteralFillBytes(IsaacState& state, uint8_t* buffer, int32_t n);

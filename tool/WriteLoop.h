// The tool's one job: the stream into the output file, block by block, with
// the running total printed after every write.
//
// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "ISAACP/ISAACP.h"
#include "tool/Platform.h"

constexpr int32_t BlockSize = 1 << 20;

// Writes the next byteCount bytes of the stream into the file, printing the
// total after each write, then closes the file and sends out the waiting
// progress text. Returns only when all of it succeeded; any failure ends
// the run through the report.
void WriteOutputFile(IsaacState& state, uint8_t* blockBuffer, FileHandle file, int64_t byteCount,
                     int64_t& totalWritten, int32_t& lastWritten);

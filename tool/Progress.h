// The progress totals on standard output, through a 128-byte text buffer
// that goes out whenever it fills and, on a console, after every print.
//
// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "tool/Platform.h"

constexpr int32_t ProgressBufferSize = 128;

struct ProgressText {
    bool opened;
    bool flushEachPrint;
    // Set when standard output is the output file itself: the totals would
    // land in the data, so none are printed at all.
    bool silenced;
    FileHandle output;
    int32_t length;
    uint8_t text[ProgressBufferSize];
};

// The tool's one progress stream; standard output is opened at the first
// print.
extern ProgressText Progress;

// Prints the total and a carriage return; gives the I/O result.
int32_t PrintTotal(ProgressText& progress, int64_t total);

// Writes out whatever waits in the buffer; gives the I/O result. The buffer
// counts as empty afterwards, whether the write succeeded or not.
int32_t FlushProgress(ProgressText& progress);

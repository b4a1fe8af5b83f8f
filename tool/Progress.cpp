// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
#include "tool/Progress.h"

#include <charconv>

// Totals gather as text in one zero-initialised global, which needs no set-up before its first
// print. PrintTotal fills the buffer and FlushProgress empties it through WriteAll, returning the
// first nonzero result to the caller.
ProgressText Progress;

namespace {

int32_t OpenOnFirstPrint(ProgressText& progress)
{
    if (progress.opened) return 0;
    StandardOutputKind kind = OpenStandardOutput(&progress.output);
    if (kind == NoStandardOutput) return StandardOutputUnusable;
    progress.opened = true;
    progress.flushEachPrint = kind == CharacterDevice;
    return 0;
}

} // namespace

int32_t FlushProgress(ProgressText& progress)
{
    // Bytes enter the buffer only after a successful open, so an unopened handle never reaches
    // WriteAll.
    if (progress.silenced || progress.length == 0) return 0;
    int32_t written;
    int32_t result = WriteAll(progress.output, progress.text, progress.length, &written);
    progress.length = 0;
    return result;
}

int32_t PrintTotal(ProgressText& progress, int64_t total)
{
    if (progress.silenced) return 0;
    int32_t result = OpenOnFirstPrint(progress);
    if (result != 0) return result;

    char line[24];
    // An int64_t takes at most 20 characters, sign included, so the conversion fits and leaves
    // room for the carriage return.
    char* end = std::to_chars(line, line + sizeof line - 1, total).ptr;
    *end++ = '\r';

    for (const char* character = line; character < end; character++) {
        progress.text[progress.length++] = uint8_t(*character);
        // Flushing at exactly 128 keeps the next store in bounds but can split a total: with 125
        // bytes waiting, 2048 goes out as "204", then "8\r" waits.
        if (progress.length == ProgressBufferSize) {
            result = FlushProgress(progress);
            if (result != 0) return result;
        }
    }
    return progress.flushEachPrint ? FlushProgress(progress) : 0;
}

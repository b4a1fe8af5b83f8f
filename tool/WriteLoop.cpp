// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
#include "tool/WriteLoop.h"

#include "tool/Compiler.h"
#include "tool/Progress.h"
#include "tool/Report.h"

// Each check carries a tag, which the tests look up to find the line that a
// report's address must lead to.

void WriteOutputFile(IsaacState& state, uint8_t* blockBuffer, FileHandle file, int64_t byteCount,
                     int64_t& totalWritten, int32_t& lastWritten)
{
    int64_t wholeBlocks = byteCount / BlockSize;
    int32_t rest = int32_t(byteCount % BlockSize);
    for (int64_t block = 0; block < wholeBlocks; block++) {
        FillBytes(state, blockBuffer, BlockSize);
        IO_CHECK(WriteAll(file, blockBuffer, BlockSize, &lastWritten)); // check: block-write
        totalWritten += lastWritten;
        IO_CHECK(PrintTotal(Progress, totalWritten)); // check: block-total
    }
    // A whole block is drawn for the last part, however little of it is
    // written (docs/decisions.md, "A whole block is drawn for the last part").
    FillBytes(state, blockBuffer, BlockSize);
    IO_CHECK(WriteAll(file, blockBuffer, rest, &lastWritten)); // check: last-write
    totalWritten += lastWritten;
    IO_CHECK(PrintTotal(Progress, totalWritten)); // check: last-total

    // Storage that fails late (thin provisioning, quotas, network file
    // systems, failing disks) reports here rather than at the writes.
    IO_CHECK(SyncOutputFile(file)); // check: sync
    IO_CHECK(CloseOutputFile(file)); // check: close
    // A file or pipe holds totals back until the buffer fills; losing the
    // last of them must not pass for a good run.
    IO_CHECK(FlushProgress(Progress)); // check: final-flush
}

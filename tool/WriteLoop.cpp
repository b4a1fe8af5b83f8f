#include "WriteLoop.h"

#include "Progress.h"
#include "Report.h"

void WriteOutputFile(IsaacState& state, uint8_t* blockBuffer, FileHandle file, int64_t byteCount,
                     int64_t& totalWritten, int32_t& lastWritten)
{
    // Each of the checks below stands at a place of its own, so that a
    // report's address tells which operation failed.
    int64_t wholeBlocks = byteCount / BlockSize;
    int32_t rest = int32_t(byteCount % BlockSize);
    for (int64_t block = 0; block < wholeBlocks; block++) {
        FillBytes(state, blockBuffer, BlockSize);
        IoCheck(WriteAll(file, blockBuffer, BlockSize, &lastWritten));
        totalWritten += lastWritten;
        IoCheck(PrintTotal(Progress, totalWritten));
    }
    // The last part always draws a whole block, however little of it is
    // written, so that the stream after it does not depend on the rest.
    FillBytes(state, blockBuffer, BlockSize);
    IoCheck(WriteAll(file, blockBuffer, rest, &lastWritten));
    totalWritten += lastWritten;
    IoCheck(PrintTotal(Progress, totalWritten));

    IoCheck(CloseOutputFile(file));
    // A file or pipe holds totals back until the buffer fills; losing the
    // last of them must not pass for a good run.
    IoCheck(FlushProgress(Progress));
}

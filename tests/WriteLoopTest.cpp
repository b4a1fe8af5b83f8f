// The write loop from a known generator state, into real files.
//
// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "reference/LiteralIsaac.h"
#include "tests/ScratchFiles.h"
#include "tool/Progress.h"
#include "tool/WriteLoop.h"

namespace {

// Runs WriteOutputFile from a fixed generator state and compares the file, the progress text and
// the total with what is expected. WriteFromKnownState opens both files, points the global
// Progress at one of them, runs the loop, then reads the files back and removes them. KnownState
// gives the loop and the reference generator the same start, with index at 256 so that the first
// draw refills the results.
IsaacState KnownState()
{
    IsaacState state;
    std::memset(&state, 0, sizeof state);
    for (int i = 0; i < 256; i++) state.pool[i] = uint32_t(i) * 0x9E3779B9u;
    state.index = 256;
    return state;
}

struct LoopRun {
    std::string file;
    std::string progress;
    int64_t totalWritten;
};

uint8_t BlockBuffer[BlockSize];

LoopRun WriteFromKnownState(int64_t byteCount)
{
    auto filePath = ScratchPath("loop-" + std::to_string(byteCount) + ".bin");
    auto progressPath = ScratchPath("loop-" + std::to_string(byteCount) + ".txt");
    {
        // Something longer than any run below, which the run must truncate.
        std::ofstream stale(filePath, std::ios::binary);
        // The largest case writes 3000000 bytes, so leftovers of these 3100000 would make the file
        // too long in any of the cases.
        stale << std::string(3100000, 'x');
    }
    FileHandle file, progress;
    EXPECT_EQ(CreateOutputFile(filePath.string().c_str(), &file), 0);
    EXPECT_EQ(CreateOutputFile(progressPath.string().c_str(), &progress), 0);
    // Progress takes the handle by value here, so the progress file has to be open already.
    Progress = ProgressText{true, false, false, progress, 0, {}};

    IsaacState state = KnownState();
    int64_t totalWritten = 0;
    int32_t lastWritten = 0;
    WriteOutputFile(state, BlockBuffer, file, byteCount, totalWritten, lastWritten);
    EXPECT_EQ(CloseOutputFile(progress), 0);

    LoopRun run{ReadWholeFile(filePath), ReadWholeFile(progressPath), totalWritten};
    std::filesystem::remove(filePath);
    std::filesystem::remove(progressPath);
    return run;
}

} // namespace

TEST(WriteOutputFile, WritesTheStreamAndTheTotals)
{
    struct Case { int64_t byteCount; const char* progress; };
    // A total is written after each full block of 1048576 bytes and once more at the end. An exact
    // block therefore shows its total twice, while 3000000 shows two block totals and then the
    // final one.
    const Case cases[] = {
        {1, "1\r"},
        {1048575, "1048575\r"},
        {1048576, "1048576\r1048576\r"},
        {1048577, "1048576\r1048577\r"},
        {3000000, "1048576\r2097152\r3000000\r"},
    };
    for (const Case& c : cases) {
        LoopRun run = WriteFromKnownState(c.byteCount);
        IsaacState expectedState = KnownState();
        std::string expected(size_t(c.byteCount), '\0');
        LiteralFillBytes(expectedState, reinterpret_cast<uint8_t*>(expected.data()), int32_t(c.byteCount));
        // A plain comparison keeps a failure from printing megabytes of binary data; the message
        // gives the sizes instead.
        EXPECT_TRUE(run.file == expected) << c.byteCount << ": file of " << run.file.size() << " bytes";
        EXPECT_EQ(run.progress, c.progress) << c.byteCount;
        EXPECT_EQ(run.totalWritten, c.byteCount);
    }
}

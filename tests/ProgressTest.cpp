// The progress text: gathered for a file or a pipe, at once for a console,
// and nothing at all for a standard output that is the output file.
//
// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/ScratchFiles.h"
#include "tool/Platform.h"
#include "tool/Progress.h"

TEST(PrintTotal, FileOrPipeGetsTheTextInPiecesOf128Bytes)
{
    auto path = ScratchPath("progress-pieces.txt");
    FileHandle output;
    ASSERT_EQ(CreateOutputFile(path.string().c_str(), &output), 0);
    ProgressText progress{true, false, false, output, 0, {}};
    std::string expected;
    // A total takes 8 bytes with its carriage return up to 9 MiB and 9 bytes after that. Fifteen
    // totals make 9 * 8 + 6 * 9 = 126 bytes, all still held back; the sixteenth makes 135, so 128
    // are written, cutting that total in two, and 7 stay.
    for (int64_t total = 1048576; total <= 16 * 1048576; total += 1048576) {
        ASSERT_EQ(PrintTotal(progress, total), 0);
        expected += std::to_string(total) + '\r';
        size_t written = expected.size() / 128 * 128;
        ASSERT_EQ(ReadWholeFile(path), expected.substr(0, written)) << total;
        ASSERT_EQ(progress.length, int32_t(expected.size() - written));
    }
    // Without this the last 7 bytes would never reach the file.
    ASSERT_EQ(FlushProgress(progress), 0);
    EXPECT_EQ(ReadWholeFile(path), expected);
    EXPECT_EQ(progress.length, 0);
    EXPECT_EQ(CloseOutputFile(output), 0);
    std::filesystem::remove(path);
}

TEST(PrintTotal, ConsoleGetsEveryTotalAtOnce)
{
    auto path = ScratchPath("progress-console.txt");
    FileHandle output;
    ASSERT_EQ(CreateOutputFile(path.string().c_str(), &output), 0);
    ProgressText progress{true, true, false, output, 0, {}};
    ASSERT_EQ(PrintTotal(progress, 0), 0);
    // This total is above 2^32, so a count cut to 32 bits would print a different number.
    ASSERT_EQ(PrintTotal(progress, 4296015872), 0);
    EXPECT_EQ(ReadWholeFile(path), "0\r4296015872\r");
    EXPECT_EQ(progress.length, 0);
    EXPECT_EQ(CloseOutputFile(output), 0);
    std::filesystem::remove(path);
}

TEST(PrintTotal, StandardOutputThatIsTheOutputFileGetsNothing)
{
    auto path = ScratchPath("progress-silenced.txt");
    FileHandle output;
    ASSERT_EQ(CreateOutputFile(path.string().c_str(), &output), 0);
    for (bool console : {false, true}) {
        ProgressText progress{true, console, true, output, 0, {}};
        // Forty totals would be 351 bytes, more than two full pieces, so text gathered by mistake
        // would reach the file even before the flush.
        for (int64_t total = 1048576; total <= 40 * 1048576; total += 1048576) ASSERT_EQ(PrintTotal(progress, total), 0);
        ASSERT_EQ(FlushProgress(progress), 0);
        EXPECT_EQ(progress.length, 0);
    }
    EXPECT_EQ(ReadWholeFile(path), "");
    EXPECT_EQ(CloseOutputFile(output), 0);
    std::filesystem::remove(path);
}

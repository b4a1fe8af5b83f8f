// randfile COUNT UNIT PATH: writes exactly COUNT (times 1,024 for a unit
// word starting with K, 1,048,576 for M) pseudo-random bytes to PATH.
//
// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
#include <cstring>

#include "ISAACP/ISAACP.h"
#include "tool/CommandLine.h"
#include "tool/Platform.h"
#include "tool/Progress.h"
#include "tool/Report.h"
#include "tool/Start.h"
#include "tool/WriteLoop.h"

namespace {

// Everything the run needs lives here for the whole run; nothing is
// allocated at all, so no run can fail for want of memory once it started.
IsaacState State;
alignas(4096) uint8_t BlockBuffer[BlockSize];
FileHandle OutputFile;
int64_t TotalWritten;
int32_t LastWritten;

// The words split from the command line never need more room than the line
// itself.
char CommandLineWords[CommandLineCapacity];

// Every failure before the output file exists ends the run like this:
// nothing printed, nothing created or changed (docs/decisions.md, "Status 2
// means nothing changed").
constexpr int SilentEndStatus = 2;

// The stack the rest of the run may need, with room to spare. The deepest
// path after the file is created (the block fill, the report, the exit)
// measured under 1.5 KiB on x86-64, and other processors' frames are larger.
constexpr size_t StackReserve = 8192;

// Touches StackReserve below the caller, from the top down as the stack
// grows, a piece a frame: a frame of a page or more would need the C
// runtime's stack probe on Windows. A run with too little stack left then
// dies here, before the file is created or truncated, and never in the write
// loop after it.
constexpr size_t StackPiece = 1024;

[[gnu::noinline]] void TouchStackReserve(size_t pieces)
{
    volatile uint8_t piece[StackPiece];
    piece[StackPiece - 1] = 0;
    piece[0] = 0;
    if (pieces > 1) TouchStackReserve(pieces - 1);
    // The piece's address goes out after the call, so that the compiler
    // keeps the whole piece in this frame, and the call a call of its own.
    __asm__ volatile("" : : "r"(piece) : "memory");
}

bool ReadCommandLine(int argc, char** argv, CommandLine* commandLine)
{
    ArgumentList arguments;
    if (const char* line = WholeCommandLine()) {
        if (std::strlen(line) >= sizeof CommandLineWords) return false;
        SplitCommandLine(line, CommandLineWords, &arguments);
    } else {
        NonEmptyArguments(argc, argv, &arguments);
    }
    return ParseCommandLine(arguments, commandLine);
}

} // namespace

void RunRandfile(int argc, char** argv)
{
    if (!PrepareProcess()) ExitWithStatus(SilentEndStatus);
    CommandLine commandLine;
    if (!ReadCommandLine(argc, argv, &commandLine)) ExitWithStatus(SilentEndStatus);

    // No file is ever written from a weakly seeded state.
    if (!Seed(State)) ExitWithStatus(SilentEndStatus);

    TotalWritten = 0;
    TouchStackReserve(StackReserve / StackPiece);
    if (CreateOutputFile(commandLine.path, &OutputFile) != 0) ExitWithStatus(SilentEndStatus);
    // Only a run that will write pays for the buffer's pages; the hint can
    // fail only into page faults, so it may come after the file exists.
    PrepareBlockBuffer(BlockBuffer, sizeof BlockBuffer);
    // Standard output or error that is, or may be, the output file itself
    // gets no text (docs/decisions.md, "No text goes into the output file").
    Progress.silenced = StandardStreamMayBeFile(StandardOutput, OutputFile);
    ReportSilenced = StandardStreamMayBeFile(StandardError, OutputFile);
    WriteOutputFile(State, BlockBuffer, OutputFile, commandLine.byteCount, TotalWritten, LastWritten);
    ExitWithStatus(0);
}

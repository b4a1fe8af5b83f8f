// The program's entry point on Windows, in place of the C runtime's. The
// runtime's start-up allocates while it splits the command line into an
// argument vector, and a failure there ends the process with an access
// violation, outside every exit status the tool promises. The tool splits
// its own command line and keeps everything it needs in static storage, so
// it needs nothing from that start-up. The C library's functions it calls
// come from msvcrt.dll, which sets itself up when it is loaded
// (docs/decisions.md, "The Windows program has an entry point of its own").
//
// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
#include "tool/Start.h"

extern "C" [[noreturn]] void RandfileStart()
{
    RunRandfile(0, nullptr);
}

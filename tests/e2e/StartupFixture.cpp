// A program that needs the start-up the Windows tool goes without, linked the
// way the tool is: the image check of the Windows suite must find each thing
// here that nothing would set up.
//
// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
#include <windows.h>

// A global whose value is made at start-up: an entry in the constructor
// list, which no code of the program's own runs.
unsigned StartedAt = GetTickCount();

// Windows' own thread-local storage: a TLS directory, and the C runtime's
// allocation behind it.
extern "C" ULONG _tls_index;

extern "C" [[noreturn]] void StartupFixtureStart()
{
    ExitProcess(StartedAt + _tls_index);
}

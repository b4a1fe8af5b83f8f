// Where the tool takes over from the system. Each platform has a file of its
// own that starts the run, chosen by the build.
//
// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
#pragma once

// The whole run, from the command line to its exit status. `argc` and
// `argv` are the C runtime's argument vector where there is one; a system
// that hands the program its command line as one string passes none.
[[noreturn]] void RunRandfile(int argc, char** argv);

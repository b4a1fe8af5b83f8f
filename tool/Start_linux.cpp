// The program's entry point on Linux: the C runtime's own start-up and main,
// which hand the tool its argument vector as the kernel gave it.
//
// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
#include "tool/Start.h"

int main(int argc, char** argv)
{
    RunRandfile(argc, argv);
}

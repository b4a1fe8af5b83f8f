// bare_chain WORDS: the refill's chain alone, one step for each word a run of
// the tool would make, timed as a whole process beside the tool itself. A
// whole run can be no faster than this, and compare.py holds the tool to it.
//
// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
#include <cstdint>
#include <cstdlib>

#include "bench/Chain.h"

alignas(64) static uint32_t ChainTable[256];

int main(int argc, char** argv)
{
    long words = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1L << 28;
    RunChainSteps(ChainTable, words);
    return 0;
}

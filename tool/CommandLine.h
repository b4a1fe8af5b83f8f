// The command line: its words, and the one record the tool takes from them.
// Nothing here allocates, so that no run can fail for want of memory.
//
// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

// Only the first three arguments are ever read; the rest are only counted,
// so that a fourth ends the run as surely as a missing third.
constexpr int32_t KeptArguments = 3;

struct ArgumentList {
    int32_t count;
    const char* words[KeptArguments];
};

// Paths longer than this, in the units PathLength counts, are refused before
// the operating system sees them (docs/decisions.md, "A path is at most 259
// bytes, or 259 UTF-16 units on Windows").
constexpr size_t MaxPathLength = 259;

// Everything the run takes from its command line.
struct CommandLine {
    int64_t byteCount;
    const char* path;
};

// Reads a decimal or hexadecimal integer text, after leading spaces and one
// sign, with $, x, X or 0x before hexadecimal digits, which are a 32-bit
// pattern (docs/decisions.md, "`$` and `x` are hexadecimal prefixes" and "A
// negative hexadecimal count is a 32-bit pattern"). False when the text is
// no integer or lies outside what 32 bits hold; then *value is of no use.
bool ParseInteger(const char* text, int32_t* value);

// The factor that the first character of a unit word selects; anything but
// K or M, G included, means bytes (docs/decisions.md, "Only the unit's first
// letter counts").
int64_t UnitFactor(const char* unitWord);

// Splits one command-line string into words and drops the first, the
// program's own name. Double quotes group and are dropped; nothing escapes.
// Only the codes 1 to 32 and the double quote mean anything here, so a line
// in UTF-8 splits as its characters do: no byte of a longer character is
// one of them.
// The words are copied into `storage`, which must hold at least
// strlen(line) + 1 characters: the words never need more than the line.
void SplitCommandLine(const char* line, char* storage, ArgumentList* arguments);

// The codes that separate words of a command line, in a line of any code
// units.
template <typename Unit>
bool IsWordSeparator(Unit unit)
{
    return unit >= 1 && unit <= 32;
}

// Where the program's name, the first word SplitCommandLine drops, ends in a
// line of any code units: SplitCommandLine starts after it, and the UTF-16
// line Windows hands over is cut there before it is converted, since that
// word is never read and may hold what UTF-8 cannot.
template <typename Unit>
const Unit* AfterProgramName(const Unit* line)
{
    for (;;) {
        while (IsWordSeparator(*line) || (line[0] == '"' && line[1] == '"')) line += IsWordSeparator(*line) ? 1 : 2;
        if (*line == 0) return line;
        bool quoted = false;
        bool empty = true;
        for (; *line != 0; line++) {
            if (*line == '"')
                quoted = !quoted;
            else if (!quoted && IsWordSeparator(*line))
                break;
            else
                empty = false;
        }
        // A lone quote at the very end of the line makes no word.
        if (!empty) return line;
    }
}

// Leaves out the program's name and every empty argument of an argument
// vector, so that an empty quoted string counts for nothing, as it does when
// a line is split (docs/decisions.md, "Exactly three arguments, and an empty
// one counts for nothing").
void NonEmptyArguments(int count, char** vector, ArgumentList* arguments);

// Checks the whole command line; false for any that must end the run.
bool ParseCommandLine(const ArgumentList& arguments, CommandLine* commandLine);

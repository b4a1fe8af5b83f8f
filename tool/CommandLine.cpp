// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
#include "tool/CommandLine.h"

#include "tool/Platform.h"

namespace {

int HexDigitValue(char character)
{
    if (character >= '0' && character <= '9') return character - '0';
    if (character >= 'A' && character <= 'F') return character - 'A' + 10;
    if (character >= 'a' && character <= 'f') return character - 'a' + 10;
    return -1;
}

char AsciiUpper(char character)
{
    return character >= 'a' && character <= 'z' ? char(character - 'a' + 'A') : character;
}

void AddArgument(ArgumentList* arguments, const char* word)
{
    // The count goes on past the array's end, so a reader must check it before indexing words.
    if (arguments->count < KeptArguments) arguments->words[arguments->count] = word;
    arguments->count++;
}

} // namespace

bool ParseInteger(const char* text, int32_t* value)
{
    while (*text == ' ') text++;
    bool negative = false;
    // Either sign is consumed, but only a minus sets the flag.
    if (*text == '-' || *text == '+') negative = *text++ == '-';

    const char* digits = text;
    if (*text == '$' || *text == 'x' || *text == 'X')
        digits = text + 1;
    else if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        digits = text + 2;

    if (digits != text) {
        if (*digits == '\0') return false;
        uint32_t pattern = 0;
        int significant = 0;
        for (; *digits != '\0'; digits++) {
            int digitValue = HexDigitValue(*digits);
            if (digitValue < 0) return false;
            // Leading zeros are not counted, so $000000001F is 31, while a ninth significant
            // digit, which the shift would push out of 32 bits, is refused.
            if (significant > 0 || digitValue != 0) significant++;
            if (significant > 8) return false;
            pattern = pattern << 4 | uint32_t(digitValue);
        }
        // The digits are a 32-bit pattern; the sign then negates it with
        // wrap-around, so -$FFFFFFFF is 1.
        *value = int32_t(negative ? 0u - pattern : pattern);
        return true;
    }

    if (*digits == '\0') return false;
    int64_t magnitude = 0;
    for (; *digits != '\0'; digits++) {
        if (*digits < '0' || *digits > '9') return false;
        magnitude = magnitude * 10 + (*digits - '0');
        // Checked at each digit, so that a long text cannot overflow 64 bits. 2147483648 passes
        // here because its negative fits; without the minus, the range check below refuses it.
        if (magnitude > int64_t(INT32_MAX) + 1) return false;
    }
    int64_t signedValue = negative ? -magnitude : magnitude;
    if (signedValue > INT32_MAX || signedValue < INT32_MIN) return false;
    *value = int32_t(signedValue);
    return true;
}

int64_t UnitFactor(const char* unitWord)
{
    char unit = AsciiUpper(unitWord[0]);
    if (unit == 'K') return int64_t(1) << 10;
    if (unit == 'M') return int64_t(1) << 20;
    return 1;
}

void SplitCommandLine(const char* line, char* storage, ArgumentList* arguments)
{
    arguments->count = 0;
    const char* cursor = AfterProgramName(line);
    for (;;) {
        while (IsWordSeparator(*cursor) || (cursor[0] == '"' && cursor[1] == '"'))
            cursor += IsWordSeparator(*cursor) ? 1 : 2;
        if (*cursor == '\0') break;
        char* word = storage;
        bool quoted = false;
        // Quotes may open and close inside a word: a"b c"d gives ab cd. An unclosed quote runs to
        // the end of the line.
        for (; *cursor != '\0'; cursor++) {
            if (*cursor == '"')
                quoted = !quoted;
            else if (!quoted && IsWordSeparator(*cursor))
                break;
            else
                *storage++ = *cursor;
        }
        // A lone quote at the very end of the line opens nothing.
        if (storage == word) continue;
        *storage++ = '\0';
        AddArgument(arguments, word);
    }
}

void NonEmptyArguments(int count, char** vector, ArgumentList* arguments)
{
    arguments->count = 0;
    for (int position = 1; position < count; position++)
        if (vector[position][0] != '\0') AddArgument(arguments, vector[position]);
}

bool ParseCommandLine(const ArgumentList& arguments, CommandLine* commandLine)
{
    if (arguments.count != 3) return false;
    int32_t count;
    // The sign is judged after conversion: $FFFFFFFF is -1 and refused, -$FFFFFFFF is 1 and
    // accepted.
    if (!ParseInteger(arguments.words[0], &count) || count < 1) return false;
    if (PathLength(arguments.words[2]) > MaxPathLength) return false;
    // Widened before multiplying, since 2048 M is already 2^31; the largest count times 2^20 stays
    // below 2^51.
    commandLine->byteCount = int64_t(count) * UnitFactor(arguments.words[1]);
    commandLine->path = arguments.words[2];
    return true;
}

// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
#include "tool/Text.h"

#include <charconv>

void StartText(BoundedText& text, char* buffer, int32_t capacity)
{
    text.text = buffer;
    text.capacity = capacity;
    text.length = 0;
    buffer[0] = '\0';
}

void AppendText(BoundedText& text, const char* part)
{
    while (*part && text.length < text.capacity - 1) text.text[text.length++] = *part++;
    text.text[text.length] = '\0';
}

namespace {

// The length of the well-formed UTF-8 character at `at`, or 0 when the byte
// there begins none: the ranges of the Unicode standard's table of
// well-formed sequences, which leave out overlong forms, surrogates and
// code points past U+10FFFF.
int32_t CharacterLength(const unsigned char* at)
{
    unsigned char lead = at[0];
    if (lead < 0x80) return 1;
    unsigned char low = 0x80, high = 0xBF;
    int32_t length;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // Only the second byte has a narrower range; a terminator ends the
    // check as any other byte outside the range does.
    if (at[1] < low || at[1] > high) return 0;
    for (int32_t i = 2; i < length; i++)
        if (at[i] < 0x80 || at[i] > 0xBF) return 0;
    return length;
}

// The code point of the well-formed character of `length` bytes at `at`.
uint32_t CodePoint(const unsigned char* at, int32_t length)
{
    if (length == 1) return at[0];
    uint32_t point = at[0] & (0x7F >> length);
    for (int32_t i = 1; i < length; i++) point = point << 6 | (at[i] & 0x3F);
    return point;
}

// Characters a terminal or a reader acts on rather than shows: the C0 and
// C1 controls and DEL, the marks, embeddings, overrides and isolates that
// reorder text (U+202E shows what follows it reversed), the line and
// paragraph separators, which end a line for a reader that honours Unicode's
// line breaks, and the byte order mark.
bool IsHidden(uint32_t point)
{
    return point < 0x20 || (point >= 0x7F && point <= 0x9F) || point == 0x200E || point == 0x200F ||
           (point >= 0x2028 && point <= 0x202E) || (point >= 0x2066 && point <= 0x2069) || point == 0xFEFF;
}

} // namespace

void AppendVisibleText(BoundedText& text, const char* part)
{
    const unsigned char* at = reinterpret_cast<const unsigned char*>(part);
    while (*at) {
        // A control character goes whole; a byte of no character goes alone.
        int32_t length = CharacterLength(at);
        bool visible = length > 0 && !IsHidden(CodePoint(at, length));
        if (text.length + (visible ? length : 1) > text.capacity - 1) break;
        if (visible) {
            for (int32_t i = 0; i < length; i++) text.text[text.length++] = char(at[i]);
        } else {
            text.text[text.length++] = '?';
        }
        at += length > 0 ? length : 1;
    }
    text.text[text.length] = '\0';
}

void AppendDecimal(BoundedText& text, int64_t value)
{
    char digits[24];
    *std::to_chars(digits, digits + sizeof digits - 1, value).ptr = '\0';
    AppendText(text, digits);
}

void AppendHex8(BoundedText& text, uint32_t value)
{
    static const char Hex[] = "0123456789ABCDEF";
    char hex[9];
    // Filled from the last digit backwards: 0x1A2B becomes 00001A2B.
    for (int place = 7; place >= 0; place--, value >>= 4) hex[place] = Hex[value & 15];
    hex[8] = '\0';
    AppendText(text, hex);
}

// Text built in a caller's buffer, cut short rather than overrun, and always
// terminated. The tool formats its few texts itself: on Windows the C++
// headers route snprintf to mingw-w64's own formatter, which needs the C
// runtime's start-up that the program goes without.
//
// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

struct BoundedText {
    char* text;
    int32_t capacity;
    int32_t length;
};

// An empty text in `buffer`, which holds `capacity` characters, 1 or more,
// the terminator included.
void StartText(BoundedText& text, char* buffer, int32_t capacity);

void AppendText(BoundedText& text, const char* part);

// `part` read as UTF-8, with a question mark in place of every control
// character (below 32, 127, and 128 to 159), of every character that
// reorders text or breaks its line (U+200E, U+200F, U+2028 to U+202E, U+2066
// to U+2069) and the byte order mark, and of every byte that begins no
// well-formed character. The text then shows as one line of visible
// characters, in order, whatever bytes it came in. A character is appended
// whole or not at all.
void AppendVisibleText(BoundedText& text, const char* part);

void AppendDecimal(BoundedText& text, int64_t value);

// `value` as eight upper-case hexadecimal digits, leading zeros included.
void AppendHex8(BoundedText& text, uint32_t value);

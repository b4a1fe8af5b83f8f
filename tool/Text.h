// Text built in a caller's buffer, cut short rather than overrun, and always
// terminated. The tool formats its few texts itself: on Windows the C++
// headers route snprintf to mingw-w64's own formatter, which needs the C
// runtime's start-up that the program goes without.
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

void AppendDecimal(BoundedText& text, int64_t value);

// `value` as eight upper-case hexadecimal digits, leading zeros included.
void AppendHex8(BoundedText& text, uint32_t value);

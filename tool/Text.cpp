/*
 * Builds terminated text in a buffer the caller owns. StartText comes first; the number functions
 * format into a local array and pass it to AppendText, which alone enforces the capacity.
 */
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

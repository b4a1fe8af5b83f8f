#include "CommandLine.h"

namespace {

bool IsSeparator(char character)
{
    unsigned char code = static_cast<unsigned char>(character);
    return code >= 1 && code <= 32;
}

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

} // namespace

bool ParseInteger(const std::string& text, int32_t* value)
{
    size_t position = 0;
    while (position < text.size() && text[position] == ' ') position++;
    bool negative = false;
    if (position < text.size() && (text[position] == '-' || text[position] == '+')) {
        negative = text[position] == '-';
        position++;
    }
    std::string_view rest(text.data() + position, text.size() - position);

    size_t prefix = 0;
    if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X'))
        prefix = 1;
    else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X'))
        prefix = 2;

    if (prefix > 0) {
        std::string_view digits = rest.substr(prefix);
        if (digits.empty()) return false;
        uint32_t pattern = 0;
        int significant = 0;
        for (char digit : digits) {
            int digitValue = HexDigitValue(digit);
            if (digitValue < 0) return false;
            if (significant > 0 || digitValue != 0) significant++;
            if (significant > 8) return false;
            pattern = pattern << 4 | uint32_t(digitValue);
        }
        // The digits are a 32-bit pattern; the sign then negates it with
        // wrap-around, so -$FFFFFFFF is 1.
        *value = int32_t(negative ? 0u - pattern : pattern);
        return true;
    }

    if (rest.empty()) return false;
    int64_t magnitude = 0;
    for (char digit : rest) {
        if (digit < '0' || digit > '9') return false;
        magnitude = magnitude * 10 + (digit - '0');
        if (magnitude > int64_t(INT32_MAX) + 1) return false;
    }
    int64_t signedValue = negative ? -magnitude : magnitude;
    if (signedValue > INT32_MAX || signedValue < INT32_MIN) return false;
    *value = int32_t(signedValue);
    return true;
}

int64_t UnitFactor(const std::string& unitWord)
{
    char unit = unitWord.empty() ? '\0' : AsciiUpper(unitWord[0]);
    if (unit == 'K') return int64_t(1) << 10;
    if (unit == 'M') return int64_t(1) << 20;
    return 1;
}

ArgumentList SplitCommandLine(const char* line)
{
    ArgumentList words;
    const char* cursor = line;
    for (;;) {
        while (IsSeparator(*cursor) || (cursor[0] == '"' && cursor[1] == '"')) cursor += IsSeparator(*cursor) ? 1 : 2;
        if (*cursor == '\0') break;
        std::string word;
        bool quoted = false;
        for (; *cursor != '\0'; cursor++) {
            if (*cursor == '"')
                quoted = !quoted;
            else if (!quoted && IsSeparator(*cursor))
                break;
            else
                word += *cursor;
        }
        // A lone quote at the very end of the line opens nothing.
        if (!word.empty()) words.push_back(word);
    }
    if (!words.empty()) words.erase(words.begin());
    return words;
}

ArgumentList NonEmptyArguments(int count, char** arguments)
{
    ArgumentList list;
    for (int position = 1; position < count; position++)
        if (arguments[position][0] != '\0') list.emplace_back(arguments[position]);
    return list;
}

bool ByteCountFromArguments(const ArgumentList& arguments, int64_t* byteCount)
{
    if (arguments.size() != 3) return false;
    int32_t count;
    if (!ParseInteger(arguments[0], &count) || count < 1) return false;
    *byteCount = int64_t(count) * UnitFactor(arguments[1]);
    return true;
}

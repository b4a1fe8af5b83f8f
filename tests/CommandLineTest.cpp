// The command line's rules: integers, unit words, splitting one line into
// words, and the one record the tool takes from them.
//
// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tool/CommandLine.h"

namespace {

using Words = std::vector<std::string>;

// The words an argument list holds, and "+N" for N more that were only
// counted.
Words Kept(const ArgumentList& arguments)
{
    Words words;
    // count goes on past the words that are stored, so it cannot bound the loop alone. With three
    // kept, seven arguments give three words and "+4".
    for (int32_t w = 0; w < arguments.count && w < KeptArguments; w++) words.emplace_back(arguments.words[w]);
    if (arguments.count > KeptArguments) words.push_back("+" + std::to_string(arguments.count - KeptArguments));
    return words;
}

// An argument list made from its words, as the platform would hand it over.
ArgumentList ListOf(const Words& words, std::vector<std::vector<char>>& storage)
{
    // Slot 0 is the program name's, which the list leaves out, so a null pointer will do there.
    std::vector<char*> vector{nullptr};
    for (const std::string& word : words) {
        storage.emplace_back(word.begin(), word.end());
        storage.back().push_back('\0');
    }
    // Everything in storage goes into the list, so a caller must pass storage that is empty, or
    // words of an earlier list would come first. The characters stay in the caller's storage,
    // where they outlive this function.
    for (auto& word : storage) vector.push_back(word.data());
    ArgumentList arguments;
    NonEmptyArguments(int(vector.size()), vector.data(), &arguments);
    return arguments;
}

} // namespace

TEST(ParseInteger, ReadsTheTextsItShould)
{
    struct Case { const char* text; int32_t value; };
    // Hexadecimal digits give a 32-bit pattern, so $FFFFFFFF reads as -1 and -$FFFFFFFF as 1.
    // Decimal digits give a magnitude that must fit with its sign. Leading zeros do not count
    // towards a limit on length.
    const Case cases[] = {
        {"12", 12}, {"+12", 12}, {"012", 12}, {"0000012", 12}, {"  12", 12},
        {"$1F", 31}, {"$1f", 31}, {"0x1F", 31}, {"0X1F", 31}, {"x1F", 31}, {"X1F", 31}, {"+$1F", 31},
        {"2147483647", INT32_MAX}, {"$7FFFFFFF", INT32_MAX}, {"-$FFFFFFFF", 1},
        {"0", 0}, {"-0", 0}, {"+0", 0}, {"-12", -12}, {"-$C", -12}, {"$FFFFFFFF", -1},
        {"-2147483648", INT32_MIN}, {"$80000000", INT32_MIN}, {"$000000001", 1}, {"00000000000000000042", 42},
    };
    for (const Case& c : cases) {
        // No case expects 0x5555, so a parse that reports success without storing a value fails
        // the comparison.
        int32_t value = 0x5555;
        // The value after a failed parse is of no use.
        if (!ParseInteger(c.text, &value)) {
            ADD_FAILURE() << "refused: \"" << c.text << '"';
            continue;
        }
        EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    }
}

TEST(ParseInteger, RefusesTheTextsItShould)
{
    // These sit just outside what is accepted: one past each decimal limit, a hexadecimal number
    // of 33 bits, a space after the number where one before it is fine, a tab in front, a second
    // sign, a sign after the prefix, and prefixes with no digits.
    const char* texts[] = {
        "", " ", "   ", "2147483648", "21474836470", "-2147483649", "99999999999999999999", "$100000000",
        "12 ", "\t12", "- 12", "--5", "+-5", "-", "+", "$", "x", "0x", "1e3", "1.5", "1,000", "1k", "0b1",
        "0a", "00x10", "$1G", "$ 1", "0x-1", "12\n",
    };
    for (const char* text : texts) {
        int32_t value;
        EXPECT_FALSE(ParseInteger(text, &value)) << '"' << text << '"';
    }
}

TEST(UnitFactor, FirstCharacterAloneDecides)
{
    struct Case { const char* word; int64_t factor; };
    // \xEB and \xCB are 'k' and 'K' with the top bit set, so a comparison that dropped that bit
    // would take them for kilobytes. G and T are no units here and count as single bytes.
    const Case cases[] = {
        {"K", 1024}, {"k", 1024}, {"KB", 1024}, {"kb", 1024}, {"kilo", 1024}, {"Kxyz", 1024},
        {"M", 1048576}, {"m", 1048576}, {"MB", 1048576}, {"mb", 1048576}, {"Mega", 1048576}, {"mib", 1048576},
        {"B", 1}, {"b", 1}, {"bytes", 1}, {"G", 1}, {"GB", 1}, {"T", 1}, {"1", 1}, {"-", 1},
        {"\xEB", 1}, {"\xCB", 1}, {"xK", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(UnitFactor(c.word), c.factor) << c.word;
}

TEST(SplitCommandLine, FollowsTheQuotingRules)
{
    struct Case { const char* line; Words arguments; };
    // Quotes switch quoting on and off and vanish from the word, even in its middle, and an open
    // quote runs to the end of the line. A backslash is an ordinary character: "a\"b opens, keeps
    // a and the backslash, closes, and adds b. Control characters separate words outside quotes,
    // while \x7F and \xE9 belong to words. An open quote before the program's name swallows the
    // whole line, which leaves no arguments.
    const Case cases[] = {
        {"randfile 5 K out.bin", {"5", "K", "out.bin"}},
        {"randfile \"\" 5 \"\" K out.bin", {"5", "K", "out.bin"}},
        {"randfile 5 K \"my file.bin\"", {"5", "K", "my file.bin"}},
        {"randfile 5 K \"\"", {"5", "K"}},
        {"randfile 5 \"K out.bin", {"5", "K out.bin"}},
        {"randfile 5 K out.bin \"", {"5", "K", "out.bin"}},
        {"randfile 5 K out.bin extra", {"5", "K", "out.bin", "+1"}},
        {"randfile a b c d e f g", {"a", "b", "c", "+4"}},
        {"randfile ab\"c d\"ef a\"\"b", {"abc def", "ab"}},
        {"\"C:\\Program Files\\randfile.exe\" 1 B x", {"1", "B", "x"}},
        {"randfile\t5\x01K\x1Fout.bin", {"5", "K", "out.bin"}},
        {"randfile \"\"\"\" \"\"5", {"5"}},
        {"randfile C:\\dir\\ \"a\\\"b", {"C:\\dir\\", "a\\b"}},
        {"randfile \"a\tb\" \x7F \xE9t\xE9", {"a\tb", "\x7F", "\xE9t\xE9"}},
        {"\" randfile 5", {}},
        {"randfile", {}},
        {"", {}},
        {"   ", {}},
    };
    for (const Case& c : cases) {
        // The filler is not zero, so a word left without its terminator shows up as a wrong word
        // instead of passing by luck.
        std::vector<char> storage(std::strlen(c.line) + 1, '#');
        ArgumentList arguments;
        SplitCommandLine(c.line, storage.data(), &arguments);
        EXPECT_EQ(Kept(arguments), c.arguments) << c.line;

        // Cut after the program's name, as Windows' line is, with a name
        // of the tool's own in its place, the line gives the same words;
        // and the same line in UTF-16 is cut at the same place.
        std::string cut = std::string("randfile.exe") + AfterProgramName(c.line);
        std::vector<char> cutStorage(cut.size() + 1, '#');
        SplitCommandLine(cut.c_str(), cutStorage.data(), &arguments);
        EXPECT_EQ(Kept(arguments), c.arguments) << c.line;
        std::u16string wide;
        // The cast through unsigned char matters where char is signed: \xE9 would otherwise widen
        // to 0xFFE9 and not 0x00E9.
        for (const char* at = c.line; *at; at++) wide += char16_t(static_cast<unsigned char>(*at));
        // Offsets are compared in characters, since the two pointers go into different strings.
        EXPECT_EQ(AfterProgramName(wide.c_str()) - wide.c_str(), AfterProgramName(c.line) - c.line) << c.line;
    }
}

TEST(SplitCommandLine, NeverNeedsMoreRoomThanTheLine)
{
    // Words that end at the end of the line, quoted stretches, and a word
    // of one character after each separator: the tightest cases.
    const char* lines[] = {"p a b c", "p \"a\" \"b\" c\"", "p a\"\"", "p \"abc", "p a\tb\tc d"};
    for (const char* line : lines) {
        // The room is the text and its terminator. "p a b c" has 7 characters, so the split may
        // use 8 bytes, and the 16 after them must still hold '#'. Those guard bytes belong to the
        // vector, so a small overrun is reported without touching foreign memory.
        size_t room = std::strlen(line) + 1;
        std::vector<char> storage(room + 16, '#');
        ArgumentList arguments;
        SplitCommandLine(line, storage.data(), &arguments);
        for (size_t beyond = room; beyond < storage.size(); beyond++) EXPECT_EQ(storage[beyond], '#') << line;
    }
}

TEST(NonEmptyArguments, LeavesOutTheProgramNameAndEveryEmptyArgument)
{
    char program[] = "randfile", empty[] = "", five[] = "5", unit[] = "K", path[] = "out.bin";
    char* vector[] = {program, empty, five, empty, unit, path, empty, path};
    ArgumentList arguments;
    NonEmptyArguments(8, vector, &arguments);
    EXPECT_EQ(Kept(arguments), (Words{"5", "K", "out.bin", "+1"}));
    // Passing 7 hides the last path, so the fourth word is gone and the list is exact. The record
    // is used again on purpose or not at no cost: the call has to start its count afresh.
    NonEmptyArguments(7, vector, &arguments);
    EXPECT_EQ(Kept(arguments), (Words{"5", "K", "out.bin"}));
}

TEST(ParseCommandLine, GivesTheCountTimesTheUnitAndThePath)
{
    struct Case { Words arguments; int64_t byteCount; };
    // The product needs 64 bits: 2097151 K still fits in 31 bits, but 2097152 K is 2147483648, one
    // more than INT32_MAX, and 4097 M is more than 32 bits hold. The path of 259 characters is the
    // longest accepted; 260 is refused in the next test.
    const Case cases[] = {
        {{"10", "K", "out.bin"}, 10240},
        {{"10", "kilobytes", "out.bin"}, 10240},
        {{"3", "MB", "out.bin"}, 3145728},
        {{"5", "b", "out.bin"}, 5},
        {{"5", "GB", "out.bin"}, 5},
        {{"$10", "K", "out.bin"}, 16384},
        {{"0x10", "K", "out.bin"}, 16384},
        {{"x10", "K", "out.bin"}, 16384},
        {{"2147483647", "B", "out.bin"}, 2147483647},
        {{"2097151", "K", "out.bin"}, 2147482624},
        {{"2047", "M", "out.bin"}, 2146435072},
        {{"-$FFFFFFFF", "B", "out.bin"}, 1},
        {{"2097152", "K", "out.bin"}, 2147483648},
        {{"4097", "M", "/dev/null"}, 4296015872},
        {{"2147483647", "M", "out.bin"}, int64_t(2147483647) << 20},
        {{"1", "B", std::string(259, 'p')}, 1},
    };
    for (const Case& c : cases) {
        // Declared outside the call, so that the path's characters are still there when it is
        // compared below.
        std::vector<std::vector<char>> storage;
        CommandLine commandLine{-1, nullptr};
        // After a failed parse the path may be null, and nothing else of
        // the record is worth a look.
        if (!ParseCommandLine(ListOf(c.arguments, storage), &commandLine)) {
            ADD_FAILURE() << "refused: " << c.arguments[0] << ' ' << c.arguments[1] << ' ' << c.arguments[2];
            continue;
        }
        EXPECT_EQ(commandLine.byteCount, c.byteCount) << c.arguments[0] << ' ' << c.arguments[1];
        EXPECT_STREQ(commandLine.path, c.arguments[2].c_str());
    }
}

TEST(ParseCommandLine, RefusesEveryBadCommandLine)
{
    // The count must be above zero once parsed, so $FFFFFFFF, which reads as -1, is refused like
    // -5. A fourth word is refused even though the first three are good.
    const Words cases[] = {
        {}, {"5"}, {"5", "K"}, {"5", "K", "out.bin", "extra"}, {"0", "K", "out.bin"}, {"-5", "M", "out.bin"},
        {"$FFFFFFFF", "B", "out.bin"}, {"2147483648", "B", "out.bin"}, {"5K", "B", "out.bin"},
        {"-2147483648", "M", "out.bin"}, {"1", "B", std::string(260, 'p')},
    };
    for (const Words& words : cases) {
        std::vector<std::vector<char>> storage;
        CommandLine commandLine;
        EXPECT_FALSE(ParseCommandLine(ListOf(words, storage), &commandLine)) << words.size();
    }
}

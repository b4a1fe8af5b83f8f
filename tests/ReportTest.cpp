// The failure report's message table and the form of its two lines.
//
// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "tool/Report.h"

// Checks the text of the failure report in two stages: IoErrorMessage turns an error code into a
// message, and FormatReport sets that message into a two-line report with the exception, module
// and offset. Both write into buffers of fixed size that the caller owns, so the tests also cover
// a name too long to fit and the longest one that must fit. A last test covers the choice of code
// page for the output.
TEST(IoErrorMessage, LooksTheCodeUpExactly)
{
    // A code outside the table gets its signed decimal number. High bits are not masked off:
    // 0x20000000 | 121 gives 536871033, not 121.
    struct Case { int32_t code; const char* message; };
    const Case cases[] = {
        {2, "File not found"}, {3, "Invalid filename"}, {4, "Too many open files"}, {5, "File access denied"},
        {100, "Read beyond end of file"}, {101, "Disk full"}, {106, "Invalid numeric input"},
        {105, "I/O error 105"}, {112, "I/O error 112"}, {232, "I/O error 232"}, {1, "I/O error 1"},
        {-1, "I/O error -1"}, {INT32_MIN, "I/O error -2147483648"}, {0x20000000 | 121, "I/O error 536871033"},
    };
    for (const Case& c : cases) {
        char message[MessageBufferSize];
        IoErrorMessage(c.code, message);
        EXPECT_STREQ(message, c.message) << c.code;
    }
}

TEST(FormatReport, FillsTheTemplate)
{
    struct Case { const char* module; uint32_t offset; const char* message; const char* report; };
    // The offset is padded to eight upper-case hex digits, so 0x1A2B gives 00001A2B. A full stop
    // is added only when the message is not empty and does not already end with one.
    const Case cases[] = {
        {"randfile", 0x1A2B, "I/O error 112", "Exception EInOutError in module randfile at 00001A2B.\r\nI/O error 112.\r\n"},
        {"randfile.exe", 0xFFFFFFFF, "File access denied",
         "Exception EInOutError in module randfile.exe at FFFFFFFF.\r\nFile access denied.\r\n"},
        {"x", 0, "Ends with a stop.", "Exception EInOutError in module x at 00000000.\r\nEnds with a stop.\r\n"},
        {"x", 0, "", "Exception EInOutError in module x at 00000000.\r\n\r\n"},
    };
    for (const Case& c : cases) {
        char report[ReportBufferSize];
        int32_t length = FormatReport(report, "EInOutError", c.module, c.offset, c.message);
        EXPECT_STREQ(report, c.report);
        EXPECT_EQ(length, int32_t(std::string(c.report).size()));
    }
}

TEST(FormatReport, ShowsTheModuleNameAsOneLineOfVisibleCharacters)
{
    // A program file may be named with any bytes; each control character
    // and each byte of no well-formed character shows as one question mark.
    struct Case { const char* module; const char* shown; };
    const Case cases[] = {
        {"randfile", "randfile"},
        {"randfil\xC3\xA9", "randfil\xC3\xA9"},                        // é
        {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC"},    // 日本
        {"a\xF0\x9F\x98\x80", "a\xF0\x9F\x98\x80"},                    // an emoji
        {"\xC2\xA0nbsp", "\xC2\xA0nbsp"},                              // U+00A0, past the C1 range
        {"\x1B]0;title\x07", "?]0;title?"},
        {"x\r\nFile access denied.\r\nExceptio", "x??File access denied.??Exceptio"},
        {"tab\there", "tab?here"},
        {"del\x7F", "del?"},
        {"csi\xC2\x9B" "2J", "csi?2J"},                                  // U+009B, a C1 control
        {"nel\xC2\x85", "nel?"},                                        // U+0085
        {"raw\x9B" "2J", "raw?2J"},                                      // a lone continuation byte
        {"\xC0\xAF", "??"},                                              // an overlong slash
        {"\xED\xA0\x80", "???"},                                         // a surrogate
        {"\xF4\x90\x80\x80", "????"},                                    // past U+10FFFF
        {"cut\xE6\x97", "cut??"},                                        // a character cut short
        {"\xFF\xFE", "??"},
        {"lrm\xE2\x80\x8E" "rlm\xE2\x80\x8F", "lrm?rlm?"},             // U+200E, U+200F
        {"lse\xE2\x80\xA8" "pse\xE2\x80\xA9", "lse?pse?"},             // U+2028, U+2029
        {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD", "????"}, // U+202A to U+202D
        {"\xE2\x80\xAE" "exe.elif", "?exe.elif"},                      // U+202E, right-to-left override
        {"\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9", "????"}, // U+2066 to U+2069
        {"\xEF\xBB\xBF" "bom", "?bom"},                                  // U+FEFF
        {"\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA", "\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA"}, // the neighbours
        {"\xE2\x80\x8D\xEF\xBB\xBE", "\xE2\x80\x8D\xEF\xBB\xBE"},  // U+200D, U+FEFE
    };
    for (const Case& c : cases) {
        char report[ReportBufferSize];
        FormatReport(report, "EInOutError", c.module, 0, "I/O error 112");
        std::string expected = std::string("Exception EInOutError in module ") + c.shown + " at 00000000.\r\nI/O error 112.\r\n";
        EXPECT_EQ(std::string(report), expected) << c.module;
    }
}

TEST(FormatReport, StaysInsideItsBuffer)
{
    std::string longName(3000, 'n');
    char report[ReportBufferSize];
    int32_t length = FormatReport(report, "EInOutError", longName.c_str(), 0, "I/O error 5");
    EXPECT_EQ(length, ReportBufferSize - 1);
    EXPECT_EQ(std::string(report).size(), size_t(ReportBufferSize - 1));
    // A character that no longer fits is left out whole, never cut.
    std::string wide;
    while (wide.size() < 3000) wide += "\xE6\x97\xA5";
    FormatReport(report, "EInOutError", wide.c_str(), 0, "I/O error 5");
    std::string name = std::string(report).substr(std::string("Exception EInOutError in module ").size());
    size_t whole = 0;
    while (name.compare(whole, 3, "\xE6\x97\xA5") == 0) whole += 3;
    EXPECT_TRUE(whole == name.size() || name[whole] == ' ') << name.substr(whole);
}

TEST(FormatReport, HoldsTheLongestProgramNameWhole)
{
    // 255 units of a character three bytes long in UTF-8, as NTFS allows,
    // with a message as long as its buffer holds.
    std::string longest;
    while (longest.size() + 3 <= size_t(ModuleNameCapacity - 1)) longest += "\xE6\x97\xA5";
    // The loop adds three bytes at a time, so it lands here only if the capacity less its
    // terminator is a multiple of three: 255 characters make 765 bytes.
    ASSERT_EQ(longest.size(), size_t(ModuleNameCapacity - 1));
    std::string message(MessageBufferSize - 1, 'm');
    char report[ReportBufferSize];
    int32_t length = FormatReport(report, "EInOutError", longest.c_str(), 0x1A2B, message.c_str());
    std::string whole = "Exception EInOutError in module " + longest + " at 00001A2B.\r\n" + message + ".\r\n";
    EXPECT_EQ(std::string(report), whole);
    EXPECT_EQ(length, int32_t(whole.size()));
}

TEST(ReportCodePage, IsTheConsolesOwnOnAConsoleAndOemElsewhere)
{
    struct Case { bool console; uint32_t consolePage; uint32_t page; };
    // 1 stands for CP_OEMCP; 0 is what GetConsoleOutputCP gives when it fails.
    const Case cases[] = {{true, 65001, 65001}, {true, 850, 850}, {false, 65001, 1}, {true, 0, 1}, {false, 0, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(ReportCodePage(c.console, c.consolePage, 1), c.page) << c.console << " " << c.consolePage;
}

// The failure report's message table and the form of its two lines.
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

TEST(FormatReport, StaysInsideItsBuffer)
{
    std::string longName(3000, 'n');
    char report[ReportBufferSize];
    int32_t length = FormatReport(report, "EInOutError", longName.c_str(), 0, "I/O error 5");
    // The returned length is that of the cut text, without the terminator, and not the length the
    // whole report would have had.
    EXPECT_EQ(length, ReportBufferSize - 1);
    EXPECT_EQ(std::string(report).size(), size_t(ReportBufferSize - 1));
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

// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
#include "tool/Report.h"

#include <cstring>

#include "tool/Compiler.h"
#include "tool/Platform.h"
#include "tool/Progress.h"
#include "tool/Text.h"

bool ReportSilenced;

// The report form's own table, texts for codes the tool never produces
// included (docs/decisions.md, "The report's message table has texts for
// codes the tool never produces").
void IoErrorMessage(int32_t code, char* message)
{
    const char* text = nullptr;
    switch (code) {
    case 2: text = "File not found"; break;
    case 3: text = "Invalid filename"; break;
    case 4: text = "Too many open files"; break;
    case 5: text = "File access denied"; break;
    case 100: text = "Read beyond end of file"; break;
    case 101: text = "Disk full"; break;
    case 106: text = "Invalid numeric input"; break;
    }
    BoundedText out;
    StartText(out, message, MessageBufferSize);
    if (text) {
        AppendText(out, text);
    } else {
        AppendText(out, "I/O error ");
        AppendDecimal(out, code);
    }
}

int32_t FormatReport(char* report, const char* kindName, const char* moduleName, uint32_t offset,
                     const char* message)
{
    size_t messageLength = std::strlen(message);
    const char* fullStop = messageLength > 0 && message[messageLength - 1] != '.' ? "." : "";
    BoundedText out;
    StartText(out, report, ReportBufferSize);
    AppendText(out, "Exception ");
    AppendText(out, kindName);
    AppendText(out, " in module ");
    // The name is whatever the program file was called, and a control
    // character in it would reach the terminal or forge a line of its own.
    AppendVisibleText(out, moduleName);
    AppendText(out, " at ");
    AppendHex8(out, offset);
    AppendText(out, ".\r\n");
    AppendText(out, message);
    AppendText(out, fullStop);
    AppendText(out, "\r\n");
    return out.length;
}

uint32_t ReportCodePage(bool standardErrorIsConsole, uint32_t consoleOutputCodePage, uint32_t oemCodePage)
{
    return standardErrorIsConsole && consoleOutputCodePage != 0 ? consoleOutputCodePage : oemCodePage;
}

void ReportFailure(const char* kindName, const char* message, const void* address)
{
    // The totals still waiting go out first; should that fail too, the
    // report matters more and goes out all the same.
    FlushProgress(Progress);
    if (ReportSilenced) ExitWithStatus(1);

    // Static, like every other buffer of the run: a run that started with
    // little stack left still has room for its report.
    static char moduleName[ModuleNameCapacity];
    ModuleFileName(address, moduleName, sizeof moduleName);
    static char report[ReportBufferSize];
    int32_t length = FormatReport(report, kindName, moduleName, ImageOffset(address), message);
    length = ConvertForConsole(report, length);
    WriteStandardError(report, length);
    WriteStandardError("\r\n", 2);
    ExitWithStatus(1);
}

CHECK_FUNCTION void IoCheck(int32_t result)
{
    if (result == 0) return;
    static char message[MessageBufferSize];
    IoErrorMessage(result, message);
    ReportFailure("EInOutError", message, RETURN_ADDRESS());
}

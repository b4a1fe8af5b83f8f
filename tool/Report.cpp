#include "tool/Report.h"

#include <cstdio>
#include <cstring>

#include "tool/Compiler.h"
#include "tool/Platform.h"
#include "tool/Progress.h"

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
    if (text)
        std::snprintf(message, MessageBufferSize, "%s", text);
    else
        std::snprintf(message, MessageBufferSize, "I/O error %d", int(code));
}

int32_t FormatReport(char* report, const char* kindName, const char* moduleName, uint32_t offset,
                     const char* message)
{
    size_t messageLength = std::strlen(message);
    const char* fullStop = messageLength > 0 && message[messageLength - 1] != '.' ? "." : "";
    int length = std::snprintf(report, ReportBufferSize, "Exception %s in module %s at %08X.\r\n%s%s\r\n", kindName,
                               moduleName, unsigned(offset), message, fullStop);
    return length < ReportBufferSize ? length : ReportBufferSize - 1;
}

void ReportFailure(const char* kindName, const char* message, const void* address)
{
    // The totals still waiting go out first; should that fail too, the
    // report matters more and goes out all the same.
    FlushProgress(Progress);
    if (ReportSilenced) ExitWithStatus(1);

    char moduleName[ReportBufferSize / 2];
    ModuleFileName(address, moduleName, sizeof moduleName);
    char report[ReportBufferSize];
    int32_t length = FormatReport(report, kindName, moduleName, ImageOffset(address), message);
    ConvertForConsole(report);
    WriteStandardError(report, length);
    WriteStandardError("\r\n", 2);
    ExitWithStatus(1);
}

CHECK_FUNCTION void IoCheck(int32_t result)
{
    if (result == 0) return;
    char message[MessageBufferSize];
    IoErrorMessage(result, message);
    ReportFailure("EInOutError", message, RETURN_ADDRESS());
}

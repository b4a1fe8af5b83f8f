// Starts a program with an exact command line, for the end-to-end tests
// under Wine: Wine would requote a Unix argument list on its way to the
// Windows side. RUNLINE_PROGRAM names the program, RUNLINE_COMMAND holds the
// whole command line, program name included; the standard handles are passed
// on as they are (standard output as none at all when RUNLINE_NO_STDOUT is
// set), and the program's exit status becomes this one's.
#include <cstdio>
#include <cstdlib>
#include <windows.h>

namespace {

HANDLE Inheritable(DWORD which)
{
    HANDLE handle = GetStdHandle(which);
    if (handle != INVALID_HANDLE_VALUE && handle != nullptr) SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    return handle;
}

} // namespace

int main()
{
    const char* program = std::getenv("RUNLINE_PROGRAM");
    const char* command = std::getenv("RUNLINE_COMMAND");
    if (!program || !command) {
        std::fprintf(stderr, "runline: RUNLINE_PROGRAM and RUNLINE_COMMAND must be set\n");
        return 120;
    }
    // CreateProcessA may write into the command line it is given.
    static char line[32768];
    std::snprintf(line, sizeof line, "%s", command);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = Inheritable(STD_INPUT_HANDLE);
    startup.hStdOutput = std::getenv("RUNLINE_NO_STDOUT") ? nullptr : Inheritable(STD_OUTPUT_HANDLE);
    startup.hStdError = Inheritable(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(program, line, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        std::fprintf(stderr, "runline: cannot start %s: error %lu\n", program, GetLastError());
        return 121;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 122;
    GetExitCodeProcess(process.hProcess, &status);
    return int(status);
}

// Starts a program with an exact command line, for the end-to-end tests
// under Wine: Wine would requote a Unix argument list on its way to the
// Windows side. RUNLINE_PROGRAM names the program, RUNLINE_COMMAND holds the
// whole command line, program name included; the standard handles are passed
// on as they are (standard output as none at all when RUNLINE_NO_STDOUT is
// set, or as a file that this launcher opens itself, the way a Windows shell
// redirects, when RUNLINE_STDOUT_FILE names one), and the program's exit
// status becomes this one's.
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

// Wine cannot identify a handle that stands for a Unix descriptor it
// inherited, so a file opened on the Windows side stands in for a redirect.
HANDLE StandardOutput()
{
    if (std::getenv("RUNLINE_NO_STDOUT")) return nullptr;
    const char* path = std::getenv("RUNLINE_STDOUT_FILE");
    if (!path) return Inheritable(STD_OUTPUT_HANDLE);
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    return CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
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

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = Inheritable(STD_INPUT_HANDLE);
    startup.hStdOutput = StandardOutput();
    startup.hStdError = Inheritable(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    // About once in two thousand starts Wine fails to create the process at
    // all, with ERROR_INTERNAL_ERROR, before the program has run a single
    // instruction; a second try is then safe and keeps the tests steady.
    for (int attempt = 1;; attempt++) {
        std::snprintf(line, sizeof line, "%s", command);
        if (CreateProcessA(program, line, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) break;
        DWORD error = GetLastError();
        if (error != ERROR_INTERNAL_ERROR || attempt == 3) {
            std::fprintf(stderr, "runline: cannot start %s: error %lu\n", program, error);
            return 121;
        }
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 122;
    GetExitCodeProcess(process.hProcess, &status);
    return int(status);
}

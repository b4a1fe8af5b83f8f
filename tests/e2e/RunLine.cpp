// Starts a program with an exact command line, for the end-to-end tests
// under Wine: Wine would requote a Unix argument list on its way to the
// Windows side. RUNLINE_COMMAND_FILE names a file of UTF-16 text, as a
// Windows shell hands a program its line: the program's path, a NUL, and the
// whole command line, program name included. CreateProcessW passes the line
// on unit for unit, a lone surrogate too. An environment variable would
// reach this launcher through Wine's conversion from the Unix locale, and a
// name outside it would be lost on the way.
//
// The standard handles are passed on as they are, and the program's exit
// status becomes this one's. Standard output goes as none at all when
// RUNLINE_NO_STDOUT is set. When RUNLINE_STDOUT_FILE names a file, standard
// output is that file, which this launcher opens itself, the way a Windows
// shell redirects. It is truncated, as > would, or kept as it is when
// RUNLINE_STDOUT_KEEP is set; RUNLINE_STDERR_FILE does the same for standard
// error.
//
// RUNLINE_STATUS_FILE names a file that receives the program's exit status,
// in decimal, once the program has ended. Wine's exit of this launcher comes
// after that. Now and then glibc's loader fails an assertion of its own there
// ("Inconsistency detected by ld.so: dl-fini.c") and ends the launcher with
// status 127, whatever the program's status was. The file holds the
// program's status all the same.
//
// RUNLINE_HOOK names a DLL to load into the program before its first
// instruction: the program is started suspended, held at its entry point
// once Windows has loaded its DLLs, made to load the DLL, and only then let
// go. A DLL that cannot be loaded ends the program there with status 123.
//
// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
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
HANDLE RedirectedTo(const char* path, bool keep)
{
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    return CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                       keep ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE StandardOutput()
{
    if (std::getenv("RUNLINE_NO_STDOUT")) return nullptr;
    const char* path = std::getenv("RUNLINE_STDOUT_FILE");
    if (!path) return Inheritable(STD_OUTPUT_HANDLE);
    return RedirectedTo(path, std::getenv("RUNLINE_STDOUT_KEEP") != nullptr);
}

HANDLE StandardError(HANDLE output)
{
    const char* path = std::getenv("RUNLINE_STDERR_FILE");
    if (!path) return Inheritable(STD_ERROR_HANDLE);
    // The same file as standard output is the same handle, as 2>&1 gives.
    if (const char* outputPath = std::getenv("RUNLINE_STDOUT_FILE"))
        if (std::strcmp(path, outputPath) == 0) return output;
    return RedirectedTo(path, true);
}

bool ReadRemote(HANDLE process, uintptr_t address, void* into, size_t size)
{
    SIZE_T read = 0;
    return ReadProcessMemory(process, reinterpret_cast<void*>(address), into, size, &read) && read == size;
}

bool WriteRemote(HANDLE process, uintptr_t address, const void* from, size_t size)
{
    SIZE_T written = 0;
    return WriteProcessMemory(process, reinterpret_cast<void*>(address), from, size, &written) && written == size &&
           FlushInstructionCache(process, reinterpret_cast<void*>(address), size);
}

// The suspended program's image base, from its process environment block.
bool ImageBaseOf(HANDLE process, uintptr_t* base)
{
    using Query = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    auto query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationProcess")));
    struct { void* reserved1; uintptr_t peb; void* reserved2[4]; } basic{};
    ULONG size = 0;
    if (!query || query(process, 0, &basic, sizeof basic, &size) != 0) return false;
    // ImageBaseAddress follows four bytes of flags and the Mutant handle,
    // each padded to a pointer: 0x10 on 64-bit Windows, 0x08 on 32-bit.
    return ReadRemote(process, basic.peb + 2 * sizeof(void*), base, sizeof *base) && *base != 0;
}

bool WriteStatus(const char* path, DWORD status)
{
    char text[16];
    int length = std::snprintf(text, sizeof text, "%lu\n", status);
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool whole = WriteFile(file, text, DWORD(length), &written, nullptr) && written == DWORD(length);
    return CloseHandle(file) && whole;
}

bool Fail(const char* what)
{
    std::fprintf(stderr, "runline: cannot load the hook: %s failed, error %lu\n", what, GetLastError());
    return false;
}

// Loads the DLL into the suspended program once its imports are resolved,
// and before its entry point runs.
bool LoadHook(const PROCESS_INFORMATION& process, const char* dll)
{
    uintptr_t base;
    if (!ImageBaseOf(process.hProcess, &base)) return Fail("finding the image base");
    IMAGE_DOS_HEADER dos;
    IMAGE_NT_HEADERS nt;
    if (!ReadRemote(process.hProcess, base, &dos, sizeof dos) ||
        !ReadRemote(process.hProcess, base + dos.e_lfanew, &nt, sizeof nt))
        return Fail("reading the program's headers");
    uintptr_t entry = base + nt.OptionalHeader.AddressOfEntryPoint;
    // A jump to itself holds the program at its entry until the DLL is in.
    static const unsigned char Spin[2] = {0xEB, 0xFE};
    unsigned char saved[2];
    if (!ReadRemote(process.hProcess, entry, saved, sizeof saved) ||
        !WriteRemote(process.hProcess, entry, Spin, sizeof Spin))
        return Fail("holding the entry point");
    ResumeThread(process.hThread);
    bool arrived = false;
    for (int tries = 0; tries < 30000 && !arrived; tries++) {
        Sleep(tries < 10 ? 1 : 10);
        if (SuspendThread(process.hThread) == DWORD(-1)) return Fail("SuspendThread");
        CONTEXT context{};
        context.ContextFlags = CONTEXT_CONTROL;
#ifdef _WIN64
        arrived = GetThreadContext(process.hThread, &context) && context.Rip == entry;
#else
        arrived = GetThreadContext(process.hThread, &context) && context.Eip == entry;
#endif
        if (!arrived) ResumeThread(process.hThread);
    }
    if (!arrived) return Fail("waiting for the entry point");
    if (!WriteRemote(process.hProcess, entry, saved, sizeof saved)) return Fail("restoring the entry point");

    size_t length = std::strlen(dll) + 1;
    void* name = VirtualAllocEx(process.hProcess, nullptr, length, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!name || !WriteRemote(process.hProcess, reinterpret_cast<uintptr_t>(name), dll, length))
        return Fail("writing the DLL's name");
    auto load = reinterpret_cast<LPTHREAD_START_ROUTINE>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "LoadLibraryA")));
    HANDLE loader = CreateRemoteThread(process.hProcess, nullptr, 0, load, name, 0, nullptr);
    if (!loader) return Fail("CreateRemoteThread");
    WaitForSingleObject(loader, INFINITE);
    DWORD loaded = 0;
    GetExitCodeThread(loader, &loaded);
    CloseHandle(loader);
    if (!loaded) return Fail("LoadLibraryA in the program");
    return true;
}

// A shell outlives the Ctrl+C that ends the program it started, and so does
// this launcher, to tell the program's status. A handler, unlike a Ctrl+C
// that is ignored, is not handed on to the program.
BOOL WINAPI OutliveInterrupts(DWORD event)
{
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

} // namespace

// Reads the command file: the program's path and, after its NUL, the command
// line, which CreateProcessW may write into.
bool ReadCommandFile(const char* path, wchar_t** program, wchar_t** line)
{
    static wchar_t text[2 * 32768 + 2];
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD size = 0;
    bool read = ReadFile(file, text, sizeof text - 2 * sizeof *text, &size, nullptr) && size % 2 == 0;
    CloseHandle(file);
    if (!read) return false;
    text[size / 2] = L'\0';
    size_t programLength = wcslen(text);
    if (programLength == size / 2) return false;
    *program = text;
    *line = text + programLength + 1;
    return true;
}

int main()
{
    SetConsoleCtrlHandler(OutliveInterrupts, TRUE);
    const char* commandFile = std::getenv("RUNLINE_COMMAND_FILE");
    wchar_t* program;
    wchar_t* line;
    if (!commandFile || !ReadCommandFile(commandFile, &program, &line)) {
        std::fprintf(stderr, "runline: RUNLINE_COMMAND_FILE must name a file with the program and its line\n");
        return 120;
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = Inheritable(STD_INPUT_HANDLE);
    startup.hStdOutput = StandardOutput();
    startup.hStdError = StandardError(startup.hStdOutput);
    const char* hook = std::getenv("RUNLINE_HOOK");
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program, line, nullptr, nullptr, TRUE, hook ? CREATE_SUSPENDED : 0, nullptr, nullptr, &startup,
                        &process)) {
        std::fprintf(stderr, "runline: cannot start %ls: error %lu\n", program, GetLastError());
        return 121;
    }
    if (hook) {
        if (!LoadHook(process, hook)) {
            TerminateProcess(process.hProcess, 123);
            return 123;
        }
        ResumeThread(process.hThread);
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 122;
    GetExitCodeProcess(process.hProcess, &status);
    // A Unix exit status keeps the low eight bits alone; a status the
    // program never gives itself, such as an exception's code, is shown
    // whole.
    if (status > 255) std::fprintf(stderr, "runline: the program ended with 0x%08lX\n", status);
    if (const char* path = std::getenv("RUNLINE_STATUS_FILE")) {
        if (!WriteStatus(path, status)) {
            std::fprintf(stderr, "runline: cannot write the status to %s: error %lu\n", path, GetLastError());
            return 124;
        }
    }
    return int(status);
}

// A DLL that runline.exe loads into randfile.exe before the program's first
// instruction, for the Windows fault suite. It points the program's import
// table at wrappers that count every call, per handle where the call takes
// one, and fail the calls the environment names:
//
//   RANDFILE_HOOK_FAULTS  faults separated by ";", each CALL:ROLE:WHEN:EFFECT.
//       ROLE is the handle the call is made on (file, stdout, stderr, other),
//       the standard handle asked for (GetStdHandle: out, err, in), or "-"
//       for a call that takes none. WHEN is N, the Nth such call, or N+,
//       every call from the Nth on. EFFECT is a last error to fail with, in
//       decimal (0 too: a failure that says nothing of why), or "keep", a
//       failure that leaves the last error as it was. WriteFile also takes
//       "half", half the bytes written and said so, and "nothing", success
//       with no byte written. GetStdHandle also takes "null", no handle at
//       all.
//   RANDFILE_HOOK_ZERO_SEED  when set, CryptGenRandom gives zero bytes, so
//       that the output is the known stream.
//   RANDFILE_HOOK_CENSUS  a file that receives, when the program exits, one
//       line "CALL ROLE COUNT" for each call and role met.
//   RANDFILE_HOOK_ERROR_MODE  an error mode, in decimal, set before the
//       program starts, as a parent's would be inherited; the census then
//       ends with a line "ErrorMode - MODE", the mode the program left.
//   RANDFILE_HOOK_WINDOWS_PATH_LIMIT  when set, CreateFileW refuses a path
//       whose full form is longer than MAX_PATH allows unless it is in the
//       \\?\ form, as Windows does and Wine does not.
//
// The program itself has no switch for any of this. The DLL's own calls go
// through its own import table, which stays as it is.
//
// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <windows.h>
#include <wincrypt.h>

namespace {

enum Role { NoRole, FileRole, StdoutRole, StderrRole, OtherRole, OutRole, ErrRole, InRole, RoleCount };
const char* const RoleNames[RoleCount] = {"-", "file", "stdout", "stderr", "other", "out", "err", "in"};

// Every call the hook wraps, in one list: the wrapper of CALL is HookCALL,
// and its counter is CallCALL. A test holds the list to the program's import
// table, so that a call the program starts to import cannot escape the
// suite unwrapped.
#define HOOKED_CALLS(X)                                                                                           \
    X(CreateFileW) X(WriteFile) X(FlushFileBuffers) X(CloseHandle) X(GetFileType) X(GetStdHandle)                \
    X(GetFileInformationByHandle) X(GetFileInformationByHandleEx) X(GetFullPathNameW) X(VirtualQuery)          \
    X(GetModuleFileNameW) X(MultiByteToWideChar) X(WideCharToMultiByte) X(CryptAcquireContextA)                 \
    X(CryptGenRandom) X(CryptReleaseContext) X(QueryPerformanceCounter) X(GetTickCount) X(GetCommandLineW)      \
    X(GetErrorMode) X(SetErrorMode) X(GetLastError) X(SetLastError) X(ExitProcess) X(memcpy) X(strlen)          \
    X(GetConsoleMode) X(GetConsoleOutputCP) X(SetConsoleCtrlHandler)

#define AS_ENUMERATOR(name) Call##name,
#define AS_TEXT(name) #name,
enum Call { HOOKED_CALLS(AS_ENUMERATOR) CallCount };
const char* const CallNames[CallCount] = {HOOKED_CALLS(AS_TEXT)};

enum Effect { FailWithError, FailKeepingError, WriteHalf, WriteNothing, NoHandle };

struct Fault {
    Call call;
    Role role;
    int when;
    bool onward;
    Effect effect;
    DWORD error;
};

constexpr int MaxFaults = 8;
Fault Faults[MaxFaults];
int FaultCount;
int Counts[CallCount][RoleCount];
bool ZeroSeed;
bool WindowsPathLimit;
bool ShowErrorMode;
char CensusPath[MAX_PATH];
HANDLE OutputFile = INVALID_HANDLE_VALUE;

Role RoleOf(HANDLE handle)
{
    if (handle == OutputFile && handle != INVALID_HANDLE_VALUE) return FileRole;
    if (handle == GetStdHandle(STD_OUTPUT_HANDLE)) return StdoutRole;
    if (handle == GetStdHandle(STD_ERROR_HANDLE)) return StderrRole;
    return OtherRole;
}

// Counts the call and gives the fault it is to suffer, or null.
const Fault* Counted(Call call, Role role)
{
    int n = ++Counts[call][role];
    for (int i = 0; i < FaultCount; i++) {
        const Fault& fault = Faults[i];
        if (fault.call == call && fault.role == role && (fault.onward ? n >= fault.when : n == fault.when))
            return &fault;
    }
    return nullptr;
}

bool Failed(const Fault* fault)
{
    if (!fault || (fault->effect != FailWithError && fault->effect != FailKeepingError)) return false;
    if (fault->effect == FailWithError) SetLastError(fault->error);
    return true;
}

HANDLE WINAPI HookCreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                              DWORD disposition, DWORD flags, HANDLE templateFile)
{
    if (Failed(Counted(CallCreateFileW, NoRole))) return INVALID_HANDLE_VALUE;
    // Windows' own limit, which Wine lacks: a path whose full form reaches
    // MAX_PATH is refused unless it is in the \\?\ form.
    if (WindowsPathLimit && std::wcsncmp(path, L"\\\\?\\", 4) != 0 &&
        GetFullPathNameW(path, 0, nullptr, nullptr) > MAX_PATH) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE handle = CreateFileW(path, access, share, security, disposition, flags, templateFile);
    if (handle != INVALID_HANDLE_VALUE) OutputFile = handle;
    return handle;
}

BOOL WINAPI HookWriteFile(HANDLE handle, LPCVOID bytes, DWORD n, LPDWORD written, LPOVERLAPPED overlapped)
{
    const Fault* fault = Counted(CallWriteFile, RoleOf(handle));
    if (Failed(fault)) {
        if (written) *written = 0;
        return FALSE;
    }
    if (fault && fault->effect == WriteNothing) {
        *written = 0;
        return TRUE;
    }
    if (fault && fault->effect == WriteHalf) n /= 2;
    return WriteFile(handle, bytes, n, written, overlapped);
}

BOOL WINAPI HookFlushFileBuffers(HANDLE handle)
{
    if (Failed(Counted(CallFlushFileBuffers, RoleOf(handle)))) return FALSE;
    return FlushFileBuffers(handle);
}

BOOL WINAPI HookCloseHandle(HANDLE handle)
{
    Role role = RoleOf(handle);
    if (Failed(Counted(CallCloseHandle, role))) return FALSE;
    if (role == FileRole) OutputFile = INVALID_HANDLE_VALUE;
    return CloseHandle(handle);
}

BOOL WINAPI HookGetConsoleMode(HANDLE handle, LPDWORD mode)
{
    if (Failed(Counted(CallGetConsoleMode, RoleOf(handle)))) return FALSE;
    return GetConsoleMode(handle, mode);
}

UINT WINAPI HookGetConsoleOutputCP()
{
    if (Failed(Counted(CallGetConsoleOutputCP, NoRole))) return 0;
    return GetConsoleOutputCP();
}

BOOL WINAPI HookSetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add)
{
    if (Failed(Counted(CallSetConsoleCtrlHandler, NoRole))) return FALSE;
    return SetConsoleCtrlHandler(handler, add);
}

DWORD WINAPI HookGetFileType(HANDLE handle)
{
    if (Failed(Counted(CallGetFileType, RoleOf(handle)))) return FILE_TYPE_UNKNOWN;
    return GetFileType(handle);
}

HANDLE WINAPI HookGetStdHandle(DWORD which)
{
    Role role = which == STD_OUTPUT_HANDLE ? OutRole : which == STD_ERROR_HANDLE ? ErrRole : InRole;
    const Fault* fault = Counted(CallGetStdHandle, role);
    if (Failed(fault)) return INVALID_HANDLE_VALUE;
    if (fault && fault->effect == NoHandle) return nullptr;
    return GetStdHandle(which);
}

BOOL WINAPI HookGetFileInformationByHandle(HANDLE handle, LPBY_HANDLE_FILE_INFORMATION information)
{
    if (Failed(Counted(CallGetFileInformationByHandle, RoleOf(handle)))) return FALSE;
    return GetFileInformationByHandle(handle, information);
}

BOOL WINAPI HookGetFileInformationByHandleEx(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID information,
                                             DWORD size)
{
    if (Failed(Counted(CallGetFileInformationByHandleEx, RoleOf(handle)))) return FALSE;
    return GetFileInformationByHandleEx(handle, kind, information, size);
}

SIZE_T WINAPI HookVirtualQuery(LPCVOID address, PMEMORY_BASIC_INFORMATION region, SIZE_T size)
{
    if (Failed(Counted(CallVirtualQuery, NoRole))) return 0;
    return VirtualQuery(address, region, size);
}

DWORD WINAPI HookGetFullPathNameW(LPCWSTR path, DWORD size, LPWSTR full, LPWSTR* name)
{
    if (Failed(Counted(CallGetFullPathNameW, NoRole))) return 0;
    return GetFullPathNameW(path, size, full, name);
}

DWORD WINAPI HookGetModuleFileNameW(HMODULE module, LPWSTR name, DWORD size)
{
    if (Failed(Counted(CallGetModuleFileNameW, NoRole))) return 0;
    return GetModuleFileNameW(module, name, size);
}

int WINAPI HookMultiByteToWideChar(UINT codePage, DWORD flags, LPCCH from, int fromSize, LPWSTR to, int toSize)
{
    if (Failed(Counted(CallMultiByteToWideChar, NoRole))) return 0;
    return MultiByteToWideChar(codePage, flags, from, fromSize, to, toSize);
}

int WINAPI HookWideCharToMultiByte(UINT codePage, DWORD flags, LPCWCH from, int fromSize, LPSTR to, int toSize,
                                   LPCCH defaultCharacter, LPBOOL usedDefault)
{
    if (Failed(Counted(CallWideCharToMultiByte, NoRole))) return 0;
    return WideCharToMultiByte(codePage, flags, from, fromSize, to, toSize, defaultCharacter, usedDefault);
}

BOOL WINAPI HookCryptAcquireContextA(HCRYPTPROV* provider, LPCSTR container, LPCSTR name, DWORD type, DWORD flags)
{
    if (Failed(Counted(CallCryptAcquireContextA, NoRole))) return FALSE;
    return CryptAcquireContextA(provider, container, name, type, flags);
}

BOOL WINAPI HookCryptGenRandom(HCRYPTPROV provider, DWORD length, BYTE* buffer)
{
    if (Failed(Counted(CallCryptGenRandom, NoRole))) return FALSE;
    if (!ZeroSeed) return CryptGenRandom(provider, length, buffer);
    std::memset(buffer, 0, length);
    return TRUE;
}

BOOL WINAPI HookCryptReleaseContext(HCRYPTPROV provider, DWORD flags)
{
    if (Failed(Counted(CallCryptReleaseContext, NoRole))) return FALSE;
    return CryptReleaseContext(provider, flags);
}

BOOL WINAPI HookQueryPerformanceCounter(LARGE_INTEGER* counter)
{
    if (Failed(Counted(CallQueryPerformanceCounter, NoRole))) return FALSE;
    return QueryPerformanceCounter(counter);
}

// The calls that cannot fail are counted all the same, so that the census
// shows everything the program asks of the system.
DWORD WINAPI HookGetTickCount()
{
    Counted(CallGetTickCount, NoRole);
    return GetTickCount();
}

LPWSTR WINAPI HookGetCommandLineW()
{
    Counted(CallGetCommandLineW, NoRole);
    return GetCommandLineW();
}

UINT WINAPI HookGetErrorMode()
{
    Counted(CallGetErrorMode, NoRole);
    return GetErrorMode();
}

UINT WINAPI HookSetErrorMode(UINT mode)
{
    Counted(CallSetErrorMode, NoRole);
    return SetErrorMode(mode);
}

DWORD WINAPI HookGetLastError()
{
    Counted(CallGetLastError, NoRole);
    return GetLastError();
}

void WINAPI HookSetLastError(DWORD error)
{
    Counted(CallSetLastError, NoRole);
    SetLastError(error);
}

// The C library's functions the program imports hold no state and need no
// start-up; they are counted like the rest.
void* Hookmemcpy(void* to, const void* from, size_t size)
{
    Counted(Callmemcpy, NoRole);
    return std::memcpy(to, from, size);
}

size_t Hookstrlen(const char* text)
{
    Counted(Callstrlen, NoRole);
    return std::strlen(text);
}

void AppendNumber(char*& at, unsigned value)
{
    char digits[12];
    int length = 0;
    do digits[length++] = char('0' + value % 10); while (value /= 10);
    while (length) *at++ = digits[--length];
}

void WriteCensus()
{
    if (!CensusPath[0]) return;
    static char text[(int(CallCount) * int(RoleCount) + 1) * 64];
    char* at = text;
    for (int call = 0; call < CallCount; call++) {
        for (int role = 0; role < RoleCount; role++) {
            if (!Counts[call][role]) continue;
            for (const char* c = CallNames[call]; *c;) *at++ = *c++;
            *at++ = ' ';
            for (const char* c = RoleNames[role]; *c;) *at++ = *c++;
            *at++ = ' ';
            AppendNumber(at, unsigned(Counts[call][role]));
            *at++ = '\n';
        }
    }
    if (ShowErrorMode) {
        for (const char* c = "ErrorMode - "; *c;) *at++ = *c++;
        AppendNumber(at, GetErrorMode());
        *at++ = '\n';
    }
    HANDLE census = CreateFileA(CensusPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (census == INVALID_HANDLE_VALUE) return;
    DWORD written;
    WriteFile(census, text, DWORD(at - text), &written, nullptr);
    CloseHandle(census);
}

void WINAPI HookExitProcess(UINT status)
{
    WriteCensus();
    ExitProcess(status);
}

void* const Wrappers[CallCount] = {
#define AS_WRAPPER(name) reinterpret_cast<void*>(Hook##name),
    HOOKED_CALLS(AS_WRAPPER)
};

bool ParseFault(char* text, Fault* fault)
{
    char* fields[4];
    for (int i = 0; i < 4; i++) {
        fields[i] = text;
        char* colon = std::strchr(text, ':');
        if (i < 3) {
            if (!colon) return false;
            *colon = '\0';
            text = colon + 1;
        }
    }
    int call = 0, role = 0;
    while (call < CallCount && std::strcmp(CallNames[call], fields[0]) != 0) call++;
    while (role < RoleCount && std::strcmp(RoleNames[role], fields[1]) != 0) role++;
    if (call == CallCount || role == RoleCount) return false;
    fault->call = Call(call);
    fault->role = Role(role);
    char* end;
    fault->when = int(std::strtol(fields[2], &end, 10));
    fault->onward = *end == '+';
    fault->error = 0;
    if (std::strcmp(fields[3], "half") == 0) {
        fault->effect = WriteHalf;
    } else if (std::strcmp(fields[3], "nothing") == 0) {
        fault->effect = WriteNothing;
    } else if (std::strcmp(fields[3], "null") == 0) {
        fault->effect = NoHandle;
    } else if (std::strcmp(fields[3], "keep") == 0) {
        fault->effect = FailKeepingError;
    } else {
        fault->effect = FailWithError;
        fault->error = DWORD(std::strtoul(fields[3], nullptr, 10));
    }
    return fault->when > 0;
}

bool ReadSettings()
{
    static char faults[1024];
    DWORD length = GetEnvironmentVariableA("RANDFILE_HOOK_FAULTS", faults, sizeof faults);
    if (length >= sizeof faults) return false;
    for (char* text = length ? faults : nullptr; text && *text;) {
        char* next = std::strchr(text, ';');
        if (next) *next++ = '\0';
        if (FaultCount == MaxFaults || !ParseFault(text, &Faults[FaultCount++])) return false;
        text = next;
    }
    char flag[4];
    ZeroSeed = GetEnvironmentVariableA("RANDFILE_HOOK_ZERO_SEED", flag, sizeof flag) > 0;
    WindowsPathLimit = GetEnvironmentVariableA("RANDFILE_HOOK_WINDOWS_PATH_LIMIT", flag, sizeof flag) > 0;
    char mode[12];
    DWORD modeLength = GetEnvironmentVariableA("RANDFILE_HOOK_ERROR_MODE", mode, sizeof mode);
    if (modeLength >= sizeof mode) return false;
    if (modeLength > 0) {
        SetErrorMode(UINT(std::strtoul(mode, nullptr, 10)));
        ShowErrorMode = true;
    }
    DWORD pathLength = GetEnvironmentVariableA("RANDFILE_HOOK_CENSUS", CensusPath, sizeof CensusPath);
    if (pathLength >= sizeof CensusPath) return false;
    return true;
}

// Points every import of the program that has a wrapper at the wrapper.
bool HookProgram()
{
    auto* base = reinterpret_cast<uint8_t*>(GetModuleHandleA(nullptr));
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!directory.VirtualAddress) return false;
    for (auto* module = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         module->Name; module++) {
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
        for (; names->u1.AddressOfData; names++, slots++) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const char* name = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name;
            for (int call = 0; call < CallCount; call++) {
                if (std::strcmp(CallNames[call], name) != 0) continue;
                DWORD protection;
                if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection))
                    return false;
                slots->u1.Function = reinterpret_cast<ULONG_PTR>(Wrappers[call]);
                VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
            }
        }
    }
    return true;
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    // A DLL that fails to load tells the launcher, which then ends the
    // program before it has run.
    return ReadSettings() && HookProgram();
}

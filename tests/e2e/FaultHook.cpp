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
//       decimal (0 too: a failure that says nothing of why); for WriteFile
//       also "half", half the bytes written and said so, or "nothing",
//       success with no byte written; for GetStdHandle also "null", no
//       handle at all.
//   RANDFILE_HOOK_ZERO_SEED  when set, CryptGenRandom gives zero bytes, so
//       that the output is the known stream.
//   RANDFILE_HOOK_CENSUS  a file that receives, when the program exits, one
//       line "CALL ROLE COUNT" for each call and role met.
//
// The program itself has no switch for any of this. The DLL's own calls go
// through its own import table, which stays as it is.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <windows.h>
#include <wincrypt.h>

namespace {

enum Role { NoRole, FileRole, StdoutRole, StderrRole, OtherRole, OutRole, ErrRole, InRole, RoleCount };
const char* const RoleNames[RoleCount] = {"-", "file", "stdout", "stderr", "other", "out", "err", "in"};

enum Call {
    CallCreateFileA, CallWriteFile, CallFlushFileBuffers, CallCloseHandle, CallGetFileType, CallGetStdHandle,
    CallGetFileInformationByHandle, CallGetFileInformationByHandleEx, CallVirtualQuery, CallGetModuleFileNameA,
    CallCharToOemA, CallCryptAcquireContextA, CallCryptGenRandom, CallCryptReleaseContext,
    CallQueryPerformanceCounter, CallGetTickCount, CallGetCommandLineA, CallSetErrorMode, CallMalloc, CallCalloc,
    CallCount
};
const char* const CallNames[CallCount] = {
    "CreateFileA", "WriteFile", "FlushFileBuffers", "CloseHandle", "GetFileType", "GetStdHandle",
    "GetFileInformationByHandle", "GetFileInformationByHandleEx", "VirtualQuery", "GetModuleFileNameA",
    "CharToOemA", "CryptAcquireContextA", "CryptGenRandom", "CryptReleaseContext",
    "QueryPerformanceCounter", "GetTickCount", "GetCommandLineA", "SetErrorMode", "malloc", "calloc"};

enum Effect { FailWithError, WriteHalf, WriteNothing, NoHandle };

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
    if (!fault || fault->effect != FailWithError) return false;
    SetLastError(fault->error);
    return true;
}

HANDLE WINAPI HookCreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                              DWORD disposition, DWORD flags, HANDLE templateFile)
{
    if (Failed(Counted(CallCreateFileA, NoRole))) return INVALID_HANDLE_VALUE;
    HANDLE handle = CreateFileA(path, access, share, security, disposition, flags, templateFile);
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

DWORD WINAPI HookGetModuleFileNameA(HMODULE module, LPSTR name, DWORD size)
{
    if (Failed(Counted(CallGetModuleFileNameA, NoRole))) return 0;
    return GetModuleFileNameA(module, name, size);
}

BOOL WINAPI HookCharToOemA(LPCSTR from, LPSTR to)
{
    if (Failed(Counted(CallCharToOemA, NoRole))) return FALSE;
    return CharToOemA(from, to);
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

LPSTR WINAPI HookGetCommandLineA()
{
    Counted(CallGetCommandLineA, NoRole);
    return GetCommandLineA();
}

UINT WINAPI HookSetErrorMode(UINT mode)
{
    Counted(CallSetErrorMode, NoRole);
    return SetErrorMode(mode);
}

// The C runtime's allocation, for a program linked with the runtime's
// start-up code, which allocates before main; the last error stands for
// errno's ENOMEM.
void* HookMalloc(size_t size)
{
    if (Failed(Counted(CallMalloc, NoRole))) return nullptr;
    return std::malloc(size);
}

void* HookCalloc(size_t count, size_t size)
{
    if (Failed(Counted(CallCalloc, NoRole))) return nullptr;
    return std::calloc(count, size);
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
    static char text[int(CallCount) * int(RoleCount) * 64];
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

struct Hook {
    const char* name;
    void* wrapper;
};

const Hook Hooks[] = {
    {"CreateFileA", reinterpret_cast<void*>(HookCreateFileA)},
    {"WriteFile", reinterpret_cast<void*>(HookWriteFile)},
    {"FlushFileBuffers", reinterpret_cast<void*>(HookFlushFileBuffers)},
    {"CloseHandle", reinterpret_cast<void*>(HookCloseHandle)},
    {"GetFileType", reinterpret_cast<void*>(HookGetFileType)},
    {"GetStdHandle", reinterpret_cast<void*>(HookGetStdHandle)},
    {"GetFileInformationByHandle", reinterpret_cast<void*>(HookGetFileInformationByHandle)},
    {"GetFileInformationByHandleEx", reinterpret_cast<void*>(HookGetFileInformationByHandleEx)},
    {"VirtualQuery", reinterpret_cast<void*>(HookVirtualQuery)},
    {"GetModuleFileNameA", reinterpret_cast<void*>(HookGetModuleFileNameA)},
    {"CharToOemA", reinterpret_cast<void*>(HookCharToOemA)},
    {"CryptAcquireContextA", reinterpret_cast<void*>(HookCryptAcquireContextA)},
    {"CryptGenRandom", reinterpret_cast<void*>(HookCryptGenRandom)},
    {"CryptReleaseContext", reinterpret_cast<void*>(HookCryptReleaseContext)},
    {"QueryPerformanceCounter", reinterpret_cast<void*>(HookQueryPerformanceCounter)},
    {"GetTickCount", reinterpret_cast<void*>(HookGetTickCount)},
    {"GetCommandLineA", reinterpret_cast<void*>(HookGetCommandLineA)},
    {"SetErrorMode", reinterpret_cast<void*>(HookSetErrorMode)},
    {"ExitProcess", reinterpret_cast<void*>(HookExitProcess)},
    {"malloc", reinterpret_cast<void*>(HookMalloc)},
    {"calloc", reinterpret_cast<void*>(HookCalloc)},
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
            for (const Hook& hook : Hooks) {
                if (std::strcmp(hook.name, name) != 0) continue;
                DWORD protection;
                if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection))
                    return false;
                slots->u1.Function = reinterpret_cast<ULONG_PTR>(hook.wrapper);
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

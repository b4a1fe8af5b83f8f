// The tool on Windows, on the Win32 calls themselves: the C runtime's
// argument vector and stdio would quote, buffer and translate differently.
#include "tool/Platform.h"
#include "tool/Text.h"

#include <cstring>
#include <windows.h>

namespace {

constexpr int32_t WriteFaultCode = ERROR_WRITE_FAULT;

// The name a report gives when Windows cannot name the program file.
constexpr char ProgramName[] = "randfile.exe";

// The linker places this symbol at the start of the program's image, wherever
// Windows loaded it.
extern "C" IMAGE_DOS_HEADER __ImageBase;

// The I/O result of a call that has failed. Its return value said so; the
// last error only says why, and a call that fails without saying why still
// failed (docs/decisions.md, "A failed call that gives no reason reports
// 29").
int32_t FailureCode()
{
    DWORD error = GetLastError();
    return error != ERROR_SUCCESS ? int32_t(error) : WriteFaultCode;
}

int32_t WriteHandle(HANDLE handle, const uint8_t* bytes, int32_t n, int32_t* written)
{
    *written = 0;
    while (*written < n) {
        DWORD count = 0;
        if (!WriteFile(handle, bytes + *written, DWORD(n - *written), &count, nullptr)) return FailureCode();
        if (count == 0) return WriteFaultCode;
        *written += int32_t(count);
    }
    return 0;
}

bool AllocationOf(const void* address, MEMORY_BASIC_INFORMATION* region)
{
    return VirtualQuery(address, region, sizeof *region) == sizeof *region && region->AllocationBase != nullptr;
}

} // namespace

bool PrepareProcess()
{
    // A failing drive is reported like any failed write, never in a dialog
    // box that waits for somebody to click it. The call cannot fail.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    return true;
}

const char* WholeCommandLine()
{
    return GetCommandLineA();
}

void PrepareBlockBuffer(uint8_t*, size_t)
{
    // The pages of a static buffer arrive as they are touched; Windows has
    // no cheaper way for a buffer this small.
}

int32_t CreateOutputFile(const char* path, FileHandle* file)
{
    HANDLE handle = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return FailureCode();
    *file = reinterpret_cast<FileHandle>(handle);
    return 0;
}

int32_t WriteAll(FileHandle file, const uint8_t* bytes, int32_t n, int32_t* written)
{
    return WriteHandle(reinterpret_cast<HANDLE>(file), bytes, n, written);
}

int32_t SyncOutputFile(FileHandle file)
{
    HANDLE handle = reinterpret_cast<HANDLE>(file);
    // Only a file that is plainly no disk file goes without the flush: a
    // type that cannot be told might be one.
    DWORD type = GetFileType(handle);
    if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) return 0;
    if (FlushFileBuffers(handle)) return 0;
    int32_t error = FailureCode();
    // A device that offers no flush has nothing held back to lose.
    return error == ERROR_INVALID_FUNCTION ? 0 : error;
}

int32_t CloseOutputFile(FileHandle file)
{
    if (!CloseHandle(reinterpret_cast<HANDLE>(file))) return FailureCode();
    return 0;
}

namespace {

// Whether the two handles are open on one file, asked by the file's ID: this
// works under Wine for the standard handles it made from Unix descriptors,
// where the older query fails. Wine gives those handles no volume serial
// number, so only the IDs are compared; equal IDs on two volumes is a
// coincidence that costs no more than the totals.
bool SameFileId(HANDLE one, HANDLE other, bool* same)
{
    FILE_ID_INFO oneId, otherId;
    if (!GetFileInformationByHandleEx(one, FileIdInfo, &oneId, sizeof oneId) ||
        !GetFileInformationByHandleEx(other, FileIdInfo, &otherId, sizeof otherId))
        return false;
    *same = std::memcmp(&oneId.FileId, &otherId.FileId, sizeof oneId.FileId) == 0;
    return true;
}

// The same, asked the way every version of Windows answers for disk files.
bool SameFileIndex(HANDLE one, HANDLE other, bool* same)
{
    BY_HANDLE_FILE_INFORMATION oneFile, otherFile;
    if (!GetFileInformationByHandle(one, &oneFile) || !GetFileInformationByHandle(other, &otherFile)) return false;
    *same = oneFile.dwVolumeSerialNumber == otherFile.dwVolumeSerialNumber &&
            oneFile.nFileIndexHigh == otherFile.nFileIndexHigh && oneFile.nFileIndexLow == otherFile.nFileIndexLow;
    return true;
}

// Each standard handle is asked for once, so that the handle the tool
// writes its text to is the very one it found not to be the output file.
HANDLE StandardHandle(StandardStream stream)
{
    static HANDLE handles[2];
    static bool asked[2];
    if (!asked[stream]) {
        handles[stream] = GetStdHandle(stream == StandardOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
        asked[stream] = true;
    }
    return handles[stream];
}

} // namespace

bool StandardStreamMayBeFile(StandardStream stream, FileHandle file)
{
    HANDLE standard = StandardHandle(stream);
    // A process started without the stream has none, and the output file
    // never takes its place; one that cannot be asked for might be anything,
    // the output file too.
    if (standard == nullptr) return false;
    if (standard == INVALID_HANDLE_VALUE) return true;
    HANDLE output = reinterpret_cast<HANDLE>(file);
    // The kinds settle it where the identity queries fail, for consoles and
    // pipes: a console is never the file, nor is a pipe a disk file.
    DWORD standardType = GetFileType(standard), outputType = GetFileType(output);
    if (standardType == FILE_TYPE_CHAR) return false;
    if (standardType != FILE_TYPE_UNKNOWN && outputType != FILE_TYPE_UNKNOWN && standardType != outputType)
        return false;
    bool same;
    if (SameFileId(standard, output, &same) || SameFileIndex(standard, output, &same)) return same;
    return true;
}

StandardOutputKind OpenStandardOutput(FileHandle* output)
{
    HANDLE handle = StandardHandle(StandardOutput);
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return NoStandardOutput;
    DWORD type = GetFileType(handle);
    if (type == FILE_TYPE_UNKNOWN) return NoStandardOutput;
    *output = reinterpret_cast<FileHandle>(handle);
    return type == FILE_TYPE_CHAR ? CharacterDevice : OtherStandardOutput;
}

void WriteStandardError(const char* text, int32_t length)
{
    HANDLE handle = StandardHandle(StandardError);
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return;
    int32_t written;
    WriteHandle(handle, reinterpret_cast<const uint8_t*>(text), length, &written);
}

void ModuleFileName(const void* address, char* name, int32_t capacity)
{
    char path[MAX_PATH + 1] = "";
    MEMORY_BASIC_INFORMATION region;
    // Without an answer from Windows the check is the program's own: the
    // tool is one image.
    if (!AllocationOf(address, &region) ||
        GetModuleFileNameA(static_cast<HMODULE>(region.AllocationBase), path, sizeof path) == 0)
        path[0] = '\0';
    const char* backslash = std::strrchr(path, '\\');
    const char* base = backslash ? backslash + 1 : path;
    BoundedText out;
    StartText(out, name, capacity);
    AppendText(out, *base ? base : ProgramName);
}

uint32_t ImageOffset(const void* address)
{
    MEMORY_BASIC_INFORMATION region;
    uintptr_t start = AllocationOf(address, &region) ? reinterpret_cast<uintptr_t>(region.AllocationBase)
                                                     : reinterpret_cast<uintptr_t>(&__ImageBase);
    return uint32_t(reinterpret_cast<uintptr_t>(address) - start);
}

void ConvertForConsole(char* text)
{
    CharToOemA(text, text);
}

void ExitWithStatus(int status)
{
    ExitProcess(UINT(status));
}

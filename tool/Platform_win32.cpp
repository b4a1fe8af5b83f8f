// The tool on Windows, on the Win32 calls themselves: the C runtime's
// argument vector and stdio would quote, buffer and translate differently.
// Names travel as UTF-16, as Windows holds them, and as UTF-8 inside the
// tool. The ANSI calls would put a look-alike in place of every character
// the ANSI code page lacks, and another file would be written
// (docs/decisions.md, "Windows names are taken as UTF-16"). The program
// imports from kernel32, advapi32 and msvcrt (memcpy, strlen) alone. A
// console program that loads user32 needs a desktop, and without one it dies
// before its first instruction.
//
// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
#include "tool/CommandLine.h"
#include "tool/Platform.h"
#include "tool/Report.h"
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

// The longest path Windows takes, in the \\?\ form, and its terminator.
constexpr DWORD LongPathCapacity = 32768;

// The I/O result of a call that has failed. Its return value said so; the
// last error only says why, and a call that fails without saying why still
// failed (docs/decisions.md, "A failed call that gives no reason reports
// 29"). Every checked call is made after ClearLastError, so that a code a
// call before it left behind (183 after a create over an existing file) is
// never taken for this call's reason.
void ClearLastError()
{
    SetLastError(ERROR_SUCCESS);
}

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
        ClearLastError();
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

// What Windows' own handler ends an interrupted console program with.
constexpr UINT ControlCExitStatus = 0xC000013AU; // STATUS_CONTROL_C_EXIT

// Ctrl+C and Ctrl+Break end the run as Windows' own handler would. Wine's
// own handler ends it with status 0, which would pass an interrupted run for
// a good one. Every other event goes on to the next handler.
BOOL WINAPI EndOnInterrupt(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    ExitProcess(ControlCExitStatus);
}

} // namespace

bool PrepareProcess()
{
    // A failing drive is reported like any failed write, never in a dialog
    // box that waits for somebody to click it; the modes the parent chose
    // are kept beside these. Neither call can fail.
    SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    // A process started with Ctrl+C ignored keeps it ignored: the handler
    // only takes the place of the default one.
    return SetConsoleCtrlHandler(EndOnInterrupt, TRUE) != 0;
}

const char* WholeCommandLine()
{
    static char line[CommandLineCapacity];
    // The program's name, never read, gives way to one of its own, so that
    // a folder whose name holds a lone surrogate (which NTFS allows) costs
    // nothing. The words the tool reads are converted strictly: only a
    // lone surrogate has no UTF-8 form, and such a line reads as empty.
    constexpr size_t nameLength = sizeof ProgramName - 1;
    std::memcpy(line, ProgramName, nameLength);
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, AfterProgramName(GetCommandLineW()), -1, line + nameLength,
                            int(sizeof line - nameLength), nullptr, nullptr) == 0)
        line[0] = '\0';
    return line;
}

size_t PathLength(const char* path)
{
    // The text is valid UTF-8: every character has one first byte, and one
    // beyond the Basic Multilingual Plane, four bytes long, takes two units.
    size_t units = 0;
    for (const char* at = path; *at != '\0'; at++) {
        unsigned char byte = static_cast<unsigned char>(*at);
        if ((byte & 0xC0) != 0x80) units++;
        if (byte >= 0xF0) units++;
    }
    return units;
}

void PrepareBlockBuffer(uint8_t*, size_t)
{
    // The pages of a static buffer arrive as they are touched; Windows has
    // no cheaper way for a buffer this small.
}

namespace {

// Windows refuses a path whose full form reaches MAX_PATH, a relative one
// too, unless it is in the \\?\ form, which takes the full path as it stands
// (docs/decisions.md, "A long full path is opened in the `\\?\` form"). A
// shorter one is opened as given, so that device names and the rest of
// Windows' reading of a path keep their meaning. Gives the path to open, or
// null when the full path cannot be had.
const wchar_t* PathToOpen(const wchar_t* path)
{
    // A path in the long form or the NT one (\??\) is already a full path,
    // which Windows takes as it stands; the full path of an NT one would be
    // another path, the current drive's folder named "??".
    bool ntOrLongForm = path[0] == L'\\' && (path[1] == L'\\' || path[1] == L'?') && path[2] == L'?' &&
                        path[3] == L'\\';
    if (ntOrLongForm) return path;
    // The full path goes in after room for the longest prefix, which is then
    // written just before the part of it that the long form keeps.
    constexpr DWORD PrefixRoom = 8;
    static wchar_t longForm[PrefixRoom + LongPathCapacity];
    wchar_t* full = longForm + PrefixRoom;
    ClearLastError();
    DWORD length = GetFullPathNameW(path, LongPathCapacity, full, nullptr);
    if (length == 0 || length >= LongPathCapacity) return nullptr;
    if (length < MAX_PATH) return path;
    // A device path (\\.\) or one already in the long form stays as it is; a
    // network path (\\server\share) has a long form of its own.
    bool twoBackslashes = full[0] == L'\\' && full[1] == L'\\';
    if (twoBackslashes && (full[2] == L'.' || full[2] == L'?') && full[3] == L'\\') return full;
    const wchar_t* prefix = twoBackslashes ? L"\\\\?\\UNC\\" : L"\\\\?\\";
    wchar_t* kept = twoBackslashes ? full + 2 : full;
    DWORD prefixLength = 0;
    while (prefix[prefixLength]) prefixLength++;
    wchar_t* start = kept - prefixLength;
    for (DWORD i = 0; i < prefixLength; i++) start[i] = prefix[i];
    return start;
}

} // namespace

int32_t CreateOutputFile(const char* path, FileHandle* file)
{
    // The command line checked that the path fits: MAX_PATH units hold it
    // with its terminator.
    static wchar_t widePath[MAX_PATH];
    ClearLastError();
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, widePath, MAX_PATH) == 0) return FailureCode();
    const wchar_t* openedPath = PathToOpen(widePath);
    if (!openedPath) return FailureCode();
    ClearLastError();
    HANDLE handle = CreateFileW(openedPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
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
    ClearLastError();
    if (FlushFileBuffers(handle)) return 0;
    int32_t error = FailureCode();
    // A device that offers no flush has nothing held back to lose.
    return error == ERROR_INVALID_FUNCTION ? 0 : error;
}

int32_t CloseOutputFile(FileHandle file)
{
    ClearLastError();
    if (!CloseHandle(reinterpret_cast<HANDLE>(file))) return FailureCode();
    return 0;
}

namespace {

// Two handles with one file ID are one file when they are on one volume.
// Windows' volume serial number settles that; Wine's does not. Wine gives
// no serial number (0) to a handle it made from a Unix descriptor (a
// redirect of the Unix shell) or on a drive its mount manager does not know,
// and takes a file's ID from its inode alone, which a file on another file
// system can repeat. Where a serial number is missing, times kept to 100 ns
// that match as well say one file: two files that were written at different
// moments differ in them, and matching times are taken for the file itself,
// the side that keeps the data exact.
bool OneFile(uint64_t oneVolume, uint64_t otherVolume, bool sameTimes)
{
    if (oneVolume != 0 && otherVolume != 0) return oneVolume == otherVolume;
    return sameTimes;
}

// Whether the two handles are open on one file, asked by the file's ID: this
// works under Wine for the standard handles it made from Unix descriptors,
// where the older query fails.
bool SameFileId(HANDLE one, HANDLE other, bool* same)
{
    FILE_ID_INFO oneId, otherId;
    if (!GetFileInformationByHandleEx(one, FileIdInfo, &oneId, sizeof oneId) ||
        !GetFileInformationByHandleEx(other, FileIdInfo, &otherId, sizeof otherId))
        return false;
    *same = std::memcmp(&oneId.FileId, &otherId.FileId, sizeof oneId.FileId) == 0;
    if (!*same) return true;
    uint64_t oneVolume = oneId.VolumeSerialNumber, otherVolume = otherId.VolumeSerialNumber;
    // Times that cannot be had might be the same ones.
    bool sameTimes = true;
    FILE_BASIC_INFO oneTimes, otherTimes;
    if ((oneVolume == 0 || otherVolume == 0) &&
        GetFileInformationByHandleEx(one, FileBasicInfo, &oneTimes, sizeof oneTimes) &&
        GetFileInformationByHandleEx(other, FileBasicInfo, &otherTimes, sizeof otherTimes))
        sameTimes = oneTimes.CreationTime.QuadPart == otherTimes.CreationTime.QuadPart &&
                    oneTimes.LastWriteTime.QuadPart == otherTimes.LastWriteTime.QuadPart &&
                    oneTimes.ChangeTime.QuadPart == otherTimes.ChangeTime.QuadPart;
    *same = OneFile(oneVolume, otherVolume, sameTimes);
    return true;
}

bool SameFileTime(const FILETIME& one, const FILETIME& other)
{
    return one.dwLowDateTime == other.dwLowDateTime && one.dwHighDateTime == other.dwHighDateTime;
}

// The same, asked the way every version of Windows answers for disk files.
bool SameFileIndex(HANDLE one, HANDLE other, bool* same)
{
    BY_HANDLE_FILE_INFORMATION oneFile, otherFile;
    if (!GetFileInformationByHandle(one, &oneFile) || !GetFileInformationByHandle(other, &otherFile)) return false;
    *same = oneFile.nFileIndexHigh == otherFile.nFileIndexHigh && oneFile.nFileIndexLow == otherFile.nFileIndexLow &&
            OneFile(oneFile.dwVolumeSerialNumber, otherFile.dwVolumeSerialNumber,
                    SameFileTime(oneFile.ftCreationTime, otherFile.ftCreationTime) &&
                        SameFileTime(oneFile.ftLastWriteTime, otherFile.ftLastWriteTime));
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
    // Paths past MAX_PATH exist where Windows allows long ones.
    static wchar_t path[LongPathCapacity];
    MEMORY_BASIC_INFORMATION region;
    DWORD length = 0;
    // Without an answer from Windows the check is the program's own: the
    // tool is one image.
    if (AllocationOf(address, &region))
        length = GetModuleFileNameW(static_cast<HMODULE>(region.AllocationBase), path, LongPathCapacity);
    if (length >= LongPathCapacity) length = 0;
    path[length] = L'\0';
    const wchar_t* base = path;
    for (const wchar_t* at = path; *at; at++)
        if (*at == L'\\') base = at + 1;
    // The name goes on in UTF-8, the tool's own form of text, and
    // ConvertForConsole turns it into what the console shows.
    if (*base && WideCharToMultiByte(CP_UTF8, 0, base, -1, name, capacity, nullptr, nullptr) > 0) return;
    BoundedText out;
    StartText(out, name, capacity);
    AppendText(out, ProgramName);
}

uint32_t ImageOffset(const void* address)
{
    MEMORY_BASIC_INFORMATION region;
    uintptr_t start = AllocationOf(address, &region) ? reinterpret_cast<uintptr_t>(region.AllocationBase)
                                                     : reinterpret_cast<uintptr_t>(&__ImageBase);
    return uint32_t(reinterpret_cast<uintptr_t>(address) - start);
}

int32_t ConvertForConsole(char* text, int32_t length)
{
    // A console shows its own output code page (65001 after chcp 65001),
    // and a file or pipe is read as the OEM one, in which consoles start; a
    // character the page lacks becomes its nearest look-alike or a question
    // mark, which costs only the look of the report. No character takes
    // more bytes there than in UTF-8.
    static wchar_t wide[ReportBufferSize];
    static char converted[ReportBufferSize];
    if (length < 0 || length >= ReportBufferSize) return length;
    if (MultiByteToWideChar(CP_UTF8, 0, text, length + 1, wide, ReportBufferSize) == 0) return length;
    DWORD mode;
    bool console = GetConsoleMode(StandardHandle(StandardError), &mode) != 0;
    UINT codePage = ReportCodePage(console, GetConsoleOutputCP(), CP_OEMCP);
    int convertedLength = WideCharToMultiByte(codePage, 0, wide, -1, converted, ReportBufferSize, nullptr, nullptr);
    if (convertedLength == 0 || convertedLength > length + 1) return length;
    std::memcpy(text, converted, size_t(convertedLength));
    return convertedLength - 1;
}

void ExitWithStatus(int status)
{
    ExitProcess(UINT(status));
}

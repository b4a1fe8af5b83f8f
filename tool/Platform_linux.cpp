// The tool on Linux. It uses calls that are Linux's own (O_PATH, getauxval,
// /proc/self/exe, MADV_POPULATE_WRITE), so it is no port to other POSIX systems.
//
// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
#include "tool/Platform.h"
#include "tool/Text.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/Retry.h"

// The linker places this symbol at the image's first byte, wherever a
// position-independent executable was loaded.
extern "C" const char __ehdr_start[] __attribute__((visibility("hidden")));

namespace {

// Windows system error codes for the failures the tool can meet, so that a
// failure reads the same on every build; one with no Windows counterpart
// goes in the applications' own range (docs/decisions.md, "Windows error
// codes and a Windows-style report on every system").
int32_t WindowsErrorCode(int error)
{
    switch (error) {
    case 0: return 0;
    case ENOENT: return 2;          // ERROR_FILE_NOT_FOUND
    case ENOTDIR: return 3;         // ERROR_PATH_NOT_FOUND
    case EMFILE:
    case ENFILE: return 4;          // ERROR_TOO_MANY_OPEN_FILES
    case EACCES:
    case EPERM:
    case EISDIR: return 5;          // ERROR_ACCESS_DENIED
    case EBADF: return 6;           // ERROR_INVALID_HANDLE
    case ENOMEM: return 8;          // ERROR_NOT_ENOUGH_MEMORY
    case EROFS: return 19;          // ERROR_WRITE_PROTECT
    case ENXIO:
    case ENODEV: return 21;         // ERROR_NOT_READY
    case ETXTBSY: return 32;        // ERROR_SHARING_VIOLATION
    case EEXIST: return 80;         // ERROR_FILE_EXISTS
    case EINVAL: return 87;         // ERROR_INVALID_PARAMETER
    case ENOSPC: return 112;        // ERROR_DISK_FULL
    case ENAMETOOLONG: return 206;  // ERROR_FILENAME_EXCED_RANGE
    case EFBIG: return 223;         // ERROR_FILE_TOO_LARGE
    case EPIPE: return 232;         // ERROR_NO_DATA: the pipe is being closed
    case EIO: return 1117;          // ERROR_IO_DEVICE
    case ELOOP: return 1921;        // ERROR_CANT_RESOLVE_FILENAME
    case EDQUOT: return 1295;       // ERROR_DISK_QUOTA_EXCEEDED
    default: return 0x20000000 | error;
    }
}

constexpr int32_t WriteFaultCode = 29; // ERROR_WRITE_FAULT

bool WaitUntilWritable(int descriptor)
{
    pollfd watched{descriptor, POLLOUT, 0};
    return RetriedWhileInterrupted([&] { return poll(&watched, 1, -1); }) >= 0;
}

int32_t WriteDescriptor(int descriptor, const uint8_t* bytes, int32_t n, int32_t* written)
{
    *written = 0;
    // A descriptor inherited in non-blocking mode refuses rather than
    // waits; waiting is what a blocking one would have done.
    auto writeAgain = [&](int error) {
        return error == EINTR || ((error == EAGAIN || error == EWOULDBLOCK) && WaitUntilWritable(descriptor));
    };
    while (*written < n) {
        ssize_t count = Retried([&] { return write(descriptor, bytes + *written, size_t(n - *written)); }, writeAgain);
        if (count < 0) return WindowsErrorCode(errno);
        if (count == 0) return WriteFaultCode;
        *written += int32_t(count);
    }
    return 0;
}

// Placeholders on the standard descriptors the tool was started without.
// The output file would otherwise take such a place, and progress or report
// text would land in it; moving it away afterwards could fail once the file
// had been created or truncated, so the places are filled before it opens.
struct Placeholders {
    int descriptors[3];
    int count;
};

void ClosePlaceholders(Placeholders& placeholders)
{
    // A placeholder only held a place and carries nothing that could be lost.
    while (placeholders.count > 0) close(placeholders.descriptors[--placeholders.count]);
}

int32_t FillStandardPlaces(Placeholders& placeholders)
{
    placeholders.count = 0;
    // The kernel hands out the lowest free descriptor, so the closed
    // standard places fill first, and the first one above them says that
    // none is left.
    for (;;) {
        int descriptor = RetriedWhileInterrupted([] { return open("/", O_PATH | O_CLOEXEC); });
        if (descriptor < 0) {
            int error = errno;
            ClosePlaceholders(placeholders);
            return WindowsErrorCode(error);
        }
        if (descriptor > STDERR_FILENO) {
            close(descriptor);
            return 0;
        }
        placeholders.descriptors[placeholders.count++] = descriptor;
    }
}

const char* WithoutDirectory(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// True only when the descriptor is surely not open: both calls that could
// tell say so.
bool StandardStreamClosed(int descriptor)
{
    if (errno != EBADF) return false;
    return fcntl(descriptor, F_GETFD) == -1 && errno == EBADF;
}

} // namespace

bool PrepareProcess()
{
    // A reader that goes away, or a file-size limit, is a failed write to
    // report, not a reason to die without a word.
    return signal(SIGPIPE, SIG_IGN) != SIG_ERR && signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
}

const char* WholeCommandLine()
{
    return nullptr;
}

size_t PathLength(const char* path)
{
    // The kernel's limits count bytes, whatever the characters are.
    return std::strlen(path);
}

void PrepareBlockBuffer(uint8_t* buffer, size_t size)
{
#ifndef MADV_POPULATE_WRITE
    constexpr int MADV_POPULATE_WRITE = 23;
#endif
    // One call instead of a page fault for every page on the first fill.
    // Older kernels refuse the request, and then the pages fault in as usual.
    madvise(buffer, size, MADV_POPULATE_WRITE);
}

int32_t CreateOutputFile(const char* path, FileHandle* file)
{
    Placeholders placeholders;
    int32_t result = FillStandardPlaces(placeholders);
    if (result != 0) return result;

    // Write-only, so that a pipe's reader can be seen to leave and a file
    // that may not be read is still written (docs/decisions.md, "The file is
    // opened for writing only on Linux").
    int descriptor = RetriedWhileInterrupted(
        [&] { return open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); });
    int error = errno;
    // The standard places the tool was started without read as closed again.
    ClosePlaceholders(placeholders);
    if (descriptor < 0) return WindowsErrorCode(error);
    *file = descriptor;
    return 0;
}

int32_t WriteAll(FileHandle file, const uint8_t* bytes, int32_t n, int32_t* written)
{
    return WriteDescriptor(int(file), bytes, n, written);
}

int32_t SyncOutputFile(FileHandle file)
{
    struct stat status;
    if (fstat(int(file), &status) != 0) return WindowsErrorCode(errno);
    if (!S_ISREG(status.st_mode) && !S_ISBLK(status.st_mode)) return 0;
    if (RetriedWhileInterrupted([&] { return fdatasync(int(file)); }) == 0) return 0;
    // The file system offers no flush: there is nothing held back to lose.
    if (errno == EINVAL || errno == EROFS || errno == ENOSYS) return 0;
    return WindowsErrorCode(errno);
}

int32_t CloseOutputFile(FileHandle file)
{
    // Linux releases the descriptor even when close is interrupted, so it is
    // never closed twice; no signal handler is installed to interrupt it.
    if (close(int(file)) != 0 && errno != EINTR) return WindowsErrorCode(errno);
    return 0;
}

bool StandardStreamMayBeFile(StandardStream stream, FileHandle file)
{
    struct stat standard, output;
    int descriptor = stream == StandardOutput ? STDOUT_FILENO : STDERR_FILENO;
    // A stream that is not open is nowhere, and the output file never
    // takes its place; one that cannot be examined might be anything, the
    // output file too.
    if (fstat(descriptor, &standard) != 0) return !StandardStreamClosed(descriptor);
    if (fstat(int(file), &output) != 0) return true;
    return standard.st_dev == output.st_dev && standard.st_ino == output.st_ino;
}

StandardOutputKind OpenStandardOutput(FileHandle* output)
{
    struct stat status;
    if (fstat(STDOUT_FILENO, &status) != 0) return NoStandardOutput;
    *output = STDOUT_FILENO;
    return S_ISCHR(status.st_mode) ? CharacterDevice : OtherStandardOutput;
}

void WriteStandardError(const char* text, int32_t length)
{
    int32_t written;
    WriteDescriptor(STDERR_FILENO, reinterpret_cast<const uint8_t*>(text), length, &written);
}

void ModuleFileName(const void*, char* name, int32_t capacity)
{
    // The tool is one image, so the module that holds any of its checks is
    // the program file itself. The kernel marks a program file that has been
    // deleted since it started; the name is still the program's own.
    static const char Deleted[] = " (deleted)";
    // A file may be called that, too: the mark is the kernel's only when no
    // file at the path the kernel gives is the program file. The program
    // file is opened, not looked up, since an emulator answers a look-up of
    // /proc/self/exe with its own file and an open with the program's.
    auto markedDeleted = [](const char* markedPath) {
        struct stat named, program;
        if (stat(markedPath, &named) != 0) return true;
        int descriptor = RetriedWhileInterrupted([] { return open("/proc/self/exe", O_RDONLY | O_CLOEXEC); });
        if (descriptor < 0) return true;
        bool same = fstat(descriptor, &program) == 0 && named.st_dev == program.st_dev &&
                    named.st_ino == program.st_ino;
        close(descriptor);
        return !same;
    };
    // A path may be as long as PATH_MAX, too much for the stack of a run
    // that may have little left when it reports.
    static char path[4096];
    const char* base = "";
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length > 0) {
        path[length] = '\0';
        size_t suffix = sizeof Deleted - 1;
        if (size_t(length) > suffix && std::strcmp(path + length - suffix, Deleted) == 0 && markedDeleted(path))
            path[length - suffix] = '\0';
        base = WithoutDirectory(path);
    } else if (const char* executed = reinterpret_cast<const char*>(getauxval(AT_EXECFN))) {
        // Without /proc, the name the program was started by, as the kernel
        // saw it, not whatever argv[0] was made to say.
        base = WithoutDirectory(executed);
    }
    BoundedText out;
    StartText(out, name, capacity);
    AppendText(out, base);
}

uint32_t ImageOffset(const void* address)
{
    return uint32_t(reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(__ehdr_start));
}

int32_t ConvertForConsole(char*, int32_t length)
{
    return length;
}

void ExitWithStatus(int status)
{
    std::exit(status);
}

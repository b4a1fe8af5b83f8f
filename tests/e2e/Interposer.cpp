// Loaded into the real tool with LD_PRELOAD by the end-to-end tests, to make
// the kernel's calls behave as the test needs: a known seed, a random source
// that fails, or writes and reads that come back short or interrupted.
// RANDFILE_TEST_RANDOM: "zero", "zero-choppy", "pattern", "pattern-choppy",
// "missing", "failing" or "interrupted" (every call interrupted, as a
// seccomp filter can make it). A choppy source interrupts every other call
// and hands out at most 7 bytes a call. The pattern is a known sequence of
// bytes that are never 0, counted over every byte handed out, so a seed
// delivered in pieces equals the same seed delivered whole.
// RANDFILE_TEST_WRITE: "choppy" for short and interrupted writes.
// RANDFILE_TEST_URANDOM: a path opened in place of /dev/urandom.
//
// It defines open and open64 both, under the C library's own names, so it
// takes the C library's declarations as they are, without 64-bit renaming.
//
// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
#undef _FILE_OFFSET_BITS
#undef _TIME_BITS
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool Is(const char* variable, const char* value)
{
    const char* setting = std::getenv(variable);
    return setting && std::strcmp(setting, value) == 0;
}

// Every other call is interrupted, and the rest transfer little.
bool InterruptThisCall()
{
    static unsigned calls;
    return calls++ % 2 == 0;
}

using OpenFunction = int (*)(const char*, int, ...);

int OpenInstead(const char* name, const char* path, int flags, va_list rest)
{
    const char* standIn = std::getenv("RANDFILE_TEST_URANDOM");
    if (standIn && std::strcmp(path, "/dev/urandom") == 0) path = standIn;
    mode_t mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(rest, int)) : 0;
    auto next = reinterpret_cast<OpenFunction>(dlsym(RTLD_NEXT, name));
    return next(path, flags, mode);
}

uint8_t NextPatternByte()
{
    static unsigned handedOut;
    return uint8_t(handedOut++ % 251 + 1);
}

} // namespace

extern "C" int open(const char* path, int flags, ...)
{
    va_list rest;
    va_start(rest, flags);
    int descriptor = OpenInstead("open", path, flags, rest);
    va_end(rest);
    return descriptor;
}

extern "C" int open64(const char* path, int flags, ...)
{
    va_list rest;
    va_start(rest, flags);
    int descriptor = OpenInstead("open64", path, flags, rest);
    va_end(rest);
    return descriptor;
}

extern "C" ssize_t getrandom(void* buffer, size_t length, unsigned flags)
{
    if (Is("RANDFILE_TEST_RANDOM", "missing")) {
        errno = ENOSYS;
        return -1;
    }
    if (Is("RANDFILE_TEST_RANDOM", "failing") && length > 0) {
        errno = EIO;
        return -1;
    }
    if (Is("RANDFILE_TEST_RANDOM", "interrupted")) {
        errno = EINTR;
        return -1;
    }
    bool choppy = Is("RANDFILE_TEST_RANDOM", "zero-choppy") || Is("RANDFILE_TEST_RANDOM", "pattern-choppy");
    if (choppy && InterruptThisCall()) {
        errno = EINTR;
        return -1;
    }
    if (choppy && length > 7) length = 7;
    // The kernel's call is made all the same, so that a tracer sees it and
    // can make it fail; only the bytes it gives are replaced.
    ssize_t got = syscall(SYS_getrandom, buffer, length, flags);
    if (got <= 0) return got;
    if (Is("RANDFILE_TEST_RANDOM", "zero") || Is("RANDFILE_TEST_RANDOM", "zero-choppy"))
        std::memset(buffer, 0, size_t(got));
    if (Is("RANDFILE_TEST_RANDOM", "pattern") || Is("RANDFILE_TEST_RANDOM", "pattern-choppy"))
        for (ssize_t position = 0; position < got; position++)
            static_cast<uint8_t*>(buffer)[position] = NextPatternByte();
    return got;
}

extern "C" ssize_t write(int descriptor, const void* bytes, size_t count)
{
    if (Is("RANDFILE_TEST_WRITE", "choppy") && count > 0) {
        if (InterruptThisCall()) {
            errno = EINTR;
            return -1;
        }
        if (count > 1000) count = count / 3 + 1;
    }
    return syscall(SYS_write, descriptor, bytes, count);
}

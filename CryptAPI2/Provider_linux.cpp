// The Linux provider is the kernel's getrandom(2). Where a sandbox or an old
// container profile filters that call out, /dev/urandom is the same kernel
// source behind a file.
//
// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
#include "CryptAPI2/Provider.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <linux/random.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "common/Retry.h"

namespace {

// The provider handle is the descriptor of /dev/urandom, or this.
constexpr ProviderHandle ThroughGetrandom = ~ProviderHandle(0);

// What a filter answers for a call it does not allow, and an old kernel for
// a call it does not have. Any other failure is the source's own.
bool FilteredOut(int error)
{
    return error == ENOSYS || error == EPERM;
}

// True only for the kernel's own random device: character device 1,9
// (/dev/urandom) or 1,8 (/dev/random), which also answers the random
// driver's own request for its entropy count. A chroot or container whose
// /dev was made by hand may hold anything at that path, and /dev/zero there
// would seed every run alike.
bool IsKernelRandomDevice(int descriptor)
{
    struct stat status;
    if (fstat(descriptor, &status) != 0 || !S_ISCHR(status.st_mode)) return false;
    if (major(status.st_rdev) != 1 || (minor(status.st_rdev) != 9 && minor(status.st_rdev) != 8)) return false;
    int entropyCount;
    return RetriedWhileInterrupted([&] { return ioctl(descriptor, RNDGETENTCNT, &entropyCount); }) == 0;
}

bool OpenUrandom(ProviderHandle* provider)
{
    // Opened without waiting, since the device is checked only once it is
    // open: a FIFO or a terminal line at the path would otherwise hold the
    // open for as long as nobody came.
    int descriptor = RetriedWhileInterrupted(
        [] { return open("/dev/urandom", O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY); });
    if (descriptor < 0) return false;
    // The kernel's device is read as it always is, waiting until the kernel's
    // source has been seeded at boot.
    if (!IsKernelRandomDevice(descriptor) ||
        RetriedWhileInterrupted([&] { return fcntl(descriptor, F_SETFL, 0); }) != 0) {
        close(descriptor);
        return false;
    }
    *provider = ProviderHandle(descriptor);
    return true;
}

ssize_t Draw(ProviderHandle provider, uint8_t* buffer, size_t length)
{
    if (provider == ThroughGetrandom) return RetriedWhileInterrupted([&] { return getrandom(buffer, length, 0); });
    return RetriedWhileInterrupted([&] { return read(int(provider), buffer, length); });
}

} // namespace

bool AcquireProvider(ProviderHandle* provider)
{
    // One real byte, asked for just as the seed will be: whether the call
    // exists and is allowed, and a wait, like every request with flags 0,
    // until the kernel's source has been seeded at boot. A request for
    // nothing would tell a kernel the same, but an emulator or a filter may
    // judge a request by its arguments and refuse that one alone.
    uint8_t probe;
    ssize_t got = RetriedWhileInterrupted([&] { return getrandom(&probe, 1, 0); });
    if (got == 1) {
        *provider = ThroughGetrandom;
        return true;
    }
    return got < 0 && FilteredOut(errno) && OpenUrandom(provider);
}

bool GenerateFromProvider(ProviderHandle provider, uint8_t* buffer, int32_t length)
{
    int32_t filled = 0;
    while (filled < length) {
        ssize_t got = Draw(provider, buffer + filled, size_t(length - filled));
        if (got <= 0) return false;
        filled += int32_t(got);
    }
    return true;
}

void ReleaseProvider(ProviderHandle provider)
{
    // A descriptor that was only read from has nothing to lose at its close.
    if (provider != ThroughGetrandom) close(int(provider));
}

bool ReadPerformanceCounter(uint32_t* counter)
{
    timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return false;
    *counter = uint32_t(uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec));
    return true;
}

uint32_t ReadTickCount()
{
    timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return 0;
    return uint32_t(uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u);
}

// The Linux provider is the kernel's getrandom(2), which draws from the same
// cryptographic source as /dev/urandom and needs no file descriptor.
#include "CryptAPI2/Provider.h"

#include <cerrno>
#include <ctime>
#include <sys/random.h>

namespace {

// A call that is interrupted this many times in a row is taken as refused:
// a filter that answers every call with EINTR would otherwise hold the tool
// in an endless loop.
constexpr int MaxInterruptions = 1000;

} // namespace

bool AcquireProvider(ProviderHandle* provider)
{
    // A request for nothing tells whether the call exists and is allowed,
    // without taking any bytes; it waits, like every request with flags 0,
    // until the kernel's source has been seeded at boot.
    for (int interruptions = 0;; interruptions++) {
        if (getrandom(nullptr, 0, 0) == 0) break;
        if (errno != EINTR || interruptions == MaxInterruptions) return false;
    }
    *provider = 0;
    return true;
}

bool GenerateFromProvider(ProviderHandle, uint8_t* buffer, int32_t length)
{
    int32_t filled = 0;
    int interruptions = 0;
    while (filled < length) {
        ssize_t got = getrandom(buffer + filled, size_t(length - filled), 0);
        if (got < 0) {
            if (errno == EINTR && interruptions++ < MaxInterruptions) continue;
            return false;
        }
        if (got == 0) return false;
        filled += int32_t(got);
        interruptions = 0;
    }
    return true;
}

void ReleaseProvider(ProviderHandle) {}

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

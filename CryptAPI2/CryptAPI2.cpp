// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
#include "CryptAPI2/CryptAPI2.h"

#include "CryptAPI2/Provider.h"

uint32_t WeakSeed = 0;

bool GetRandomBytes(uint8_t* buffer, int32_t length)
{
    ProviderHandle provider;
    if (!AcquireProvider(&provider)) {
        FillWeakRandom(buffer, length);
        return false;
    }
    bool filled = GenerateFromProvider(provider, buffer, length);
    // A provider that failed part-way may have left some of its bytes behind;
    // a false result promises that none of them remain.
    if (!filled) FillWeakRandom(buffer, length);
    ReleaseProvider(provider);
    return filled;
}

void FillWeakRandom(uint8_t* buffer, int32_t length)
{
    uint32_t savedSeed = WeakSeed;
    ReseedFromTimer();
    for (int32_t position = 0; position < length; position++) buffer[position] = uint8_t(DrawBelow(256));
    WeakSeed = savedSeed;
}

void ReseedFromTimer()
{
    uint32_t counter;
    WeakSeed = ReadPerformanceCounter(&counter) ? counter : ReadTickCount();
}

uint32_t DrawBelow(uint32_t bound)
{
    WeakSeed = WeakSeed * 134775813u + 1;
    return uint32_t((uint64_t(bound) * WeakSeed) >> 32);
}

// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
#include "tests/FakeProvider.h"

#include "CryptAPI2/Provider.h"

// Plays the operating system for the seed source: each call but the tick count logs a letter in
// Provider, then succeeds or fails as the test has set there.
FakeProvider Provider;

bool AcquireProvider(ProviderHandle* provider)
{
    Provider.calls += 'A';
    if (Provider.acquireFails) return false;
    *provider = 42;
    return true;
}

bool GenerateFromProvider(ProviderHandle provider, uint8_t* buffer, int32_t length)
{
    // A '?' in the log means a handle other than the 42 given out by AcquireProvider.
    Provider.calls += provider == 42 ? 'G' : '?';
    int32_t filled = Provider.generateFails ? Provider.bytesBeforeFailure : length;
    // A failing call may write too, but not beyond length.
    for (int32_t position = 0; position < filled && position < length; position++) buffer[position] = Provider.providerByte;
    return !Provider.generateFails;
}

void ReleaseProvider(ProviderHandle provider)
{
    Provider.calls += provider == 42 ? 'R' : '?';
}

bool ReadPerformanceCounter(uint32_t* counter)
{
    Provider.calls += 'T';
    if (Provider.counterFails) return false;
    *counter = Provider.counter;
    return true;
}

uint32_t ReadTickCount()
{
    return Provider.tickCount;
}

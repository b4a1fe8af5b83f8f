// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
#include "tests/FakeSeedSource.h"

#include <cstring>

#include "CryptAPI2/CryptAPI2.h"

// Serves bytes a test has put in SeedSource, with zeros once they run out, and records there how
// often and with what buffer and length it was called.
FakeSeedSource SeedSource;

bool GetRandomBytes(uint8_t* buffer, int32_t length)
{
    SeedSource.calls++;
    SeedSource.lastBuffer = buffer;
    SeedSource.lastLength = length;
    for (int32_t position = 0; position < length; position++)
        buffer[position] = size_t(position) < SeedSource.bytes.size() ? SeedSource.bytes[size_t(position)] : 0;
    return SeedSource.reportProvider;
}

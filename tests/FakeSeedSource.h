// A seed source under the test's control, linked in place of the real one.
//
// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

struct FakeSeedSource {
    std::vector<uint8_t> bytes;  // what the next call delivers
    bool reportProvider;         // what it reports
    int calls;
    const uint8_t* lastBuffer;
    int32_t lastLength;
};

extern FakeSeedSource SeedSource;

// An operating-system provider under the test's control, linked in place of
// the real one, that records what the seed source asks of it.
//
// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

struct FakeProvider {
    bool acquireFails;
    bool generateFails;
    uint8_t providerByte;       // what a successful generate fills with
    int32_t bytesBeforeFailure; // what a failing generate writes first
    bool counterFails;
    uint32_t counter;
    uint32_t tickCount;
    std::string calls;          // a letter a call: Acquire, Generate, Release, Timer
};

extern FakeProvider Provider;

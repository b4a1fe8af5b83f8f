// What the seed source needs from the operating system. Each platform has
// its own file behind these declarations, chosen by the build; the tests put
// a fault-injecting one in its place.
//
// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

using ProviderHandle = uintptr_t;

bool AcquireProvider(ProviderHandle* provider);
bool GenerateFromProvider(ProviderHandle provider, uint8_t* buffer, int32_t length);
void ReleaseProvider(ProviderHandle provider);

// The fine-grained timer, low 32 bits; false when it cannot be read.
bool ReadPerformanceCounter(uint32_t* counter);
// The coarse timer, in milliseconds.
uint32_t ReadTickCount();

// The Windows provider: a CryptoAPI context that holds no key container.
//
// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
#include "CryptAPI2/Provider.h"

#include <windows.h>
#include <wincrypt.h>

// On failure the handle is left unwritten and there is nothing to release; GetRandomBytes then
// goes to the weak generator.
bool AcquireProvider(ProviderHandle* provider)
{
    HCRYPTPROV context = 0;
    if (!CryptAcquireContextA(&context, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) return false;
    *provider = ProviderHandle(context);
    return true;
}

bool GenerateFromProvider(ProviderHandle provider, uint8_t* buffer, int32_t length)
{
    // One call fills the whole length or fails, so no loop gathers partial reads.
    return CryptGenRandom(HCRYPTPROV(provider), DWORD(length), buffer) != 0;
}

void ReleaseProvider(ProviderHandle provider)
{
    CryptReleaseContext(HCRYPTPROV(provider), 0);
}

// Keeps the low 32 bits of the count: 4294967301 gives 5.
bool ReadPerformanceCounter(uint32_t* counter)
{
    LARGE_INTEGER value;
    if (!QueryPerformanceCounter(&value)) return false;
    *counter = uint32_t(value.QuadPart);
    return true;
}

uint32_t ReadTickCount()
{
    // Wraps to 0 after about 49.7 days, which a seed can bear.
    return GetTickCount();
}

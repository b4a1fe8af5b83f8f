// version_reader PROGRAM: prints what Windows reads of a program's
// resources: the version strings, through GetFileVersionInfoW and
// VerQueryValueW as Explorer's Details tab reads them, the fixed version
// numbers, and the application manifest the loader reads, in UTF-8.
//
// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
#include <cstdio>
#include <windows.h>

namespace {

void PrintUtf8(const wchar_t* text)
{
    char utf8[1024];
    if (WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr) > 0) std::fputs(utf8, stdout);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        std::fputs("usage: version_reader PROGRAM\n", stderr);
        return 2;
    }
    DWORD ignored;
    DWORD size = GetFileVersionInfoSizeW(argv[1], &ignored);
    static unsigned char info[65536];
    if (size == 0 || size > sizeof info || !GetFileVersionInfoW(argv[1], 0, size, info)) {
        std::printf("no version resource (error %lu)\n", GetLastError());
        return 1;
    }
    const wchar_t* names[] = {L"CompanyName", L"FileDescription", L"FileVersion", L"InternalName", L"LegalCopyright",
                              L"OriginalFilename", L"ProductName", L"ProductVersion"};
    for (const wchar_t* name : names) {
        wchar_t query[128];
        swprintf(query, 128, L"\\StringFileInfo\\040904B0\\%ls", name);
        wchar_t* value;
        UINT length;
        if (VerQueryValueW(info, query, reinterpret_cast<void**>(&value), &length) && length > 0) {
            PrintUtf8(name);
            std::fputs("=", stdout);
            PrintUtf8(value);
            std::fputs("\n", stdout);
        }
    }
    VS_FIXEDFILEINFO* fixed;
    UINT length;
    if (VerQueryValueW(info, L"\\", reinterpret_cast<void**>(&fixed), &length) && length >= sizeof *fixed)
        std::printf("FixedFileVersion=%lu.%lu.%lu.%lu\n", fixed->dwFileVersionMS >> 16, fixed->dwFileVersionMS & 0xFFFF,
                    fixed->dwFileVersionLS >> 16, fixed->dwFileVersionLS & 0xFFFF);
    HMODULE image = LoadLibraryExW(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    HRSRC manifest = image ? FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)) : nullptr;
    HGLOBAL loaded = manifest ? LoadResource(image, manifest) : nullptr;
    if (!loaded) {
        std::printf("no manifest (error %lu)\n", GetLastError());
        return 1;
    }
    std::fputs("Manifest:\n", stdout);
    std::fwrite(LockResource(loaded), 1, SizeofResource(image, manifest), stdout);
    return 0;
}

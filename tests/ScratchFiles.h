// The files a unit test writes: in the system's temporary folder under a
// name of this test process's own, so that two test runs on one machine at
// once (two builds, two checkouts) never write or remove each other's files.
//
// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

inline std::filesystem::path ScratchPath(const std::string& name)
{
    static const std::string process = [] {
        std::random_device source;
        uint64_t token = (uint64_t(source()) << 32) | source();
        return std::to_string(token);
    }();
    return std::filesystem::temp_directory_path() / ("randfile-test-" + process + "-" + name);
}

// The whole of a file the test wrote, as bytes.
inline std::string ReadWholeFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Built with the options of the project's own programs, for the packaging
// test. The tool imports none of the C library's checked functions, so it
// cannot show that the build fortifies. This call's length is known only at
// run time, and its buffer's size at compile time, so a fortified build must
// check it.
//
// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
#include <cstdio>

int main(int argc, char** argv)
{
    char line[64];
    std::snprintf(line, size_t(argc) * 16, "%s", argc > 1 ? argv[1] : "");
    return line[0] == '-';
}

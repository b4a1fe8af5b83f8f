// Built with the options of the project's own programs, for the packaging
// test. Every C library call the tool makes has a size the compiler can
// prove, so the tool has nothing for the C library to check at run time and
// cannot show that the build fortifies; this call's length is known only at
// run time, so a fortified build must check it.
#include <cstdio>

int main(int argc, char** argv)
{
    char line[64];
    std::snprintf(line, size_t(argc) * 16, "%s", argc > 1 ? argv[1] : "");
    return line[0] == '-';
}

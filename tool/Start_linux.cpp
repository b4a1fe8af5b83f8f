// The program's entry point on Linux: the C runtime's own start-up and main,
// which hand the tool its argument vector as the kernel gave it.
#include "tool/Start.h"

int main(int argc, char** argv)
{
    RunRandfile(argc, argv);
}

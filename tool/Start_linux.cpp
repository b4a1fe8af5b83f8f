#include "tool/Start.h"

int main(int argc, char** argv)
{
    RunRandfile(argc, argv);
}

// randfile COUNT UNIT PATH: writes exactly COUNT (times 1,024 for a unit
// word starting with K, 1,048,576 for M) pseudo-random bytes to PATH.
#include <cstring>

#include "ISAACP/ISAACP.h"
#include "Platform.h"
#include "WriteLoop.h"

namespace {

// Everything the run needs lives here for the whole run; nothing is
// allocated while the file is written.
IsaacState State;
uint8_t BlockBuffer[BlockSize];
FileHandle OutputFile;
int64_t TotalWritten;
int32_t LastWritten;

// Every failure before the output file exists ends the run like this:
// nothing printed, nothing created, and a status that says it failed.
constexpr int SilentEndStatus = 2;

} // namespace

int main(int argc, char** argv)
{
    if (!PrepareProcess()) ExitWithStatus(SilentEndStatus);
    ArgumentList arguments = ProgramArguments(argc, argv);
    int64_t byteCount;
    if (!ByteCountFromArguments(arguments, &byteCount)) ExitWithStatus(SilentEndStatus);
    const std::string& path = arguments[2];
    if (path.size() > MaxPathLength) ExitWithStatus(SilentEndStatus);

    // No file is ever written from a weakly seeded state.
    if (!Seed(State)) ExitWithStatus(SilentEndStatus);

    TotalWritten = 0;
    if (CreateOutputFile(path.c_str(), &OutputFile) != 0) ExitWithStatus(SilentEndStatus);
    WriteOutputFile(State, BlockBuffer, OutputFile, byteCount, TotalWritten, LastWritten);
    ExitWithStatus(0);
}

#include "Progress.h"

ProgressText Progress;

namespace {

int32_t OpenOnFirstPrint(ProgressText& progress)
{
    if (progress.opened) return 0;
    StandardOutputKind kind = OpenStandardOutput(&progress.output);
    if (kind == NoStandardOutput) return StandardOutputUnusable;
    progress.opened = true;
    progress.flushEachPrint = kind == CharacterDevice;
    return 0;
}

} // namespace

int32_t FlushProgress(ProgressText& progress)
{
    if (progress.silenced || progress.length == 0) return 0;
    int32_t written;
    int32_t result = WriteAll(progress.output, progress.text, progress.length, &written);
    progress.length = 0;
    return result;
}

int32_t PrintTotal(ProgressText& progress, int64_t total)
{
    if (progress.silenced) return 0;
    int32_t result = OpenOnFirstPrint(progress);
    if (result != 0) return result;

    // The digits are made from the right, ending with the carriage return.
    char line[24];
    int32_t start = sizeof line;
    line[--start] = '\r';
    do {
        line[--start] = char('0' + total % 10);
        total /= 10;
    } while (total > 0);

    for (int32_t position = start; position < int32_t(sizeof line); position++) {
        progress.text[progress.length++] = uint8_t(line[position]);
        if (progress.length == ProgressBufferSize) {
            result = FlushProgress(progress);
            if (result != 0) return result;
        }
    }
    return progress.flushEachPrint ? FlushProgress(progress) : 0;
}

// What the tool needs from the operating system. Each platform has its own
// file behind these declarations, chosen by the build. Every operation that
// can fail gives an I/O result: 0 for success, otherwise a Windows system
// error code, which is what the failure report's message table is keyed by,
// or the report form's own StandardOutputUnusable.
#pragma once

#include <cstddef>
#include <cstdint>

using FileHandle = intptr_t;

// The I/O result for a standard output that cannot be used: no Windows code,
// but the report form's own (docs/decisions.md, "105 is the tool's own code").
constexpr int32_t StandardOutputUnusable = 105;

// Puts the process in the state the tool relies on, before anything else;
// false when it cannot.
bool PrepareProcess();

// The whole command line as one string, on a system that hands the program
// its arguments that way; null where the argument vector is the command line.
const char* WholeCommandLine();

// Makes the pages of the block buffer present before the first fill, in one
// step where the system offers it; a hint whose failure costs only time.
void PrepareBlockBuffer(uint8_t* buffer, size_t size);

// Creates or truncates the file for writing, shared with other processes for
// reading and writing. Whatever can fail is done first: an error means that
// nothing at the path was created or changed.
int32_t CreateOutputFile(const char* path, FileHandle* file);

// Writes all n bytes unless a write fails; *written counts what reached the
// file either way.
int32_t WriteAll(FileHandle file, const uint8_t* bytes, int32_t n, int32_t* written);

// Has the storage under a disk file or block device take every byte written,
// so that a failure the storage reports late is still a failed write. Other
// kinds of file have nothing to flush and always succeed.
int32_t SyncOutputFile(FileHandle file);

int32_t CloseOutputFile(FileHandle file);

enum StandardStream { StandardOutput, StandardError };

// True when the standard stream is the output file itself, the same open
// file or the same file, so that text sent there would land in the data;
// true as well when that cannot be told, since the data must stay exact.
bool StandardStreamMayBeFile(StandardStream stream, FileHandle file);

enum StandardOutputKind { NoStandardOutput, CharacterDevice, OtherStandardOutput };

StandardOutputKind OpenStandardOutput(FileHandle* output);

// Writes to standard error and ignores the outcome: there is nowhere left to
// report a failure of the failure report.
void WriteStandardError(const char* text, int32_t length);

// The file name, without its directory, of the module that holds `address`.
void ModuleFileName(const void* address, char* name, int32_t capacity);

// `address` as an offset from the start of the image that holds it.
uint32_t ImageOffset(const void* address);

// Converts report text in place to the console's character set.
void ConvertForConsole(char* text);

[[noreturn]] void ExitWithStatus(int status);

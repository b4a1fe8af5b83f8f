// What the tool needs from the operating system. Each platform has its own
// file behind these declarations, chosen by the build. Every operation that
// can fail gives an I/O result: 0 for success, otherwise a Windows system
// error code, which is what the failure report's message table is keyed by,
// or the report form's own StandardOutputUnusable.
//
// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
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

// The longest command line Windows hands a program, 32,767 UTF-16 units and
// a terminator, as UTF-8, which takes at most three bytes for each unit.
constexpr size_t CommandLineCapacity = 3 * 32768;

// The whole command line as one UTF-8 string of at most CommandLineCapacity
// bytes, its terminator included, on a system that hands the program its
// arguments that way; null where the argument vector is the command line.
// A line that UTF-8 cannot hold exactly comes back empty, so that the run
// ends as it does without arguments rather than on a name that is not the
// one given.
const char* WholeCommandLine();

// The length of a path in what the system's limit on paths counts: bytes on
// Linux, UTF-16 units on Windows.
size_t PathLength(const char* path);

// Makes the pages of the block buffer present before the first fill, in one
// step where the system offers it; a hint whose failure costs only time.
void PrepareBlockBuffer(uint8_t* buffer, size_t size);

// Creates or truncates the file at `path` (in UTF-8 on Windows) for writing,
// shared with other processes for reading and writing. Whatever can fail is
// done first: an error means that nothing at the path was created or
// changed.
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

// Converts report text of `length` bytes in place to the console's
// character set, and gives its new length; text that cannot be converted
// stays as it is.
int32_t ConvertForConsole(char* text, int32_t length);

[[noreturn]] void ExitWithStatus(int status);

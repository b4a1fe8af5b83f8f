// What the tool needs from the operating system. Each platform has its own
// file behind these declarations, chosen by the build. Every operation that
// can fail gives an I/O result: 0 for success, otherwise a Windows system
// error code, which is what the failure report's message table is keyed by.
#pragma once

#include <cstdint>

#include "CommandLine.h"

using FileHandle = intptr_t;

// Paths longer than this are refused before the operating system sees them.
constexpr size_t MaxPathLength = 259;

// The I/O result for a standard output that cannot be opened.
constexpr int32_t StandardOutputUnusable = 105;

// Puts the process in the state the tool relies on, before anything else;
// false when it cannot.
bool PrepareProcess();

ArgumentList ProgramArguments(int count, char** arguments);

// Creates or truncates the file for reading and writing, shared with other
// processes for both.
int32_t CreateOutputFile(const char* path, FileHandle* file);

// Writes all n bytes unless a write fails; *written counts what reached the
// file either way.
int32_t WriteAll(FileHandle file, const uint8_t* bytes, int32_t n, int32_t* written);

int32_t CloseOutputFile(FileHandle file);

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

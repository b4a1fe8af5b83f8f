// The failure report: what ends a run once the output file exists and a
// write, a progress print, the flush or the close has failed.
//
// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

constexpr int32_t ReportBufferSize = 1024;
constexpr int32_t MessageBufferSize = 32;
// The longest name of a program file, in UTF-8, and its terminator: a name
// holds at most 255 bytes on Linux, and 255 UTF-16 units on Windows, each at
// most three bytes in UTF-8 (a pair of units, one character, takes four).
// The report around it still fits its buffer.
constexpr int32_t ModuleNameCapacity = 3 * 255 + 1;

// The code page the Windows report is written in: the console's own output
// code page when standard error is a console and Windows names one, and the
// OEM code page, which consoles start in, otherwise.
uint32_t ReportCodePage(bool standardErrorIsConsole, uint32_t consoleOutputCodePage, uint32_t oemCodePage);

// The text the report shows for an I/O result.
void IoErrorMessage(int32_t code, char* message);

// The report's first two lines, with the carriage returns and line feeds,
// as a terminated string; gives its length. The module name is shown as
// AppendVisibleText shows it.
int32_t FormatReport(char* report, const char* kindName, const char* moduleName, uint32_t offset,
                     const char* message);

// Set when standard error is the output file itself: a report there would
// land in the data, so it is left out and only the status tells.
extern bool ReportSilenced;

// Sends out any waiting progress text, writes the report to standard error
// and ends the run with status 1. `address` names the place that failed.
[[noreturn]] void ReportFailure(const char* kindName, const char* message, const void* address);

// Returns when `result` is 0. Any other result ends the run through the
// report, naming the point to which this check would have returned, so the
// report tells which of the checks failed.
void IoCheck(int32_t result);

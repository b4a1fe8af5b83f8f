// Arguments and the byte count they ask for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using ArgumentList = std::vector<std::string>;

// Reads a decimal or hexadecimal integer text. False when the text is no
// integer or lies outside what 32 bits hold; then *value is of no use.
bool ParseInteger(const std::string& text, int32_t* value);

// The factor that the first character of a unit word selects.
int64_t UnitFactor(const std::string& unitWord);

// Splits one command-line string into words and drops the first, the
// program's own name. Double quotes group and are dropped; nothing escapes.
ArgumentList SplitCommandLine(const char* line);

// Leaves out every empty argument of an argument vector, so that an empty
// quoted string counts for nothing, as it does when a line is split.
ArgumentList NonEmptyArguments(int count, char** arguments);

// The byte count that the three arguments ask for; false for any command
// line that must end the run.
bool ByteCountFromArguments(const ArgumentList& arguments, int64_t* byteCount);

#pragma once
// Reading text a line at a time without letting a line grow the memory.

#include <cstddef>
#include <istream>
#include <string>

namespace lines {

// The most of a line a command keeps; the rest of a longer line is dropped as it is read.
constexpr std::size_t kLongest = 64 * 1024;

// Reads one line into `line`, without its newline, keeping at most kLongest bytes of it. False
// at the end of the input when nothing was read.
bool read(std::istream& in, std::string& line);

}  // namespace lines

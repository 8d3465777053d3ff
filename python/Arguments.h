#pragma once
// The module's arguments as Python hands them over, read by one set of rules so that every
// function refuses alike: a number out of its range is a ValueError that names the argument and
// the number given, whatever its size; a value of the wrong kind is a TypeError naming the
// argument and the kind given. pybind11's own conversions would report a number beyond 64 bits,
// or a negative one for an unsigned parameter, in its internal words instead.

#include <pybind11/pybind11.h>

#include <optional>
#include <string>

namespace python {

// A whole number (an int, or anything with __index__ such as a numpy integer; never a bool)
// from `low` to `high`. Out of range: ValueError "<name> wants <range>, not <number>", where
// `range` defaults to "a whole number from <low> to <high>".
long long wholeNumber(const char* name, pybind11::handle value, long long low, long long high,
                      const std::string& range = "");
// The same, or none for None.
std::optional<long long> wholeNumberOrNone(const char* name, pybind11::handle value, long long low,
                                           long long high);

// A real number (an int, a float, a numpy number; never a bool), or none for None. A number
// too large for a double is out of every range: ValueError "<name> wants <range>, not <text>".
std::optional<double> realNumberOrNone(const char* name, pybind11::handle value,
                                       const std::string& range);

// True or False (a numpy bool too): TypeError for anything else.
bool flag(const char* name, pybind11::handle value);

// A str without NUL: TypeError for any other kind, ValueError for a NUL, which would cut the
// word short where the C++ reads it.
std::string word(const char* name, pybind11::handle value);

// A file name as Python gives one: a str, bytes or an os.PathLike, as the bytes the file system
// takes (os.fsencode); ValueError for a NUL byte, which no file name may hold.
std::string fileName(pybind11::handle path);

// Python's own name of the kind of `value`, for a refusal.
std::string kindOf(pybind11::handle value);

}  // namespace python

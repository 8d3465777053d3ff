#pragma once
// The module's errors as Python raises them: the classes of trisolo/_errors.py, every one under
// trisolo.Error, built here from what the C++ floors report (a refused move, a storage outcome)
// with the tools' English words.

#include <pybind11/pybind11.h>

#include <memory>
#include <string>

#include "learning/Table.h"
#include "storage/Outcome.h"

namespace python {

// Raises the module's error class `name` with `message`.
[[noreturn]] void raise(const char* name, const std::string& message);

// A move on a taken cell or in a finished game.
[[noreturn]] void raiseIllegalMove(const std::string& message);

// A storage outcome that did not go well, as the exception a Python user expects of a file:
// FileNotFoundError, PermissionError, FileLockedError, DamagedFileError (which carries
// `partial`, the records read before the damage), or FileError with the errno. Its filename is
// `given`, the name as the caller gave it (str, bytes or os.PathLike); its message the tools'
// line, whatever bytes the name holds (those that are no UTF-8 written as \xNN).
[[noreturn]] void raiseOutcome(const storage::Outcome& outcome, const pybind11::handle& given,
                               std::unique_ptr<learning::Table> partial = nullptr);

// Text for a message, from bytes that may be no UTF-8.
pybind11::str messageText(const std::string& bytes);

}  // namespace python

/*
 * Turns a refused move or a storage outcome into a Python exception: the class is looked up by
 * name, called to make the instance, set as the pending error and thrown as error_already_set,
 * which pybind11 hands back to the Python caller. raise needs only a class name and a message,
 * while raiseOutcome works out class and errno from the outcome's kind. All of it handles Python
 * objects, so the interpreter's lock must be held.
 */
#include "python/Errors.h"

#include <cerrno>

#include "base/Text.h"
#include "service/Words.h"

namespace python {

namespace py = pybind11;

namespace {

py::object errorClass(const char* name) {
    return py::module_::import("trisolo._errors").attr(name);
}

// The order matters: error_already_set takes over the error that is pending when it is
// constructed.
[[noreturn]] void raiseObject(const py::object& type, const py::object& error) {
    PyErr_SetObject(type.ptr(), error.ptr());
    throw py::error_already_set();
}

// The class of an OS error: the two that Python users catch by name, else the general one.
const char* classOfErrno(int error) {
    switch (error) {
        case ENOENT:
            return "FileNotFoundError";
        case EACCES:
        case EPERM:
            return "PermissionError";
        default:
            return "FileError";
    }
}

}  // namespace

void raise(const char* name, const std::string& message) {
    const py::object type = errorClass(name);
    raiseObject(type, type(message));
}

void raiseIllegalMove(const std::string& message) { raise("IllegalMoveError", message); }

py::str messageText(const std::string& bytes) {
    // The decoder returns a new reference, hence the steal; a byte such as 0xFF comes out as the
    // four characters \xff.
    auto text = py::reinterpret_steal<py::str>(PyUnicode_DecodeUTF8(
        bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "backslashreplace"));
    if (!text) throw py::error_already_set();
    return text;
}

void raiseOutcome(const storage::Outcome& o, const py::handle& given,
                  std::unique_ptr<learning::Table> partial) {
    using storage::Kind;
    const auto file = py::reinterpret_borrow<py::object>(given);
    // Handled apart because this class takes six arguments, in the order given to type below.
    if (o.kind == Kind::Damaged) {
        const std::string reason = words::reason(o.decoded);
        const std::string message = text::escapeName(o.file) + " is damaged at byte " +
                                    std::to_string(o.decoded.offset) + " (" + reason + "); " +
                                    std::to_string(o.decoded.records) + " records before it";
        const py::object type = errorClass("DamagedFileError");
        // The cast moves the table into a Python object that owns it from then on; without a table
        // the argument is None.
        const py::object table = partial ? py::cast(std::move(partial)) : py::none();
        raiseObject(type, type(messageText(message), file, o.decoded.offset, reason,
                               o.decoded.records, table));
    }
    const char* name = "FileError";
    int error = o.error;
    switch (o.kind) {
        case Kind::Busy:
        case Kind::LockRefused:
            name = "FileLockedError";
            break;
        case Kind::UntrustedLink:
            name = "PermissionError";
            error = EACCES;
            break;
        case Kind::TooManyLinks:
            error = ELOOP;
            break;
        case Kind::NotAFile:
            if (o.fileKind == datafile::FileKind::Directory) error = EISDIR;
            break;
        case Kind::OutOfMemory:
            error = ENOMEM;
            break;
        default:
            // Only here does the errno choose the class: ENOENT gives FileNotFoundError, ENOSPC
            // gives FileError.
            name = classOfErrno(o.error);
            break;
    }
    const py::object type = errorClass(name);
    // An errno of 0 means there is none, and Python gets None.
    const py::object number = error ? py::object(py::int_(error)) : py::object(py::none());
    raiseObject(type, type(number, messageText(words::line(o)), file));
}

}  // namespace python

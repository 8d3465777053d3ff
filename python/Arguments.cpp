/*
 * Turns Python arguments into C++ values or raises a Python exception naming the argument. Each
 * reader tests the kind first, through wrongKind where the refusal is a TypeError, then converts
 * with the CPython API, then refuses values it cannot return. The readers share no state, but a
 * failed CPython call leaves Python's error indicator set, so it has to be rethrown or cleared
 * before other Python calls.
 */
#include "python/Arguments.h"

#include <cstring>

namespace python {

namespace py = pybind11;

namespace {

// numpy's bool is no whole number either, though older numpy gives it __index__.
bool isBool(py::handle value) {
    // The type is compared by name, so numpy need not be imported; its releases differ in which of
    // the two names they use.
    if (PyBool_Check(value.ptr())) return true;
    const char* type = Py_TYPE(value.ptr())->tp_name;
    return std::strcmp(type, "numpy.bool_") == 0 || std::strcmp(type, "numpy.bool") == 0;
}

[[noreturn]] void wrongKind(const char* name, const char* wanted, py::handle value) {
    throw py::type_error(std::string(name) + " wants " + wanted + ", not " + kindOf(value));
}

}  // namespace

std::string kindOf(py::handle value) {
    return py::str(py::type::handle_of(value).attr("__name__"));
}

long long wholeNumber(const char* name, py::handle value, long long low, long long high,
                      const std::string& range) {
    // Python's bool is a subclass of int and would pass PyIndex_Check, hence the separate test. A
    // float has no __index__, so 3.0 is refused, not truncated.
    if (isBool(value) || !PyIndex_Check(value.ptr())) wrongKind(name, "a whole number", value);
    const auto number = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
    if (!number) throw py::error_already_set();
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
    // -1 is a true value, a failure or an overflow. Only a failure sets a Python error; 2**70
    // gives n = -1 with overflow = 1 and no error, so without the overflow test below a range
    // holding -1 would accept it.
    if (n == -1 && PyErr_Occurred()) throw py::error_already_set();
    if (overflow != 0 || n < low || n > high) {
        const std::string wanted = range.empty() ? "a whole number from " + std::to_string(low) +
                                                       " to " + std::to_string(high)
                                                 : range;
        throw py::value_error(std::string(name) + " wants " + wanted + ", not " +
                              std::string(py::str(number)));
    }
    return n;
}

std::optional<long long> wholeNumberOrNone(const char* name, py::handle value, long long low,
                                           long long high) {
    if (value.is_none()) return std::nullopt;
    return wholeNumber(name, value, low, high);
}

std::optional<double> realNumberOrNone(const char* name, py::handle value,
                                       const std::string& range) {
    if (value.is_none()) return std::nullopt;
    // A str has no nb_float slot, so "1.5" is refused, not parsed.
    const PyNumberMethods* number = Py_TYPE(value.ptr())->tp_as_number;
    const bool real = PyFloat_Check(value.ptr()) || PyIndex_Check(value.ptr()) ||
                      (number != nullptr && number->nb_float != nullptr);
    if (isBool(value) || !real) wrongKind(name, "a number", value);
    const double x = PyFloat_AsDouble(value.ptr());
    if (x == -1.0 && PyErr_Occurred()) {
        if (!PyErr_ExceptionMatches(PyExc_OverflowError)) throw py::error_already_set();
        // An int such as 10**400 ends here; the pending OverflowError must go before str(value)
        // runs.
        PyErr_Clear();
        throw py::value_error(std::string(name) + " wants " + range + ", not " +
                              std::string(py::str(value)));
    }
    // No bound is checked here, `range` only words the refusal: nan and infinity are returned too.
    return x;
}

bool flag(const char* name, py::handle value) {
    if (!isBool(value)) wrongKind(name, "True or False", value);
    return PyObject_IsTrue(value.ptr()) == 1;
}

std::string word(const char* name, py::handle value) {
    if (!PyUnicode_Check(value.ptr())) wrongKind(name, "a str", value);
    // Lone surrogates pass as bytes no word has, so the word is refused by its reader.
    const auto bytes = py::reinterpret_steal<py::object>(
        PyUnicode_AsEncodedString(value.ptr(), "utf-8", "surrogatepass"));
    if (!bytes) throw py::error_already_set();
    std::string text = bytes.cast<std::string>();
    // The std::string keeps its full length, so a NUL anywhere in it is found.
    if (text.find('\0') != std::string::npos) {
        throw py::value_error(std::string(name) +
                              " holds a NUL character: " + std::string(py::repr(value)));
    }
    return text;
}

std::string fileName(py::handle path) {
    const py::module_ os = py::module_::import("os");
    // fspath refuses what is no file name with Python's own TypeError.
    const py::object name = os.attr("fspath")(path);
    std::string bytes = os.attr("fsencode")(name).cast<std::string>();
    if (bytes.find('\0') != std::string::npos) {
        throw py::value_error("path holds a NUL byte, which no file name may hold: " +
                              std::string(py::repr(path)));
    }
    return bytes;
}

}  // namespace python

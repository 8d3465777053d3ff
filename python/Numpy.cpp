/*
 * Checks that numpy can be imported and turns a failed import into an ImportError naming the
 * feature and the interpreter; other exceptions pass through unchanged.
 */
#include "python/Numpy.h"

#include <pybind11/pybind11.h>

#include <atomic>
#include <string>

namespace python {

namespace py = pybind11;

void requireNumpy(const char* what) {
    static std::atomic<bool> ready{false};
    if (ready) return;
    try {
        py::module_::import("numpy");
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_ImportError)) throw;
        const std::string python = py::str(py::module_::import("sys").attr("executable"));
        PyErr_SetString(PyExc_ImportError, (std::string(what) + " needs numpy, which " + python +
                                            " cannot import: install numpy for that interpreter")
                                               .c_str());
        throw py::error_already_set();
    }
    // Set only after a successful import, so a failure is tried again at the next call.
    ready = true;
}

}  // namespace python

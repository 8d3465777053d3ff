// The module trisolo._core: the engine's positions, the learners' tables, the training loop,
// the exact judge and the players, bound from the floors below; trisolo/__init__.py gives them
// their Python shape.

#include <pybind11/pybind11.h>

#include "python/Bindings.h"
#include "python/Exit.h"
#include "python/Policies.h"
#include "python/Position.h"
#include "python/Table.h"

namespace py = pybind11;

PYBIND11_MODULE(_core, m) {
    // Each function's docstring opens with its signature as inspect reads it.
    py::options options;
    options.disable_function_signatures();
    m.doc() = "The C++ core of trisolo; use the package trisolo.";
    m.attr("__version__") = TRISOLO_VERSION;
    python::bindPosition(m);
    python::bindTable(m);
    python::bindPolicies(m);
    python::bindJudge(m);
    python::bindTrain(m);
    python::bindEnvs(m);
    python::bindExit(m);
}

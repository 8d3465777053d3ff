#pragma once
// The parts of the module `trisolo._core`, each binding one concern onto it; the position's,
// the table's and the policies' have headers of their own, since the others use their types.

#include <pybind11/pybind11.h>

namespace python {

void bindJudge(pybind11::module_& m);
void bindTrain(pybind11::module_& m);
void bindEnvs(pybind11::module_& m);

}  // namespace python

#pragma once
// The module's view of a learning::Table: which record a position reads. The table holds the
// values of sign 1, X, in the positions where X is to move, whether X opened or not; a player
// to move as O reads the record of the board with the signs swapped, the position it would be
// as X, so that a table's agent plays either side.

#include <pybind11/pybind11.h>

#include "learning/Table.h"
#include "python/Position.h"

namespace python {

// The board id of the record `position` reads.
unsigned int recordId(const Position& position);

void bindTable(pybind11::module_& m);

}  // namespace python

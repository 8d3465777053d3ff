#pragma once
// A table filled from records the tool has already read, so that a file is read once and with
// the tool's messages, not the program's.

#include "learning/Table.h"
#include "tools/common/TableFile.h"

namespace sharedtable {

// Adds every record of `records` to `table`, keeping a record the table already has, as the
// program's loader does. Returns how many records `table` holds afterwards.
std::size_t fill(learning::Table& table, const tablefile::Records& records);

}  // namespace sharedtable

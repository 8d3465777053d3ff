#pragma once
// Reading a data file for the companion tool: every record the program's reader accepts, and
// where and why it stopped; and a table filled from what was read, so that a command reads its
// file once and with the tool's messages, not the program's.

#include <ostream>
#include <string>
#include <vector>

#include "learning/Table.h"
#include "storage/DataFile.h"

namespace tablefile {

struct Contents {
    std::vector<datafile::Record> records;
    datafile::DecodeResult result;
    bool clean() const { return result.clean(); }
};

// Reads `path`. False, with a line on `err`, when it cannot be opened. A damaged file gives
// the records before its first problem, and a warning on `err` when `warn` is set.
bool read(const std::string& path, Contents& table, std::ostream& err, bool warn = true);

// Adds every record of `records` to `table`, keeping a record the table already has, as the
// program's loader does. Returns how many records `table` holds afterwards.
std::size_t fill(learning::Table& table, const Contents& records);

}  // namespace tablefile

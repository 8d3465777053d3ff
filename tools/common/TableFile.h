#pragma once
// Reading a data file for the companion tool: every record the program's reader accepts, and
// where and why it stopped.

#include <ostream>
#include <string>
#include <vector>

#include "storage/DataFile.h"

namespace tablefile {

struct Records {
    std::vector<datafile::Record> records;
    datafile::DecodeResult result;
    bool clean() const { return result.clean(); }
};

// Reads `path`. False, with a line on `err`, when it cannot be opened. A damaged file gives
// the records before its first problem, and a warning on `err` when `warn` is set.
bool read(const std::string& path, Records& table, std::ostream& err, bool warn = true);

}  // namespace tablefile

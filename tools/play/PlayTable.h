#pragma once
// The data file of a play session: its lock, the table read from it, and the save after each
// game, all told in the tool's words.

#include <ostream>
#include <string>

#include "learning/Table.h"
#include "storage/DataFileLock.h"
#include "tools/common/DataFiles.h"
#include "tools/play/PlayRequest.h"

namespace play {

// Claims the data file through `lock` for as long as it lives, so that no other run learns into
// it meanwhile. False, said on `err`, when another run holds it or its lock file is no regular
// file; a file that cannot be locked at all (a device, a read-only folder) is used without.
bool lockDataFile(const std::string& file, storage::DataFileLock& lock, std::ostream& err);

// Fills `table` from the request's file when its opponent reads one; a missing file is an
// empty table. False, said in one line on `err`, when the file cannot be read, or is damaged
// while learning would replace it. It prints nothing else, so that a session announces itself
// only once its file is known to serve it.
bool loadTable(const PlayRequest& request, learning::Table& table, datafiles::Loaded& loaded,
               std::ostream& err);

// Says what the session plays from, as `loaded` found it, and whether the exact check
// (analysis/Exact.h) certifies it unbeatable; the check only reads the table.
void tellTable(const PlayRequest& request, const datafiles::Loaded& loaded,
               const learning::Table& table, std::ostream& out);

// Saves `table` with the program's own save, and says whether it worked.
bool saveTable(const std::string& file, const learning::Table& table, std::ostream& out,
               std::ostream& err);

}  // namespace play

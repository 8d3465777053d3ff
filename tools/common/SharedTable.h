#pragma once
// The agents' shared table filled from records the tool has already read, so that a file is
// read once and with the tool's messages, not the program's.

#include "tools/common/TableFile.h"

namespace sharedtable {

// Adds every record of `table` to AiPlayer::states, keeping a record the table already has, as
// the program's loader does. Returns how many records AiPlayer::states holds afterwards.
std::size_t fill(const tablefile::Records& table);

}  // namespace sharedtable

/*
 * Adds decoded records to the process-wide state table under its mutex; an id already there keeps
 * its state, and the whole table's size is returned.
 */
#include "tools/SharedTable.h"

#include <boost/thread/locks.hpp>

#include "learning/AiPlayer.h"

namespace sharedtable {

std::size_t fill(const tablefile::Table& table) {
    boost::unique_lock<boost::recursive_mutex> guard(AiPlayer::threadMutex);
    for (const datafile::Record& r : table.records) {
        if (AiPlayer::states.count(r.id)) continue;
        AiPlayer::states.emplace(r.id, new AiState(r.id, r.actions, r.qValues, r.winner));
    }
    return AiPlayer::states.size();
}

}  // namespace sharedtable

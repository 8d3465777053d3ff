/*
 * Loads a data file into memory through the storage layer, then copies its records into a learning
 * table on request.
 */
#include "tools/common/TableFile.h"

#include "service/Words.h"
#include "storage/DataFileStore.h"
#include "tools/common/DataFiles.h"

namespace tablefile {

bool read(const std::string& path, Contents& table, std::ostream& err, bool warn) {
    // Records are appended as they are decoded; earlier contents of table.records stay.
    const storage::Outcome outcome =
        storage::load(path, [&](datafile::Record& r) { table.records.push_back(std::move(r)); });
    // Damage still counts as a successful read, so callers must check clean() to notice it when
    // warn is off.
    const bool damaged = outcome.kind == storage::Kind::Damaged;
    if (!outcome.ok() && !damaged) {
        datafiles::say(err, datafiles::speaker(), words::line(outcome));
        return false;
    }
    table.result = outcome.decoded;
    if (warn && damaged) datafiles::say(err, datafiles::speaker(), words::line(outcome));
    return true;
}

std::size_t fill(learning::Table& table, const Contents& records) {
    for (const datafile::Record& r : records.records) {
        table.insertIfAbsent(r.id, r.actions, r.qValues, r.winner);
    }
    // Counts records held before the call too, not just those added.
    return table.size();
}

}  // namespace tablefile

/*
 * Collects the records the store hands over one by one and sorts its outcome: damage still counts
 * as read, other failures do not.
 */
#include "tools/common/TableFile.h"

#include "storage/DataFileStore.h"
#include "tools/common/DataFiles.h"
#include "tools/common/FileWords.h"

namespace tablefile {

bool read(const std::string& path, Records& table, std::ostream& err, bool warn) {
    // Appends, so records already in `table` stay; a false return leaves `result` as it was.
    const datastore::Outcome outcome =
        datastore::load(path, [&](datafile::Record& r) { table.records.push_back(std::move(r)); });
    const bool damaged = outcome.kind == datastore::Kind::Damaged;
    if (!outcome.ok() && !damaged) {
        toolfiles::say(err, toolfiles::speaker(), toolwords::line(outcome));
        return false;
    }
    table.result = outcome.decoded;
    if (warn && damaged) toolfiles::say(err, toolfiles::speaker(), toolwords::line(outcome));
    return true;
}

}  // namespace tablefile

/*
 * Offers the records to the table in their order, so the first of two with one id stays.
 */
#include "tools/common/SharedTable.h"

namespace sharedtable {

std::size_t fill(learning::Table& table, const tablefile::Records& records) {
    for (const datafile::Record& r : records.records) {
        table.insertIfAbsent(r.id, r.actions, r.qValues, r.winner);
    }
    return table.size();
}

}  // namespace sharedtable

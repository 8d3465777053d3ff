#include "tools/common/SharedTable.h"

#include "learning/Table.h"

namespace sharedtable {

std::size_t fill(const tablefile::Records& records) {
    for (const datafile::Record& r : records.records) {
        table::insertIfAbsent(r.id, r.actions, r.qValues, r.winner);
    }
    return table::size();
}

}  // namespace sharedtable

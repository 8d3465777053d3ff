/*
 * Connects a table to the file store by callbacks: add takes each record read, encode supplies the
 * bytes saved.
 */
#include "learning/TableStore.h"

namespace learning {

storage::Outcome load(const std::string& name, Table& table) {
    return storage::load(name, [&table](datafile::Record& record) { table.add(record); });
}

storage::Saved save(const std::string& name, const Table& table) {
    return storage::save(name, [&table] { return table.encode(); });
}

}  // namespace learning

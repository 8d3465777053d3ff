#pragma once
// A table's load from and save to its data file, through the one store of the data file
// (storage/DataFileStore.h), which knows tables only as records in and bytes out: what every
// front end calls, each saying the outcome in its own words.

#include <string>

#include "learning/Table.h"
#include "storage/DataFileStore.h"
#include "storage/Outcome.h"

namespace learning {

// Adds the file's records to `table`, keeping a record the table already has.
storage::Outcome load(const std::string& name, Table& table);
// Replaces the file with the whole of `table`.
storage::Saved save(const std::string& name, const Table& table);

}  // namespace learning

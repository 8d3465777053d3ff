#include "tools/common/TableFile.h"

#include "base/Numbers.h"
#include "base/Text.h"
#include "board/Common.h"
#include "storage/DataFileStore.h"
#include "tools/common/DataFiles.h"

namespace tablefile {

bool read(const std::string& path, Records& table, std::ostream& err, bool warn) {
    const datastore::LoadOutcome outcome =
        datastore::load(path, [&](datafile::Record& r) { table.records.push_back(std::move(r)); });
    const std::string problem = toolfiles::loadProblem(path, outcome);
    if (!problem.empty()) {
        toolfiles::say(err, toolfiles::speaker(), problem);
        return false;
    }
    table.result = outcome.decoded;
    if (warn && !table.clean()) {
        toolfiles::say(err, toolfiles::speaker(),
                       "warning: " + text::escapeName(path) + " is " + toolfiles::damage(outcome) +
                           "; using the " + std::to_string(table.records.size()) +
                           " records before it");
    }
    return true;
}

}  // namespace tablefile

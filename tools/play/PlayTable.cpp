#include "tools/play/PlayTable.h"

#include <sstream>

#include "analysis/Exact.h"
#include "analysis/FrozenPolicy.h"
#include "base/Text.h"
#include "tools/common/DataFiles.h"

namespace play {

namespace {

// Whether the exact check certifies the table unbeatable, in a person's words: the seat the
// person may beat it from is the one to try.
void tellVerdict(const std::string& opponent, const learning::Table& table, std::ostream& out) {
    analysis::FrozenPolicy policy(table);
    const exact::Verdict verdict = exact::judgeBothSeats(policy);
    // The check judges the Q-learning agent's choice, which takes an immediate win first.
    out << "Certified unbeatable" << (opponent == "sarsa" ? " as the Q-learning agent" : "");
    if (verdict.unbeatable()) {
        out << ": yes, from both seats.\n";
    } else {
        out << ": no, beatable "
            << (verdict.first < 0 && verdict.second < 0 ? "whoever opens"
                : verdict.first < 0                     ? "when it opens"
                                                        : "when you open")
            << ".\n";
    }
}

}  // namespace

bool lockDataFile(const std::string& file, storage::DataFileLock& lock, std::ostream& err) {
    return datafiles::claim("play", file, lock, err);
}

bool loadTable(const PlayRequest& request, learning::Table& table, datafiles::Loaded& loaded,
               std::ostream& err) {
    if (!readsTable(request.opponent)) return true;
    std::ostringstream said;
    loaded = datafiles::load("play", request.file, table, said);
    if (loaded.ok && loaded.exists && !loaded.clean && request.learning.on) {
        // The refusal alone: the warning that the records before the damage are used would
        // promise a session that does not start.
        datafiles::say(err, "play",
                       text::escapeName(request.file) +
                           " is damaged, and learning would replace it; see trisolo-tools check");
        return false;
    }
    err << said.str();
    return loaded.ok;
}

void tellTable(const PlayRequest& request, const datafiles::Loaded& loaded,
               const learning::Table& table, std::ostream& out) {
    if (!readsTable(request.opponent)) return;
    const std::string name = text::escapeName(request.file);
    if (loaded.exists) {
        out << "Table " << name << ": " << loaded.records << " records.\n";
    } else {
        out << "No file " << name << " yet: the agent starts from an empty table.\n";
    }
    tellVerdict(request.opponent, table, out);
}

bool saveTable(const std::string& file, const learning::Table& table, std::ostream& out,
               std::ostream& err) {
    out << std::flush;
    if (!datafiles::save("play", file, table, err)) return false;
    out << "Saved what the agent learned to " << text::escapeName(file) << ".\n";
    return true;
}

}  // namespace play

#include "tools/play/PlayTable.h"

#include "base/Text.h"
#include "tools/common/DataFiles.h"

namespace play {

bool lockDataFile(const std::string& file, DataFileLock& lock, std::ostream& err) {
    return toolfiles::claim("play", file, lock, err);
}

bool loadTable(const PlayRequest& request, std::ostream& out, std::ostream& err) {
    if (!readsTable(request.opponent)) return true;
    const toolfiles::Loaded loaded = toolfiles::load("play", request.file, err);
    if (!loaded.ok) return false;
    const std::string name = text::escapeName(request.file);
    if (!loaded.exists) {
        out << "No file " << name << " yet: the agent starts from an empty table.\n";
        return true;
    }
    if (!loaded.clean && request.learning.on) {
        toolfiles::say(
            err, "play",
            name + " is damaged, and learning would replace it; see trisolo-tools check");
        return false;
    }
    out << "Table " << name << ": " << loaded.records << " records.\n";
    return true;
}

bool saveTable(const std::string& file, std::ostream& out, std::ostream& err) {
    out << std::flush;
    if (!toolfiles::save("play", file, err)) return false;
    out << "Saved what the agent learned to " << text::escapeName(file) << ".\n";
    return true;
}

}  // namespace play

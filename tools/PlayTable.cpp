/*
 * Handles the data file around a session of play: locking it against another run, loading its
 * records into the shared table before the games, and saving what was learned afterwards. Each
 * step returns false once it has explained the failure on `err`, and true when play may go on.
 */
#include "tools/PlayTable.h"

#include <sys/stat.h>

#include "board/Console.h"
#include "learning/AiPlayer.h"
#include "tools/SharedTable.h"
#include "tools/TableFile.h"

namespace play {

namespace {

bool fileExists(const std::string& file) {
    struct stat st;
    // lstat does not follow links, so a dangling symbolic link counts as present and goes to the
    // reader instead of passing for an empty start.
    return ::lstat(file.c_str(), &st) == 0;
}

}  // namespace

bool lockDataFile(const std::string& file, DataFileLock& lock, std::ostream& err) {
    switch (lock.acquire(file)) {
        case DataFileLock::Status::Busy:
            err << "play: another run is using " << file << " (" << lock.lockPath()
                << " is held); nothing is played\n";
            return false;
        case DataFileLock::Status::NotAFile:
            err << "play: " << lock.lockPath() << " is not a regular file, so " << file
                << " cannot be locked; nothing is played\n";
            return false;
        default:
            return true;
    }
}

bool loadTable(const PlayRequest& request, std::ostream& out, std::ostream& err) {
    if (!readsTable(request.opponent)) return true;
    if (!fileExists(request.file)) {
        out << "No file " << request.file << " yet: the agent starts from an empty table.\n";
        return true;
    }
    tablefile::Table table;
    if (!tablefile::read(request.file, table, err)) return false;
    // With learning off a damaged table is still played from.
    if (!table.clean() && request.learning.on) {
        err << "play: " << request.file << " is damaged, and learning would replace it; "
            << "see trisolo-tools check\n";
        return false;
    }
    out << "Table " << request.file << ": " << sharedtable::fill(table) << " records.\n";
    return true;
}

bool saveTable(const std::string& file, std::ostream& out, std::ostream& err) {
    {
        console::Redirect silent(nullptr, nullptr);
        AiPlayer::saveData(file);
    }
    if (!AiPlayer::saveFailed()) {
        out << "Saved what the agent learned to " << file << ".\n";
        return true;
    }
    // Lets earlier output appear before the error when both streams share a terminal.
    out << std::flush;
    err << "play: could not save what the agent learned to " << file << "\n";
    return false;
}

}  // namespace play

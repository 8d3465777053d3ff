/*
 * Turns the outcomes of the storage and learning calls into a yes or no for the commands, and into
 * lines on `err`. An outcome passes through told, which prints nothing when it is ok and otherwise
 * has it worded and handed to say; canSave and keepBeside call say themselves, to add their own
 * words. The functions that print take the command's name as an argument; the name kept by speakAs
 * is state apart, read back only through speaker.
 */
#include "tools/common/DataFiles.h"

#include <cerrno>

#include "learning/TableStore.h"
#include "service/Words.h"

namespace datafiles {

namespace {

std::string gSpeaker;

// Says `outcome` unless it went well; whether it did.
bool told(std::ostream& err, const std::string& command, const storage::Outcome& outcome) {
    if (!outcome.ok()) say(err, command, words::line(outcome));
    return outcome.ok();
}

// The copies are told first and their results dropped: a line about a copy does not make the save
// a failure, only `outcome` does.
bool told(std::ostream& err, const std::string& command, const storage::Saved& saved) {
    told(err, command, saved.damagedCopy);
    told(err, command, saved.changedCopy);
    return told(err, command, saved.outcome);
}

}  // namespace

void speakAs(const std::string& command) { gSpeaker = command; }

// Returns a reference, so the out-of-memory handler in main can read the name without allocating.
const std::string& speaker() { return gSpeaker; }

void say(std::ostream& err, const std::string& command, const std::string& message) {
    err << "trisolo-tools" << (command.empty() ? "" : " ") << command << ": " << message << "\n"
        << std::flush;
}

bool claim(const std::string& command, const std::string& file, storage::DataFileLock& lock,
           std::ostream& err) {
    return told(err, command, storage::claim(file, lock));
}

bool canSave(const std::string& command, const std::string& file, std::ostream& err,
             const std::string& remedy) {
    const storage::Outcome check = storage::checkSave(file);
    if (check.ok()) return true;
    // Only a file that can still be read may be played without saving.
    const bool readable =
        check.kind == storage::Kind::Unwritable || check.kind == storage::Kind::FolderClosed;
    say(err, command, words::line(check) + (readable ? remedy : ""));
    return false;
}

Loaded load(const std::string& command, const std::string& file, learning::Table& table,
            std::ostream& err) {
    Loaded loaded;
    const storage::Outcome read = learning::load(file, table);
    // Counted before the outcome is looked at, so it is set on failure too and includes records
    // the table held before the call.
    loaded.records = table.size();
    if (read.kind == storage::Kind::NoFile) {
        loaded.ok = true;  // a first run: the table starts empty
        return loaded;
    }
    // Damage is let through: it ends with ok and exists true, clean false, and its warning told
    // below.
    if (!read.ok() && read.kind != storage::Kind::Damaged) {
        told(err, command, read);
        return loaded;
    }
    loaded.ok = loaded.exists = true;
    loaded.clean = read.ok();
    told(err, command, read);
    return loaded;
}

bool save(const std::string& command, const std::string& file, const learning::Table& table,
          std::ostream& err) {
    return told(err, command, learning::save(file, table));
}

bool saveBytes(const std::string& command, const std::string& file, const std::string& bytes,
               std::ostream& err) {
    return told(err, command, storage::save(file, bytes));
}

bool keepBeside(const std::string& command, const std::string& file, const std::string& suffix,
                const std::string& bytes, const std::string& what, std::string& kept,
                std::ostream& err) {
    const storage::Outcome outcome = storage::keepBeside(file, suffix, bytes);
    // Set before the check, so a failure also overwrites what the caller had in `kept`.
    kept = outcome.copy;
    if (outcome.ok()) return true;
    say(err, command, words::keepLine(outcome, what));
    return false;
}

}  // namespace datafiles

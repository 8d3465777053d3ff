/*
 * Runs a command's data-file steps through datastore and turns their outcomes into lines on the
 * error stream and a result the caller can branch on. Outcomes pass through told(), which stays
 * silent on success, or go straight to say() where the wording needs a remedy or a name for the
 * copy. These steps take the command as an argument; the remembered speaker is only stored and
 * handed back here.
 */
#include "tools/common/DataFiles.h"

#include <cerrno>

#include "tools/common/FileWords.h"

namespace toolfiles {

namespace {

std::string gSpeaker;

// Says `outcome` unless it went well; whether it did.
bool told(std::ostream& err, const std::string& command, const datastore::Outcome& outcome) {
    if (!outcome.ok()) say(err, command, toolwords::line(outcome));
    return outcome.ok();
}

bool told(std::ostream& err, const std::string& command, const datastore::Saved& saved) {
    // A kept copy is told even when the save succeeds, so both results are dropped; only the
    // save's own outcome decides the return.
    told(err, command, saved.damagedCopy);
    told(err, command, saved.changedCopy);
    return told(err, command, saved.outcome);
}

}  // namespace

void speakAs(const std::string& command) { gSpeaker = command; }

const std::string& speaker() { return gSpeaker; }

void say(std::ostream& err, const std::string& command, const std::string& message) {
    err << "trisolo-tools" << (command.empty() ? "" : " ") << command << ": " << message << "\n"
        << std::flush;
}

bool claim(const std::string& command, const std::string& file, DataFileLock& lock,
           std::ostream& err) {
    return told(err, command, datastore::claim(file, lock));
}

bool canSave(const std::string& command, const std::string& file, std::ostream& err,
             const std::string& remedy) {
    const datastore::Outcome check = datastore::checkSave(file);
    if (check.ok()) return true;
    // Only a file that can still be read may be played without saving.
    const bool readable =
        check.kind == datastore::Kind::Unwritable || check.kind == datastore::Kind::FolderClosed;
    say(err, command, toolwords::line(check) + (readable ? remedy : ""));
    return false;
}

Loaded load(const std::string& command, const std::string& file, learning::Table& table,
            std::ostream& err) {
    Loaded loaded;
    const datastore::Outcome read = datastore::load(file, table);
    // Counted before the outcome is looked at, so that every return reports the table's size,
    // including records it held beforehand.
    loaded.records = table.size();
    if (read.kind == datastore::Kind::NoFile) {
        loaded.ok = true;  // a first run: the table starts empty
        return loaded;
    }
    if (!read.ok() && read.kind != datastore::Kind::Damaged) {
        told(err, command, read);
        return loaded;
    }
    // Damage still counts as loaded: ok and exists are true and clean is false, so a caller that
    // cares must test clean.
    loaded.ok = loaded.exists = true;
    loaded.clean = read.ok();
    told(err, command, read);
    return loaded;
}

bool save(const std::string& command, const std::string& file, const learning::Table& table,
          std::ostream& err) {
    return told(err, command, datastore::save(file, table));
}

bool saveBytes(const std::string& command, const std::string& file, const std::string& bytes,
               std::ostream& err) {
    return told(err, command, datastore::save(file, bytes));
}

bool keepBeside(const std::string& command, const std::string& file, const std::string& suffix,
                const std::string& bytes, const std::string& what, std::string& kept,
                std::ostream& err) {
    const datastore::Outcome outcome = datastore::keepBeside(file, suffix, bytes);
    // Set on failure too, so the return value, not a filled name, tells whether the copy was kept.
    kept = outcome.copy;
    if (outcome.ok()) return true;
    say(err, command, toolwords::keepLine(outcome, what));
    return false;
}

}  // namespace toolfiles

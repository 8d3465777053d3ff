/*
 * Carries out each step on the data file through the storage functions, then tells its outcome on
 * the stream chosen for that step. The storage side decides what happened and programwords how it
 * reads. Only the result of the last save is remembered between calls.
 */
#include "driver/ProgramFile.h"

#include <iostream>

#include "base/Console.h"
#include "base/Stop.h"
#include "driver/ProgramWords.h"
#include "learning/AiPlayer.h"
#include "learning/TableStore.h"
#include "storage/DataFileStore.h"

namespace programfile {

namespace {

// Assigned afresh by each save(), so a later success clears an earlier failure; false before the
// first save.
bool gSaveFailed = false;

// Silent on success, so callers pass on each outcome without testing it.
void say(std::ostream& stream, const storage::Outcome& outcome) {
    if (!outcome.ok()) writeLine(stream, programwords::line(outcome));
}

}  // namespace

bool claim(const std::string& fileName, storage::DataFileLock& lock) {
    const storage::Outcome claimed = storage::claim(fileName, lock);
    say(std::cerr, claimed);
    return claimed.ok();
}

bool canSave(const std::string& fileName) {
    const storage::Outcome check = storage::checkSave(fileName);
    say(std::cerr, check);
    return check.ok();
}

void load(learning::Table& table, const std::string& fileName) {
    say(std::cout, learning::load(fileName, table));
}

void save(const learning::Table& table, const std::string& fileName) {
    writeLine(std::cout, AiPlayer::saveLine(fileName));
    const storage::Saved saved = learning::save(fileName, table);
    // Running out of memory arrives here as an outcome and not as an exception, so the stop has to
    // be requested by hand.
    if (saved.outcome.kind == storage::Kind::OutOfMemory) stop::outOfMemory();
    say(std::cerr, saved.changedCopy);
    say(std::cout, saved.damagedCopy);
    gSaveFailed = !saved.ok();
    // A save that does not complete is the run's failure, so it is said where errors go too.
    say(std::cout, saved.outcome);
    say(std::cerr, saved.outcome);
}

bool saveFailed() { return gSaveFailed; }

}  // namespace programfile

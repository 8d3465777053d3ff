#pragma once
// The data file of a serve run, once it is claimed and read: whether anything was learned
// since it was last saved, and the save itself, one at a time, since learning games and a
// training run may end together on different threads.
//
// A table certified unbeatable is not given up to a save: when the table as last loaded or
// saved was certified and the one about to be saved is not (learning games have taught it a
// losing move), the certified version is first kept beside FILE as FILE.certified, replacing an
// older one, and only then is FILE replaced. If it cannot be kept, FILE is not replaced either.
//
// A run from an empty table first keeps the table as it was beside FILE as FILE.before (the
// table before that run), until the person keeps the new table, which removes the copy, or
// goes back to it, which restores it into the table and saves. A copy that an earlier serve
// left is found at the start and offered the same way; a second run from empty keeps the copy
// that is there, the table as it was before the first.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>

#include "learning/Table.h"

namespace serve {

class Keeper {
public:
    // Keeps `table`, which must outlive it, in `file`.
    Keeper(const learning::Table& table, std::string file, bool readOnly, std::ostream& err)
        : table(table), file(std::move(file)), readOnly(readOnly), err(err) {}

    const std::string& fileName() const { return file; }
    bool isReadOnly() const { return readOnly; }

    // Judges the table just loaded, so that a save that would make it beatable keeps it, and
    // looks for a certified copy an earlier run kept.
    void loaded();

    // Some update may have changed the table since the last save.
    void learned() { ++changes; }
    bool unsaved() const { return changes.load() != savedAt.load(); }

    // Saves the table with the program's own save; a failure is one line on `err`.
    // A read-only run never writes and answers false.
    bool save();
    // Saves when something was learned since the last save; true when nothing needed it.
    bool saveIfLearned();
    // Whether any save of this run has written the file.
    bool everSaved() const { return wrote.load(); }
    // The certified copy beside FILE, kept by this run or an earlier one, or empty.
    std::string certifiedCopy();

    // Before the table is emptied for a run: keeps it as it is now as FILE.before, unless a
    // copy is kept there already. False, said on `err` and in `why`, when it cannot be kept.
    bool keepBefore(std::string& why);
    // The table was emptied: the copy beside FILE holds what was certified, and every record
    // of the table is a change.
    void emptied();
    // The copy of the table as it was before a run from empty, or empty when there is none.
    std::string beforeCopy();
    // The name such a copy has.
    std::string beforeName() const;
    // Reads the copy into `into`, an empty table; false, with the reason in `why`, when it is
    // gone or cannot be read whole.
    bool readBefore(learning::Table& into, std::string& why);
    // The table holds the copy again: judged as a loaded one, saved, and the copy removed.
    // False when the save failed (the copy stays).
    bool restored();
    // The person keeps the table as it is: saves what is unsaved, then removes the copy. False,
    // with the reason in `why`, when either fails.
    bool dropBefore(std::string& why);

private:
    const learning::Table& table;
    const std::string file;
    const bool readOnly;
    std::ostream& err;
    std::mutex saving;      // over the saves and what they keep
    std::string certified;  // the table as last loaded or saved, encoded, when certified
    std::mutex keptMutex;   // over `kept`, which requests read while a save runs
    std::string kept;       // the name of the certified copy
    std::string before;     // the name of the copy from before a run from empty; keptMutex
    std::atomic<std::uint64_t> changes{0};
    std::atomic<std::uint64_t> savedAt{0};
    std::atomic<bool> wrote{false};

    // Judges the table and keeps its bytes as the certified version when it is; under `saving`.
    void judgeLoaded();
    // Removes the copy from before a run from empty; false, with the reason, when it cannot.
    bool removeBefore(std::string& why);
};

}  // namespace serve

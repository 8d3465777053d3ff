#pragma once
// The data file of a serve run, once it is claimed and read: whether anything was learned
// since it was last saved, and the save itself, one at a time, since learning games and a
// training run may end together on different threads.
//
// A table certified unbeatable is not given up to a save: when the table as last loaded or
// saved was certified and the one about to be saved is not (learning games have taught it a
// losing move), the certified version is first kept beside FILE as FILE.certified, replacing an
// older one, and only then is FILE replaced. If it cannot be kept, FILE is not replaced either.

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

private:
    const learning::Table& table;
    const std::string file;
    const bool readOnly;
    std::ostream& err;
    std::mutex saving;      // over the saves and what they keep
    std::string certified;  // the table as last loaded or saved, encoded, when certified
    std::mutex keptMutex;   // over `kept`, which requests read while a save runs
    std::string kept;       // the name of the certified copy
    std::atomic<std::uint64_t> changes{0};
    std::atomic<std::uint64_t> savedAt{0};
    std::atomic<bool> wrote{false};
};

}  // namespace serve

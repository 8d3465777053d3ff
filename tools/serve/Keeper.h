#pragma once
// The data file of a serve run, once it is claimed and read: whether anything was learned
// since it was last saved, and the save itself, one at a time, since learning games and a
// training run may end together on different threads.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>

namespace serve {

class Keeper {
public:
    Keeper(std::string file, bool readOnly, std::ostream& err)
        : file(std::move(file)), readOnly(readOnly), err(err) {}

    const std::string& fileName() const { return file; }
    bool isReadOnly() const { return readOnly; }

    // Some update may have changed the shared table.
    void learned() { ++changes; }
    // A count that grows with every change, for caches of what the table says.
    std::uint64_t version() const { return changes.load(); }
    bool unsaved() const { return changes.load() != savedAt.load(); }

    // Saves the shared table with the program's own save; a failure is one line on `err`.
    // A read-only run never writes and answers false.
    bool save();
    // Saves when something was learned since the last save; true when nothing needed it.
    bool saveIfLearned();
    // Whether a save has failed and no save has succeeded since.
    bool failing() const { return lastFailed.load(); }
    // Whether any save of this run has written the file.
    bool everSaved() const { return wrote.load(); }

private:
    const std::string file;
    const bool readOnly;
    std::ostream& err;
    std::mutex saving;
    std::atomic<std::uint64_t> changes{0};
    std::atomic<std::uint64_t> savedAt{0};
    std::atomic<bool> lastFailed{false};
    std::atomic<bool> wrote{false};
};

}  // namespace serve

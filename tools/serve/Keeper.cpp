/*
 * Saves the table to its file and keeps copies beside it: one of a certified table before a
 * beatable one replaces it, and one of the table as it was before training from empty. The saving
 * mutex covers certified, the bytes of the unbeatable table the file holds, or empty. The
 * keptMutex covers kept and before, the names of the copies. Where both are needed, saving is
 * taken first. The change counter is compared with savedAt, so a save covers the changes counted
 * before it began.
 */
#include "tools/serve/Keeper.h"

#include <cstring>
#include <new>
#include <sstream>

#include "analysis/Exact.h"
#include "analysis/FrozenPolicy.h"
#include "base/Stop.h"
#include "base/Text.h"
#include "storage/DataFileStore.h"
#include "tools/common/DataFiles.h"

namespace serve {

namespace {

// The table and whether it is certified, as one version: no move changes it in between. A
// judgement that runs out of memory counts as not certified, so that a certified file is kept
// before it is replaced; the bytes come from the memory kept for the save.
std::string encodeJudged(const learning::Table& table, bool& unbeatable) {
    // Held across both the judgement and the encoding, so the verdict belongs to exactly the bytes
    // returned.
    const learning::Table::Hold hold(table);
    try {
        analysis::FrozenPolicy policy(table);
        unbeatable = exact::judgeBothSeats(policy).unbeatable();
    } catch (const std::bad_alloc&) {
        stop::outOfMemory();
        unbeatable = false;
    }
    return table.encode();
}

}  // namespace

void Keeper::loaded() {
    const std::string copy = storage::keptBeside(file, ".certified");
    if (!copy.empty()) {
        std::lock_guard<std::mutex> hold(keptMutex);
        kept = copy;
    }
    // A read-only keeper still reports a certified copy, but has no use for the rest, since save
    // refuses at once.
    if (readOnly) return;
    {
        const std::string earlier = storage::keptBeside(file, ".before");
        std::lock_guard<std::mutex> hold(keptMutex);
        before = earlier;
    }
    // Taken after keptMutex is released: save locks keptMutex while it holds saving, and the
    // opposite nesting could deadlock.
    std::lock_guard<std::mutex> one(saving);
    judgeLoaded();
}

void Keeper::judgeLoaded() {
    // The caller holds saving, which guards certified.
    bool unbeatable = false;
    std::string bytes = encodeJudged(table, unbeatable);
    certified = unbeatable ? std::move(bytes) : std::string();
}

bool Keeper::save() {
    if (readOnly) return false;
    std::lock_guard<std::mutex> one(saving);
    // Read before the table is encoded: a change made meanwhile may or may not be in this
    // save, so it still counts as unsaved.
    const std::uint64_t at = changes.load();
    bool unbeatable = false;
    const std::string bytes = encodeJudged(table, unbeatable);
    // The file still holds a certified table and the new one is beatable, so the old bytes must be
    // kept before the file is overwritten. If that fails, the save stops with the file untouched.
    if (!unbeatable && !certified.empty()) {
        std::string name;
        if (!datafiles::keepBeside("serve", file, ".certified", certified, "the certified table",
                                   name, err)) {
            datafiles::say(err, "serve",
                           text::escapeName(file) +
                               " is left as it was, certified, and what was "
                               "learned since is not saved");
            return false;
        }
        {
            std::lock_guard<std::mutex> hold(keptMutex);
            kept = name;
        }
        // Emptied once the copy exists, so later saves of a beatable table do not keep it again.
        certified.clear();
        datafiles::say(err, "serve",
                       "the games made the certified " + text::escapeName(file) +
                           " beatable; the certified table is kept as " + text::escapeName(name));
    }
    if (!datafiles::saveBytes("serve", file, bytes, err)) return false;
    // Set after the write succeeds, because certified describes what is in the file and not what
    // is in memory.
    if (unbeatable) certified = bytes;
    wrote = true;
    std::uint64_t last = savedAt.load();
    // Raises savedAt to at and never lowers it. With at 7 and savedAt 5 it becomes 7; if it
    // already reads 9 the loop ends. A failed exchange reloads last, so the test is made afresh.
    while (last < at && !savedAt.compare_exchange_weak(last, at)) {
    }
    return true;
}

// True when nothing is unsaved, without touching the file; otherwise the result of the save.
bool Keeper::saveIfLearned() { return !unsaved() || save(); }

std::string Keeper::certifiedCopy() {
    std::lock_guard<std::mutex> hold(keptMutex);
    return kept;
}

bool Keeper::keepBefore(std::string& why) {
    {
        std::lock_guard<std::mutex> hold(keptMutex);
        // The recorded name must still be found on disk: if the copy was removed meanwhile, a new
        // one is made.
        if (!before.empty() && storage::keptBeside(file, ".before") == before) {
            return true;  // the table as it was before the first run from empty
        }
    }
    std::string bytes;
    {
        // The table is held just for the encoding, so moves are not blocked while the file is
        // written.
        const learning::Table::Hold hold(table);
        bytes = table.encode();
    }
    std::string name;
    // Catches the failure message so that it can go both to err and to the caller; for the caller,
    // the final newline and the program's tag are cut off.
    std::ostringstream said;
    if (!datafiles::keepBeside("serve", file, ".before", bytes, "the table as it was", name,
                               said)) {
        err << said.str() << std::flush;
        why = said.str();
        if (!why.empty() && why.back() == '\n') why.pop_back();
        const std::string tag = "trisolo-tools serve: ";
        if (why.rfind(tag, 0) == 0) why.erase(0, tag.size());
        return false;
    }
    {
        std::lock_guard<std::mutex> hold(keptMutex);
        before = name;
    }
    datafiles::say(
        err, "serve",
        "training from an empty table; the table as it was is kept as " + text::escapeName(name));
    return true;
}

void Keeper::emptied() {
    std::lock_guard<std::mutex> one(saving);
    // Without this, the next save would see a beatable table and keep the old one as if games had
    // spoilt it.
    certified.clear();
    learned();
}

std::string Keeper::beforeName() const { return storage::besideName(file, ".before"); }

std::string Keeper::beforeCopy() {
    std::lock_guard<std::mutex> hold(keptMutex);
    return before;
}

bool Keeper::readBefore(learning::Table& into, std::string& why) {
    const std::string name = beforeCopy();
    if (name.empty()) {
        why = "no table is kept from before a run from an empty table";
        return false;
    }
    const datafiles::Loaded read = datafiles::load("serve", name, into, err);
    // A damaged copy is refused like a missing one, so the caller must use into only when this
    // returns true.
    if (!read.ok || !read.exists || !read.clean) {
        why = text::escapeName(name) +
              (read.ok && !read.exists ? " is gone" : " cannot be read whole") +
              ": the table stays as it is";
        return false;
    }
    return true;
}

bool Keeper::restored() {
    {
        // The block releases saving before save is called, since save locks the same mutex and it
        // is not recursive.
        std::lock_guard<std::mutex> one(saving);
        // Judges the table now in memory, so certified no longer describes the one it replaced and
        // save does not keep that as a certified copy.
        judgeLoaded();
        learned();
    }
    // The copy is removed only once the file holds its table, so a failed save loses nothing.
    if (!save()) return false;
    // Read before removeBefore clears it, for the message below.
    const std::string name = beforeCopy();
    std::string why;
    if (!removeBefore(why)) {
        datafiles::say(err, "serve", why);
        // Still a success: the table is restored and saved, and only the copy was left behind.
        return true;
    }
    datafiles::say(err, "serve",
                   text::escapeName(file) + " holds the table kept as " + text::escapeName(name) +
                       " again, which is removed");
    return true;
}

bool Keeper::dropBefore(std::string& why) {
    // The trained table must be in the file before the copy of the earlier one goes.
    if (!saveIfLearned()) {
        why = "the table could not be saved, so the copy of the table as it was stays";
        return false;
    }
    const std::string name = beforeCopy();
    if (!removeBefore(why)) return false;
    datafiles::say(err, "serve",
                   text::escapeName(file) + " keeps the table trained from empty; " +
                       text::escapeName(name) + " is removed");
    return true;
}

bool Keeper::removeBefore(std::string& why) {
    // Locks keptMutex itself, so callers must not hold it. Keeping it through the removal lets no
    // other thread read the name of a file just deleted.
    std::lock_guard<std::mutex> hold(keptMutex);
    if (before.empty()) return true;
    // A nonzero result is an error number. The name is then kept, so the removal can be tried
    // again.
    if (const int error = storage::dropKept(before)) {
        why = "cannot remove " + text::escapeName(before) + ": " + std::strerror(error);
        return false;
    }
    before.clear();
    return true;
}

}  // namespace serve

#include "tools/serve/Keeper.h"

#include <new>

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
    if (readOnly) return;
    std::lock_guard<std::mutex> one(saving);
    bool unbeatable = false;
    std::string bytes = encodeJudged(table, unbeatable);
    if (unbeatable) certified = std::move(bytes);
}

bool Keeper::save() {
    if (readOnly) return false;
    std::lock_guard<std::mutex> one(saving);
    // Read before the table is encoded: a change made meanwhile may or may not be in this
    // save, so it still counts as unsaved.
    const std::uint64_t at = changes.load();
    bool unbeatable = false;
    const std::string bytes = encodeJudged(table, unbeatable);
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
        certified.clear();
        datafiles::say(err, "serve",
                       "the games made the certified " + text::escapeName(file) +
                           " beatable; the certified table is kept as " + text::escapeName(name));
    }
    if (!datafiles::saveBytes("serve", file, bytes, err)) return false;
    if (unbeatable) certified = bytes;
    wrote = true;
    std::uint64_t before = savedAt.load();
    while (before < at && !savedAt.compare_exchange_weak(before, at)) {
    }
    return true;
}

bool Keeper::saveIfLearned() { return !unsaved() || save(); }

std::string Keeper::certifiedCopy() {
    std::lock_guard<std::mutex> hold(keptMutex);
    return kept;
}

}  // namespace serve

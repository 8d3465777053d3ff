#include "tools/serve/Keeper.h"

#include "tools/common/DataFiles.h"

namespace serve {

bool Keeper::save() {
    if (readOnly) return false;
    std::lock_guard<std::mutex> one(saving);
    // Read before the table is encoded: a change made meanwhile may or may not be in this
    // save, so it still counts as unsaved.
    const std::uint64_t at = changes.load();
    const bool ok = toolfiles::save("serve", file, err);
    lastFailed = !ok;
    if (!ok) return false;
    wrote = true;
    std::uint64_t before = savedAt.load();
    while (before < at && !savedAt.compare_exchange_weak(before, at)) {
    }
    return true;
}

bool Keeper::saveIfLearned() { return !unsaved() || save(); }

}  // namespace serve

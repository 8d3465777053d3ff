/*
 * Keeps whole files as byte strings in one map and answers both the page's worker and the storage
 * operations from it. Saves, kept copies and removals change the map and the list of changed names
 * together, while put() fills the map alone. takeChanged() hands over that list, and a name in it
 * that get() no longer finds was removed. Both globals are used without a mutex, so calls must not
 * overlap between threads.
 */
#include "browser/FileStore.h"

#include <algorithm>
#include <map>
#include <new>

#include "storage/DataFile.h"
#include "storage/DataFileStore.h"

namespace browser::files {

namespace {

std::map<std::string, std::string> gFiles;
// The names written or removed since the worker last took them, in that order.
std::vector<std::string> gWritten;

// Drops an earlier mention before adding the new one, so a name is listed once, at its last
// change: A, B, A leaves B, A.
void changed(const std::string& name) {
    gWritten.erase(std::remove(gWritten.begin(), gWritten.end(), name), gWritten.end());
    gWritten.push_back(name);
}

void wrote(const std::string& name, std::string bytes) {
    gFiles[name] = std::move(bytes);
    changed(name);
}

}  // namespace

// The name is listed even when no such file was held.
void removed(const std::string& name) {
    gFiles.erase(name);
    changed(name);
}

void put(const std::string& name, std::string bytes) { gFiles[name] = std::move(bytes); }

bool get(const std::string& name, std::string& bytes) {
    const auto found = gFiles.find(name);
    if (found == gFiles.end()) return false;
    bytes = found->second;
    return true;
}

std::vector<std::string> takeChanged() {
    std::vector<std::string> names;
    // The swap leaves gWritten empty, so the same change is not handed out twice.
    names.swap(gWritten);
    return names;
}

void clear() {
    gFiles.clear();
    gWritten.clear();
}

}  // namespace browser::files

// The store's operations over those files, as storage/DataFileStore.h declares them.
namespace storage {

namespace {

// The kind keeps Outcome's own default; checkSave, claim and keepBeside return it untouched.
Outcome about(Doing doing, const std::string& name) {
    Outcome o;
    o.doing = doing;
    o.file = name;
    return o;
}

}  // namespace

Outcome load(const std::string& name, const std::function<void(datafile::Record&)>& accept) {
    Outcome loaded = about(Doing::Load, name);
    std::string bytes;
    if (!browser::files::get(name, bytes)) {
        loaded.kind = Kind::NoFile;
        loaded.error = ENOENT;
        return loaded;
    }
    // The decoder reads this call's own copy, so an accept that stores under the same name does
    // not disturb it.
    datafile::MemorySource source(bytes.data(), bytes.size());
    loaded.decoded = datafile::decodeRecords(source, accept);
    if (!loaded.decoded.clean()) loaded.kind = Kind::Damaged;
    return loaded;
}

Saved save(const std::string& name, const std::function<std::string()>& encode) {
    Saved saved;
    saved.outcome = about(Doing::Save, name);
    try {
        // encode() finishes before wrote() is entered, so running out of memory while encoding
        // leaves the old bytes in place.
        browser::files::wrote(name, encode());
    } catch (const std::bad_alloc&) {
        saved.outcome.kind = Kind::OutOfMemory;
    }
    return saved;
}

Saved save(const std::string& name, const std::string& bytes) {
    // The copy is made inside the other overload's try, so a failed copy is reported as
    // OutOfMemory too.
    return save(name, [&bytes] { return bytes; });
}

Outcome checkSave(const std::string& name) { return about(Doing::CheckSave, name); }

Outcome claim(const std::string& name, DataFileLock&) { return about(Doing::Claim, name); }

Outcome keepBeside(const std::string& name, const std::string& suffix, const std::string& bytes) {
    Outcome kept = about(Doing::Keep, name);
    kept.copy = name + suffix;
    browser::files::wrote(kept.copy, bytes);
    return kept;
}

std::string keptBeside(const std::string& name, const std::string& suffix) {
    std::string bytes;
    // Presence comes from get()'s result and not from the bytes, so an empty copy still gives its
    // name.
    return browser::files::get(name + suffix, bytes) ? name + suffix : "";
}

std::string besideName(const std::string& name, const std::string& suffix) { return name + suffix; }

int dropKept(const std::string& copy) {
    browser::files::removed(copy);
    return 0;
}

}  // namespace storage

#include "storage/DataFileStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "storage/DataFileLock.h"

namespace datastore {

namespace {

using filereplace::FileId;
using filereplace::Step;

// What this run knows of one name.
struct History {
    int loaded = -1;       // the file as the load read it, kept open for its .damaged copy
    bool known = false;    // a load or a save has looked at the name
    bool present = false;  // a regular file was there then
    FileId last;           // that file, as loaded or as last saved
    bool damaged = false;  // its table was not read whole: keep it before replacing it
};

std::mutex gLock;
std::map<std::string, History> gHistory;

}  // namespace

LoadOutcome load(const std::string& name, const std::function<void(datafile::Record&)>& accept) {
    LoadOutcome outcome;
    filereplace::Target target;
    const filereplace::Outcome resolved = filereplace::resolve(name, target);
    if (resolved.step == Step::UntrustedLink || resolved.step == Step::TooManyLinks ||
        resolved.step == Step::NotAFile) {
        outcome.refused = resolved;
        outcome.kind = datafile::kindOf(target.st.st_mode);
        return outcome;
    }
    int kept = -1;
    const datafile::ReadOutcome read =
        datafile::readFile(resolved.ok() ? target.path : name, accept, &kept);
    outcome.kind = read.kind;
    outcome.opened = read.opened;
    outcome.error = read.error;
    outcome.decoded = read.decoded;

    std::lock_guard<std::mutex> hold(gLock);
    History& h = gHistory[name];
    h.known = true;
    if (read.kind != datafile::FileKind::Readable) return outcome;
    struct stat st;
    if (!read.opened) {
        // A file that is there but cannot be read still holds a table: keep it at the save.
        h.present =
            read.error != ENOENT && ::stat(target.path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
        if (h.present) {
            h.last = FileId::of(st);
            h.damaged = true;
        }
        return outcome;
    }
    if (::fstat(kept, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(kept);  // a device: nothing to compare or keep
        h.present = false;
        return outcome;
    }
    if (h.loaded >= 0) ::close(h.loaded);
    h.loaded = kept;
    h.present = true;
    h.last = FileId::of(st);
    if (!read.decoded.clean()) h.damaged = true;
    return outcome;
}

SaveOutcome save(const std::string& name, const std::string& bytes) {
    SaveOutcome saved;
    saved.outcome = filereplace::resolve(name, saved.target);
    if (!saved.outcome.ok()) return saved;
    const filereplace::Target& target = saved.target;
    if (target.isDevice()) {
        saved.outcome = filereplace::replace(target, bytes);
        return saved;
    }

    std::lock_guard<std::mutex> hold(gLock);
    History& h = gHistory[name];
    if (h.damaged) {
        struct stat st;
        if (h.loaded >= 0) {
            // Written over in place since the load, the damaged bytes are gone; the changed
            // copy below keeps what is there now.
            if (::fstat(h.loaded, &st) == 0 && FileId::of(st) == h.last) {
                saved.outcome =
                    filereplace::keepCopy(h.loaded, target, ".damaged", saved.damagedCopy);
            }
        } else if (target.isRegular() && FileId::of(target.st) == h.last) {
            saved.outcome = filereplace::keepCopy(-1, target, ".damaged", saved.damagedCopy);
        }
        if (!saved.outcome.ok()) return saved;
    }
    const bool changed =
        h.known && target.isRegular() && (!h.present || FileId::of(target.st) != h.last);
    if (changed) {
        saved.outcome = filereplace::keepCopy(-1, target, ".changed", saved.changedCopy);
        if (!saved.outcome.ok()) return saved;
    }
    FileId written;
    // The run's lock moves to the new file, locked before it takes the name.
    const bool held = DataFileLock::heldHere(target.path);
    int locked = -1;
    saved.outcome = filereplace::replace(target, bytes, &written, held ? &locked : nullptr);
    if (!saved.outcome.ok()) return saved;
    DataFileLock::follow(target.path, locked);
    h.known = true;
    h.present = true;
    h.last = written;
    h.damaged = false;
    return saved;
}

SaveCheck checkSave(const std::string& name) {
    SaveCheck check;
    filereplace::Target target;
    check.refused = filereplace::resolve(name, target);
    if (!check.refused.ok()) {
        check.kind = datafile::kindOf(target.st.st_mode);
        return check;
    }
    auto blocked = [&](SaveCheck::Blocked what) {
        check.blocked = what;
        check.error = errno;
        return check;
    };
    // The checks of the save itself, in its order: the file first (an existing file we may not
    // write keeps its refusal), then its folder, where the temporary file is made.
    if (target.exists && ::faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0) {
        return blocked(SaveCheck::Blocked::File);
    }
    if (target.isDevice()) return check;
    check.folder = filereplace::folderOf(target.path);
    if (::faccessat(AT_FDCWD, check.folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        return blocked(SaveCheck::Blocked::Folder);
    }
    return check;
}

void forget() {
    std::lock_guard<std::mutex> hold(gLock);
    for (auto& entry : gHistory) {
        if (entry.second.loaded >= 0) ::close(entry.second.loaded);
    }
    gHistory.clear();
}

}  // namespace datastore

#include "storage/DataFileStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <new>

#include "storage/DataFileLock.h"

namespace storage {

namespace {

using filereplace::FileId;
using filereplace::Step;

// What this run knows of one name.
struct History {
    // A damaged file as a run that holds its lock read it, kept open for its .damaged copy; a
    // load without the lock (a reader, a host loading many files) keeps no descriptor, and its
    // copy is made from the name, while the name still holds the very file it read.
    int loaded = -1;
    bool known = false;    // a load or a save has looked at the name
    bool present = false;  // a regular file was there then
    FileId last;           // that file, as loaded or as last saved
    bool damaged = false;  // its table was not read whole: keep it before replacing it
    // Saves of the file by this process: a load that a save overtook read an older file than
    // the one the save put there, and must not make it the one this process knows.
    unsigned long saves = 0;
};

void forgetDescriptor(History& h) {
    if (h.loaded >= 0) ::close(h.loaded);
    h.loaded = -1;
}

std::mutex gLock;
std::map<std::string, History> gHistory;

// What the history knows a file by: its folder (device and inode) and its own name there, once
// the trusted links are followed, so that every spelling of one file ("x.dat", "./x.dat", a
// link to it, the folder by another path) shares one history. A name whose folder cannot be
// looked at is known by its resolved text.
std::string historyKey(const filereplace::Target& target) {
    const std::string& path = target.path;
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) return path;
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + "/" +
           path.substr(slash == std::string::npos ? 0 : slash + 1);
}

// The name refused by `resolved`, or false when it was not: a link not followed, too many
// links, or a folder, a FIFO or a socket at the end.
bool refused(const filereplace::Report& resolved, const filereplace::Target& target,
             Outcome& outcome) {
    switch (resolved.step) {
        case Step::UntrustedLink:
            outcome.kind = Kind::UntrustedLink;
            outcome.link = resolved.where;
            return true;
        case Step::TooManyLinks:
            outcome.kind = Kind::TooManyLinks;
            return true;
        case Step::NotAFile:
            outcome.kind = Kind::NotAFile;
            outcome.fileKind = datafile::kindOf(target.st.st_mode);
            return true;
        default:
            return false;
    }
}

Outcome about(Doing doing, const std::string& name) {
    Outcome outcome;
    outcome.doing = doing;
    outcome.file = name;
    return outcome;
}

// What a failed replacement of `target` did.
void failedSave(const filereplace::Report& failed, const filereplace::Target& target,
                Outcome& outcome) {
    outcome.error = failed.error;
    outcome.inPlace = target.isDevice();
    outcome.existed = target.exists;
    if (refused(failed, target, outcome)) return;
    if (failed.step == Step::Open || failed.step == Step::Lookup) {
        outcome.kind = Kind::CannotCreate;
        return;
    }
    outcome.kind = Kind::StepFailed;
    outcome.step = failed.step;
}

// The save itself: resolves `name` into `target`, keeps the copies it must (named in
// `damagedCopy` and `changedCopy`) and replaces the file.
filereplace::Report replaceKeeping(const std::string& name, const std::string& bytes,
                                   filereplace::Target& target, std::string& damagedCopy,
                                   std::string& changedCopy) {
    filereplace::Report done = filereplace::resolve(name, target);
    if (!done.ok()) return done;
    if (target.isDevice()) return filereplace::replace(target, bytes);

    std::lock_guard<std::mutex> hold(gLock);
    History& h = gHistory[historyKey(target)];
    if (h.damaged) {
        struct stat st;
        if (h.loaded >= 0) {
            // Written over in place since the load, the damaged bytes are gone; the changed
            // copy below keeps what is there now.
            if (::fstat(h.loaded, &st) == 0 && FileId::of(st) == h.last) {
                done = filereplace::keepCopy(h.loaded, target, ".damaged", damagedCopy);
            }
        } else if (target.isRegular() && FileId::of(target.st) == h.last) {
            done = filereplace::keepCopy(-1, target, ".damaged", damagedCopy);
        }
        if (!done.ok()) return done;
    }
    const bool changed =
        h.known && target.isRegular() && (!h.present || FileId::of(target.st) != h.last);
    if (changed) {
        done = filereplace::keepCopy(-1, target, ".changed", changedCopy);
        if (!done.ok()) return done;
    }
    FileId written;
    // The run's lock moves to the new file, locked before it takes the name.
    const bool held = DataFileLock::heldHere(target.path);
    int locked = -1;
    done = filereplace::replace(target, bytes, &written, held ? &locked : nullptr);
    if (!done.ok()) return done;
    DataFileLock::follow(target.path, locked);
    h.known = true;
    h.present = true;
    h.last = written;
    h.damaged = false;
    forgetDescriptor(h);
    ++h.saves;
    return done;
}

Outcome copyKept(Kind kind, const std::string& name, const std::string& copy) {
    Outcome kept = about(Doing::Save, name);
    if (copy.empty()) return kept;
    kept.kind = kind;
    kept.copy = copy;
    return kept;
}

}  // namespace

Outcome load(const std::string& name, const std::function<void(datafile::Record&)>& accept) {
    Outcome outcome = about(Doing::Load, name);
    filereplace::Target target;
    const filereplace::Report resolved = filereplace::resolve(name, target);
    if (refused(resolved, target, outcome)) return outcome;
    const std::string key = resolved.ok() ? historyKey(target) : name;
    unsigned long savesBefore = 0;
    {
        std::lock_guard<std::mutex> hold(gLock);
        savesBefore = gHistory[key].saves;
    }
    int kept = -1;
    const datafile::ReadOutcome read =
        datafile::readFile(resolved.ok() ? target.path : name, accept, &kept);
    outcome.decoded = read.decoded;
    if (read.kind != datafile::FileKind::Readable) {
        outcome.kind = Kind::NotAFile;
        outcome.fileKind = read.kind;
    } else if (!read.opened) {
        outcome.kind = read.error == ENOENT ? Kind::NoFile : Kind::CannotOpen;
        outcome.error = read.error;
    } else if (!read.decoded.clean()) {
        outcome.kind = Kind::Damaged;
    }

    std::lock_guard<std::mutex> hold(gLock);
    History& h = gHistory[key];
    h.known = true;
    // Saved over by this process while it was read: the save's file is the one known now, and
    // what was read of the older one is no change by someone else.
    if (h.saves != savesBefore) {
        if (kept >= 0) ::close(kept);
        return outcome;
    }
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
    h.present = true;
    h.last = FileId::of(st);
    if (!read.decoded.clean()) h.damaged = true;
    forgetDescriptor(h);
    // Only a damaged file of a run that holds its lock keeps its descriptor until the save: any
    // other load would hold one for each file it ever read.
    if (h.damaged && resolved.ok() && DataFileLock::heldHere(target.path)) {
        h.loaded = kept;
    } else {
        ::close(kept);
    }
    return outcome;
}

Saved save(const std::string& name, const std::function<std::string()>& encode) {
    std::string bytes;
    try {
        bytes = encode();
    } catch (const std::bad_alloc&) {
        Saved saved;
        saved.outcome = about(Doing::Save, name);
        saved.outcome.kind = Kind::OutOfMemory;
        saved.damagedCopy = saved.changedCopy = about(Doing::Save, name);
        return saved;
    }
    return save(name, bytes);
}

Saved save(const std::string& name, const std::string& bytes) {
    Saved saved;
    filereplace::Target target;
    std::string damagedCopy, changedCopy;
    const filereplace::Report done = replaceKeeping(name, bytes, target, damagedCopy, changedCopy);
    saved.outcome = about(Doing::Save, name);
    if (!done.ok()) failedSave(done, target, saved.outcome);
    saved.damagedCopy = copyKept(Kind::KeptDamaged, name, damagedCopy);
    saved.changedCopy = copyKept(Kind::KeptChanged, name, changedCopy);
    return saved;
}

Outcome checkSave(const std::string& name) {
    Outcome check = about(Doing::CheckSave, name);
    filereplace::Target target;
    const filereplace::Report resolved = filereplace::resolve(name, target);
    if (!resolved.ok()) {
        if (!refused(resolved, target, check)) {
            check.kind = Kind::Unreachable;
            check.error = resolved.error;
        }
        return check;
    }
    auto blocked = [&](Kind kind) {
        check.kind = kind;
        check.error = errno;
        return check;
    };
    // The checks of the save itself, in its order: the file first (an existing file we may not
    // write keeps its refusal), then its folder, where the temporary file is made.
    if (target.exists && ::faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0) {
        return blocked(Kind::Unwritable);
    }
    if (target.isDevice()) return check;
    check.folder = filereplace::folderOf(target.path);
    if (::faccessat(AT_FDCWD, check.folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        return blocked(Kind::FolderClosed);
    }
    return check;
}

Outcome claim(const std::string& name, DataFileLock& lock) {
    Outcome claimed = about(Doing::Claim, name);
    switch (lock.acquire(name)) {
        case DataFileLock::Status::Busy:
            claimed.kind = Kind::Busy;
            break;
        case DataFileLock::Status::Refused:
            claimed.kind = Kind::LockRefused;
            claimed.lockFile = lock.lockPath();
            claimed.refusal = lock.refusal();
            claimed.detail = lock.refusalDetail();
            break;
        default:
            break;
    }
    return claimed;
}

Outcome keepBeside(const std::string& name, const std::string& suffix, const std::string& bytes) {
    Outcome kept = about(Doing::Keep, name);
    filereplace::Target target;
    std::string copy;
    filereplace::Report done = filereplace::resolve(name, target);
    if (done.ok()) done = filereplace::replaceBeside(target, suffix, bytes, copy);
    kept.copy = copy.empty() ? name + suffix : copy;
    if (done.ok()) return kept;
    // A refusal met on the way to the copy is the copy's.
    if (!copy.empty()) kept.file = copy;
    kept.error = done.error;
    failedSave(done, target, kept);
    return kept;
}

std::string keptBeside(const std::string& name, const std::string& suffix) {
    const std::string copy = besideName(name, suffix);
    struct stat st {};
    return !copy.empty() && ::stat(copy.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? copy : "";
}

std::string besideName(const std::string& name, const std::string& suffix) {
    filereplace::Target target;
    if (!filereplace::resolve(name, target).ok()) return "";
    return filereplace::beside(target.path, suffix);
}

int dropKept(const std::string& copy) {
    return ::unlink(copy.c_str()) == 0 || errno == ENOENT ? 0 : errno;
}

}  // namespace storage

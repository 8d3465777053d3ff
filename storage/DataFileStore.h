#pragma once
// The data file as one run keeps it: loaded through the one reader, saved through the safe
// replacement, and remembered in between, so that the save keeps what must not be lost. A file
// that did not load cleanly is kept as <name>.damaged before the first save replaces it: from
// the very file the run read, which a run that holds the file's lock keeps open until then, or,
// for a load without the lock (which keeps no descriptor), from the name while it still holds
// that file. A regular file that is not the one this process loaded or last saved was written
// by someone else meanwhile and is kept as <name>.changed; a load that one of this process's
// own saves overtook is no such change. Nothing here prints: every operation returns what
// happened (storage/Outcome.h), and the program and the tools say it in their own words.

#include <functional>
#include <string>

#include "storage/DataFile.h"
#include "storage/DataFileLock.h"
#include "storage/FileReplace.h"
#include "storage/Outcome.h"

namespace storage {

// Reads the file `name` stands for, handing every valid record to `accept`, whoever keeps the
// table: Done, NoFile, CannotOpen, Damaged, or the name refused (UntrustedLink, TooManyLinks,
// NotAFile).
Outcome load(const std::string& name, const std::function<void(datafile::Record&)>& accept);

// What a save did: its outcome, and the copies it kept first (KeptDamaged, KeptChanged; Done
// when it kept none).
struct Saved {
    Outcome outcome;
    Outcome damagedCopy;
    Outcome changedCopy;
    bool ok() const { return outcome.ok(); }
};

// Replaces the file `name` stands for with `bytes` (or what `encode` makes, the whole table as
// the data file holds it), first keeping the copies it must: Done, the name refused,
// CannotCreate, StepFailed, or OutOfMemory when the table's bytes could not be made. Where a
// DataFileLock of this process holds the file, the new file is locked before it takes the name, and
// the lock moves to it.
Saved save(const std::string& name, const std::function<std::string()>& encode);
Saved save(const std::string& name, const std::string& bytes);

// Whether a save of `name` could happen now, judged before a run that learns plays its first
// game, so that it does not play games it could not keep: Done; the name as the save would
// refuse it; Unreachable when the path cannot be looked at; Unwritable when the file cannot
// be written; FolderClosed when its folder takes no new file (the temporary file of the save).
// Judged with the effective ids as faccessat judges them, a read-only mount included. A device
// is judged by the file alone, since it is written in place; a missing folder takes no new file.
Outcome checkSave(const std::string& name);

// Claims `name` for this run through `lock`, for as long as the lock lives: Done (a device or
// a name the load and the save refuse on their own, and a file that cannot be locked at all,
// are used without the lock), Busy, or LockRefused.
Outcome claim(const std::string& name, DataFileLock& lock);

// Keeps `bytes` beside the file `name` stands for, as its name and `suffix` (see
// filereplace::replaceBeside), replacing an older one of that name: Done, with the copy's
// name in `copy`; the name or the copy's refused; or the step that failed.
Outcome keepBeside(const std::string& name, const std::string& suffix, const std::string& bytes);

// The name of the copy keepBeside keeps beside the file `name` stands for with `suffix`, when a
// regular file has that name now; else empty.
std::string keptBeside(const std::string& name, const std::string& suffix);

// The name keepBeside gives that copy, whether or not it is there; empty when `name` cannot be
// resolved.
std::string besideName(const std::string& name, const std::string& suffix);

// Removes a copy that keepBeside kept, named as keptBeside names it: 0, also when it is gone
// already, or the errno of the failure.
int dropKept(const std::string& copy);

}  // namespace storage

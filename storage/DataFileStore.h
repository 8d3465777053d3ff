#pragma once
// The data file as one run keeps it: loaded through the one reader, saved through the safe
// replacement, and remembered in between, so that the save keeps what must not be lost. A file
// that did not load cleanly is kept as <name>.damaged, from the very file the run read (still
// open), before the first save replaces it; a regular file that is not the one this run loaded
// or last saved was written by someone else meanwhile and is kept as <name>.changed. Nothing
// here prints; the program and the tools say what happened in their own words.

#include <functional>
#include <string>

#include "storage/DataFile.h"
#include "storage/FileReplace.h"

namespace datastore {

struct LoadOutcome {
    // A name refused before anything was opened (a link not followed, a folder, a FIFO, a
    // socket); `kind` says which file it is for NotAFile.
    filereplace::Outcome refused;
    datafile::FileKind kind = datafile::FileKind::Readable;
    bool opened = false;  // read to the end or to the first bad record
    int error = 0;        // why it could not be opened (ENOENT: there is no file yet)
    datafile::DecodeResult decoded;
    bool clean() const { return refused.ok() && opened && decoded.clean(); }
};

// Reads the file `name` stands for, handing every valid record to `accept`.
LoadOutcome load(const std::string& name, const std::function<void(datafile::Record&)>& accept);

struct SaveOutcome {
    filereplace::Outcome outcome;  // the step that failed, if one did
    filereplace::Target target;    // what the name was found to stand for
    std::string damagedCopy;       // the copies kept by this save, empty when none
    std::string changedCopy;
    bool ok() const { return outcome.ok(); }
};

// Replaces the file `name` stands for with `bytes`, first keeping the copies it must. Where a
// DataFileLock of this process holds the file, the new file is locked before it takes the
// name, and the lock moves to it.
SaveOutcome save(const std::string& name, const std::string& bytes);

// Whether a save of `name` could happen now, judged before a run that learns plays its first
// game, so that it does not play games it could not keep. `refused` is the name as the save
// would refuse it (a link not followed, more than kMostLinks links, a folder, a FIFO or a socket
// with `kind` saying which, or a path that cannot be looked at); otherwise `blocked` says
// whether the file cannot be written or its folder takes no new file (the temporary file of
// the save), judged with the effective ids as faccessat judges them, a read-only mount
// included, with `error` its errno. A device is judged by the file alone, since it is written
// in place. A missing folder is a folder that takes no new file.
struct SaveCheck {
    enum class Blocked { None, File, Folder };
    filereplace::Outcome refused;
    datafile::FileKind kind = datafile::FileKind::Readable;
    Blocked blocked = Blocked::None;
    int error = 0;
    std::string folder;  // the resolved name's folder, where it was judged
    bool ok() const { return refused.ok() && blocked == Blocked::None; }
};
SaveCheck checkSave(const std::string& name);

// Forgets every load and save of this process, closing the files kept open: for tests that
// reuse a name.
void forget();

}  // namespace datastore

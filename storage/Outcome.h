#pragma once
// What happened to a data file, as storage tells it: what was being done, the kind of thing
// that happened and its facts, and no words. The program says it in Italian
// (driver/ProgramWords.h), the tool and its page in English (service/Words.h).

#include <string>

#include "storage/DataFile.h"
#include "storage/DataFileLock.h"
#include "storage/FileReplace.h"

namespace storage {

enum class Doing {
    Load,       // reading the table from the file
    Save,       // replacing the file with the table
    CheckSave,  // judging, before a run that learns, whether its save could happen
    Claim,      // taking the run's lock on the file
    Keep,       // keeping a version of the table beside the file
};

enum class Kind {
    Done,
    // Loading.
    NoFile,      // nothing there yet, as at a first run (`error` is ENOENT)
    CannotOpen,  // there, but it cannot be opened (`error`)
    Damaged,     // read up to its first bad record (`decoded`: where, why, the records before)
    // The name, refused before any file is opened: by a load, a save, a check or a keep.
    UntrustedLink,  // it goes through `link`, a symbolic link of another user
    TooManyLinks,   // through more than filereplace::kMostLinks links, or a loop
    NotAFile,       // it is a folder, a FIFO or a socket (`fileKind`)
    // Checking a save.
    Unreachable,   // the path cannot be looked at (`error`)
    Unwritable,    // the file cannot be written (`error`)
    FolderClosed,  // its folder, `folder`, takes no new file (`error`)
    // Saving and keeping.
    CannotCreate,  // the file cannot be opened for writing (`error`)
    StepFailed,    // a later step of the replacement, `step`, failed (`error`)
    OutOfMemory,   // there was no memory for the table's bytes
    KeptDamaged,   // the file the run read damaged is kept as `copy`
    KeptChanged,   // the file someone else changed meanwhile is kept as `copy`
    // Claiming.
    Busy,         // another run holds the file
    LockRefused,  // the lock file `lockFile` is there but cannot serve (`refusal`, `detail`)
};

struct Outcome {
    Doing doing = Doing::Load;
    Kind kind = Kind::Done;
    // The name the outcome is about, as given: the data file, or for a keep refused on the way
    // to its copy, the copy.
    std::string file;
    std::string link;      // UntrustedLink
    std::string folder;    // FolderClosed; for a check, the folder it judged
    std::string copy;      // KeptDamaged, KeptChanged; a keep's copy, kept or meant
    std::string lockFile;  // LockRefused
    int error = 0;         // the errno behind it, where there is one
    datafile::FileKind fileKind = datafile::FileKind::Readable;  // NotAFile
    // A load that read the file: the records handed over and, when Damaged, where and why the
    // reader stopped.
    datafile::DecodeResult decoded;
    filereplace::Step step = filereplace::Step::None;  // StepFailed
    // A failed save: whether the name stood for a device, written in place, and whether a
    // file was there before it.
    bool inPlace = false;
    bool existed = false;
    DataFileLock::Refusal refusal = DataFileLock::Refusal::None;  // LockRefused
    // What is behind the refusal: the errno (CannotOpen, CannotLock), the link count (Links) or
    // the owner (Owner), as DataFileLock::refusalDetail gives it.
    long long detail = 0;

    bool ok() const { return kind == Kind::Done; }
};

}  // namespace storage

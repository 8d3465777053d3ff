#pragma once
// A run's claim on its data file: an exclusive advisory lock on <name>.lock beside the file the
// name resolves to, and on the data file itself as found, held for the life of the object so
// that two runs never learn into one file, even through two names of it (hard links).
//
// The lock file is never removed: removing it would let two runs lock two different files. It
// is used only when it is a regular file with one link, owned by this user, by the data file's
// owner or by root; one this run did not create is never changed, and one it creates gets the
// data file's owner and group and its read bits, plus reading and writing for its owner.
//
// The lock follows the save: a save of the file replaces it with a new one, which it locks
// before the rename gives it the name (storage/DataFileStore.h), and the held lock moves to that
// file. So the file that has the name is always locked by the run that wrote it, and a second
// run is refused even when someone has removed the lock file meanwhile.

#include <sys/types.h>

#include <string>

namespace storage {

class DataFileLock {
public:
    enum class Status {
        Held,         // this run owns the file until the object goes
        NotNeeded,    // a device, or a name the load and the save refuse on their own
        Unavailable,  // no lock file can exist there (missing or read-only folder)
        Busy,         // another run holds it
        Refused,      // a lock file is there but cannot serve: see refusal()
    };
    // Why a lock file that is there cannot serve.
    enum class Refusal { None, NotRegular, Links, Owner, CannotOpen, CannotLock };

    DataFileLock() = default;
    ~DataFileLock();
    DataFileLock(const DataFileLock&) = delete;
    DataFileLock& operator=(const DataFileLock&) = delete;

    // Never waits: a lock held elsewhere is Busy at once.
    Status acquire(const std::string& fileName);
    // The lock file tried by the last acquire.
    const std::string& lockPath() const { return path; }
    Refusal refusal() const { return why; }
    // The errno (CannotOpen, CannotLock), the link count (Links) or the owner (Owner) behind
    // the refusal.
    long long refusalDetail() const { return detail; }

    // Whether a lock of this process holds the data file at `targetPath`, a resolved path
    // (filereplace::resolve).
    static bool heldHere(const std::string& targetPath);
    // Moves the lock of the data file at `targetPath` to `newFile`, the open descriptor of the
    // file a save has put in its place, locked already; the descriptor is closed when no lock
    // of this process holds that file any more.
    static void follow(const std::string& targetPath, int newFile);

private:
    void release();
    Status refuse(Refusal refusal, long long value);

    int fd = -1;
    int dataFd = -1;
    std::string path;
    std::string dataPath;  // the resolved data file, while held
    Refusal why = Refusal::None;
    long long detail = 0;
};

}  // namespace storage

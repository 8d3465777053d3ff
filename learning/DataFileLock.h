#pragma once
// A run's claim on its data file: an exclusive advisory lock on <name>.lock beside the file the
// name resolves to, held for the life of the object so that two runs never learn into one file.

#include <string>

class DataFileLock {
public:
    enum class Status {
        Held,         // this run owns the file until the object goes
        NotNeeded,    // a device, or a name the load and the save refuse on their own
        Unavailable,  // no lock file can be made there (missing or read-only folder)
        Busy,         // another run holds it
        NotAFile,     // something other than a regular file sits where the lock file goes
    };

    DataFileLock() = default;
    ~DataFileLock();
    DataFileLock(const DataFileLock&) = delete;
    DataFileLock& operator=(const DataFileLock&) = delete;

    // Never waits: a lock held elsewhere is Busy at once.
    Status acquire(const std::string& fileName);
    // The lock file tried by the last acquire.
    const std::string& lockPath() const { return path; }

private:
    int fd = -1;
    std::string path;
};

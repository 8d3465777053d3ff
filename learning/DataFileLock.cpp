#include "learning/DataFileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "learning/FileReplace.h"

DataFileLock::~DataFileLock() {
    if (fd >= 0) ::close(fd);  // never removed: a new file would let a second run lock it too
}

DataFileLock::Status DataFileLock::acquire(const std::string& fileName) {
    if (fd >= 0) ::close(fd);
    fd = -1;
    path.clear();
    filereplace::Target target;
    if (!filereplace::resolve(fileName, target).ok() || target.isDevice()) return Status::NotNeeded;

    path = filereplace::beside(target.path, ".lock");
    const int opened =
        ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (opened < 0) {
        return errno == ELOOP || errno == EISDIR ? Status::NotAFile : Status::Unavailable;
    }
    struct stat st;
    if (::fstat(opened, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(opened);
        return Status::NotAFile;
    }
    if (::flock(opened, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(opened);
        return error == EWOULDBLOCK ? Status::Busy : Status::Unavailable;
    }
    // Whoever may read the data file may lock it. Best effort: a lock file made by another
    // user keeps what that user gave it.
    if (target.exists) {
        if (::fchown(opened, target.st.st_uid, target.st.st_gid) != 0) {
            (void)::fchown(opened, static_cast<uid_t>(-1), target.st.st_gid);
        }
        (void)::fchmod(opened, target.st.st_mode & 0666);
    }
    fd = opened;
    return Status::Held;
}

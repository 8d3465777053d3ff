#include "storage/DataFileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "storage/FileReplace.h"

namespace storage {

namespace {

constexpr int kOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Read-write where allowed (an exclusive flock over NFS needs it), else read-only, so that a
// readable lock file made by another account still serves.
int openExisting(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | kOpenFlags);
    if (fd >= 0 || errno != EACCES) return fd;
    return ::open(path.c_str(), O_RDONLY | kOpenFlags);
}

// The locks this process holds, by resolved data file, for the saves to hand them on.
std::mutex gHeldLock;
std::map<std::string, int*> gHeld;  // the holder's descriptor of the data file

}  // namespace

DataFileLock::~DataFileLock() { release(); }

void DataFileLock::release() {
    {
        const std::lock_guard<std::mutex> hold(gHeldLock);
        if (!dataPath.empty()) gHeld.erase(dataPath);
        dataPath.clear();
        if (dataFd >= 0) ::close(dataFd);
        dataFd = -1;
    }
    if (fd >= 0) ::close(fd);
    fd = -1;
}

bool DataFileLock::heldHere(const std::string& targetPath) {
    const std::lock_guard<std::mutex> hold(gHeldLock);
    return gHeld.count(targetPath) != 0;
}

void DataFileLock::follow(const std::string& targetPath, int newFile) {
    if (newFile < 0) return;
    const std::lock_guard<std::mutex> hold(gHeldLock);
    const auto held = gHeld.find(targetPath);
    if (held == gHeld.end()) {
        ::close(newFile);
        return;
    }
    // The file replaced has lost the name; its lock guards nothing any more.
    if (*held->second >= 0) ::close(*held->second);
    *held->second = newFile;
}

DataFileLock::Status DataFileLock::refuse(Refusal refusal, long long value) {
    release();
    why = refusal;
    detail = value;
    return Status::Refused;
}

DataFileLock::Status DataFileLock::acquire(const std::string& fileName) {
    release();
    path.clear();
    why = Refusal::None;
    detail = 0;
    filereplace::Target target;
    if (!filereplace::resolve(fileName, target).ok() || target.isDevice()) return Status::NotNeeded;

    path = filereplace::beside(target.path, ".lock");
    bool created = false;
    for (int attempt = 0; fd < 0; ++attempt) {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | kOpenFlags, 0600);
        if (fd >= 0) {
            created = true;
            break;
        }
        struct stat there;
        const bool exists = errno == EEXIST || ::lstat(path.c_str(), &there) == 0;
        if (!exists) return Status::Unavailable;  // no lock file, and none can be made
        fd = openExisting(path);
        if (fd >= 0) break;
        const int error = errno;
        if (error == ENOENT && attempt < 3) continue;  // removed meanwhile: try again
        if (::lstat(path.c_str(), &there) == 0 && !S_ISREG(there.st_mode)) {
            return refuse(Refusal::NotRegular, 0);
        }
        return refuse(Refusal::CannotOpen, error);
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) return refuse(Refusal::CannotOpen, errno);
    if (!S_ISREG(st.st_mode)) return refuse(Refusal::NotRegular, 0);
    // A second link could be any file of another user's, handed over by naming it here.
    if (st.st_nlink != 1) return refuse(Refusal::Links, static_cast<long long>(st.st_nlink));
    const bool ownerOk = st.st_uid == ::geteuid() || st.st_uid == 0 ||
                         (target.exists && st.st_uid == target.st.st_uid);
    if (!ownerOk) return refuse(Refusal::Owner, static_cast<long long>(st.st_uid));
    if (created) {
        // Whoever may read the data file may lock it. Best effort: a process that may not give
        // the file away keeps it.
        if (target.exists) {
            if (::fchown(fd, target.st.st_uid, target.st.st_gid) != 0) {
                (void)::fchown(fd, static_cast<uid_t>(-1), target.st.st_gid);
            }
            (void)::fchmod(fd, (target.st.st_mode & 0444) | 0600);
        } else {
            (void)::fchmod(fd, 0644 & filereplace::newFileMode());
        }
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK) {
            release();
            return Status::Busy;
        }
        return refuse(Refusal::CannotLock, error);
    }
    // The data file itself, as found now: another name of the same file has another lock file,
    // and a lock file removed and made again by someone else leaves this one to refuse.
    if (target.isRegular()) {
        dataFd = openExisting(target.path);
        if (dataFd >= 0 && ::flock(dataFd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            release();
            return Status::Busy;
        }
    }
    const std::lock_guard<std::mutex> hold(gHeldLock);
    dataPath = target.path;
    gHeld[dataPath] = &dataFd;
    return Status::Held;
}

}  // namespace storage

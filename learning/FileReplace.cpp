#include "learning/FileReplace.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "learning/DataFile.h"

namespace filereplace {

namespace {

constexpr std::size_t kNameMax = NAME_MAX;

// FNV-1a, cut to 32 bits: short enough for a file name, spread enough to tell names apart.
std::string shortHash(const std::string& text) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char out[9];
    std::snprintf(out, sizeof out, "%08x", static_cast<unsigned int>(h ^ (h >> 32)));
    return out;
}

// `path` with its last part replaced by `base`, written the way `path` was.
std::string sibling(const std::string& path, const std::string& base) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? base : path.substr(0, slash + 1) + base;
}

std::string temporaryPrefix(const std::string& targetPath) {
    return ".trisolo-" + shortHash(baseOf(targetPath)) + "-";
}

bool writeAll(int fd, const char* bytes, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Creates `path` for writing, never through a file or link already there.
int createFresh(const std::string& path) {
    ::unlink(path.c_str());
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

// The owner first: changing it may clear the set-id bits the mode then puts back. A process
// that may not give the file away still keeps the group where it belongs to it.
Outcome takeOwnerAndMode(int fd, const struct stat& old) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        if (errno != EPERM) return {Step::Owner, errno, ""};
        if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0 && errno != EPERM) {
            return {Step::Owner, errno, ""};
        }
    }
    if (::fchmod(fd, old.st_mode & 07777) != 0) return {Step::Mode, errno, ""};
    return {};
}

// Best effort: the rename is done either way, and a folder that cannot be opened cannot be
// synced.
void syncFolder(const std::string& path) {
    const int fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// A run that was killed leaves its temporary file behind; its name says which run it was, and
// a file whose run is gone is nobody's. A live run's file (another target whose name happens to
// hash alike) is left alone.
void removeLeftovers(const std::string& targetPath) {
    const std::string prefix = temporaryPrefix(targetPath);
    const std::string suffix = ".tmp";
    const int fd = ::open(folderOf(targetPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DIR* folder = ::fdopendir(fd);
    if (!folder) {
        ::close(fd);
        return;
    }
    std::vector<std::string> gone;
    while (const struct dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.size() <= prefix.size() + suffix.size() ||
            name.compare(0, prefix.size(), prefix) ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix)) {
            continue;
        }
        const std::string digits =
            name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const long pid = std::strtol(digits.c_str(), nullptr, 10);
        if (pid == ::getpid() || pid <= 0) continue;
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) gone.push_back(name);
    }
    ::closedir(folder);
    for (const std::string& name : gone) ::unlink(sibling(targetPath, name).c_str());
}

Outcome writeInPlace(const Target& target, const std::string& bytes) {
    const int fd =
        ::open(target.path.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return {Step::Open, errno, ""};
    struct stat st;
    if (::fstat(fd, &st) != 0 || !(S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))) {
        ::close(fd);
        return {Step::NotAFile, 0, ""};
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const bool written = writeAll(fd, bytes.data(), bytes.size());
    const int writeError = errno;
    if (::close(fd) != 0 && written) return {Step::Close, errno, ""};
    if (!written) return {Step::Write, writeError, ""};
    return {};
}

// Copies `from` to the open `out`, to the disk.
Outcome copyInto(int out, const std::string& from) {
    const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) return {Step::KeepDamaged, errno, ""};
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) break;
        if (n < 0 || !writeAll(out, buffer, static_cast<std::size_t>(n))) {
            const int error = errno;
            ::close(in);
            return {Step::KeepDamaged, error, ""};
        }
    }
    ::close(in);
    if (::fsync(out) != 0) return {Step::KeepDamaged, errno, ""};
    return {};
}

// Gives the finished copy `temp` the first free name of the series. A hard link never replaces
// a file that is there; a file system without links gets a rename after a look.
Outcome placeCopy(const std::string& temp, const std::string& targetPath, std::string& kept) {
    for (long n = 0; n < 1000000; ++n) {
        const std::string suffix = n == 0 ? ".damaged" : ".damaged." + std::to_string(n);
        kept = beside(targetPath, suffix);
        if (::link(temp.c_str(), kept.c_str()) == 0) {
            ::unlink(temp.c_str());
            return {};
        }
        if (errno == EEXIST) continue;
        struct stat st;
        if (::lstat(kept.c_str(), &st) == 0) continue;
        if (errno == ENOENT && ::rename(temp.c_str(), kept.c_str()) == 0) return {};
        return {Step::KeepDamaged, errno, ""};
    }
    return {Step::KeepDamaged, EEXIST, ""};
}

Outcome keepCopy(const Target& target, std::string& kept) {
    const std::string temp = temporaryName(target.path, ::getpid());
    const int out = createFresh(temp);
    if (out < 0) return {Step::KeepDamaged, errno, ""};
    Outcome done = takeOwnerAndMode(out, target.st);
    if (done.ok()) done = copyInto(out, target.path);
    if (::close(out) != 0 && done.ok()) done = {Step::KeepDamaged, errno, ""};
    if (done.ok()) done = placeCopy(temp, target.path, kept);
    if (!done.ok()) {
        done.step = Step::KeepDamaged;
        ::unlink(temp.c_str());
    }
    return done;
}

}  // namespace

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string sidecarName(const std::string& base, const std::string& suffix) {
    if (base.size() + suffix.size() <= kNameMax) return base + suffix;
    const std::string mark = "-" + shortHash(base);
    return base.substr(0, kNameMax - suffix.size() - mark.size()) + mark + suffix;
}

std::string beside(const std::string& targetPath, const std::string& suffix) {
    return sibling(targetPath, sidecarName(baseOf(targetPath), suffix));
}

std::string temporaryName(const std::string& targetPath, long pid) {
    return sibling(targetPath, temporaryPrefix(targetPath) + std::to_string(pid) + ".tmp");
}

Outcome resolve(const std::string& name, Target& target) {
    target = Target();
    std::string path = name;
    for (int hops = 0;; ++hops) {
        target.path = path;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT) return {};  // missing, or a dangling link: it will be created
            return {Step::Lookup, errno, path};
        }
        if (!S_ISLNK(st.st_mode)) {
            target.exists = true;
            target.st = st;
            if (datafile::kindOf(st.st_mode) != datafile::FileKind::Readable) {
                return {Step::NotAFile, 0, path};
            }
            return {};
        }
        if (hops == kMostLinks) return {Step::TooManyLinks, ELOOP, path};
        struct stat folder;
        const bool trusted =
            st.st_uid == ::geteuid() ||
            (::stat(folderOf(path).c_str(), &folder) == 0 && folder.st_uid == st.st_uid);
        if (!trusted) return {Step::UntrustedLink, 0, path};
        char to[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), to, sizeof to - 1);
        if (n <= 0) return {Step::Lookup, n == 0 ? ENOENT : errno, path};
        const std::string next(to, static_cast<std::size_t>(n));
        if (next[0] == '/') {
            path = next;
        } else {
            const std::string folderPath = folderOf(path);
            path = path.find('/') == std::string::npos ? next
                   : folderPath == "/"                 ? "/" + next
                                                       : folderPath + "/" + next;
        }
    }
}

Outcome replace(const Target& target, const std::string& bytes, bool keepOld) {
    if (target.isDevice()) return writeInPlace(target, bytes);
    // An existing file we may not write keeps its refusal, even where its folder would let a
    // new file take its place.
    if (target.exists && ::access(target.path.c_str(), W_OK) != 0) return {Step::Open, errno, ""};
    removeLeftovers(target.path);

    std::string kept;
    if (keepOld && target.exists) {
        const Outcome copied = keepCopy(target, kept);
        if (!copied.ok()) return copied;
    }
    const std::string temp = temporaryName(target.path, ::getpid());
    const int fd = createFresh(temp);
    if (fd < 0) return {Step::Open, errno, kept};
    auto abandon = [&](Outcome failed, bool open) {
        if (open) ::close(fd);
        ::unlink(temp.c_str());
        failed.where = kept;
        return failed;
    };
    if (target.exists) {
        const Outcome given = takeOwnerAndMode(fd, target.st);
        if (!given.ok()) return abandon(given, true);
    }
    if (!writeAll(fd, bytes.data(), bytes.size())) return abandon({Step::Write, errno, ""}, true);
    if (::fsync(fd) != 0) return abandon({Step::Sync, errno, ""}, true);
    if (::close(fd) != 0) return abandon({Step::Close, errno, ""}, false);
    if (::rename(temp.c_str(), target.path.c_str()) != 0) {
        return abandon({Step::Rename, errno, ""}, false);
    }
    syncFolder(target.path);
    return {Step::None, 0, kept};
}

}  // namespace filereplace

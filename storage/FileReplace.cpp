#include "storage/FileReplace.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/Stop.h"

namespace filereplace {

namespace {

constexpr std::size_t kNameMax = NAME_MAX;

// Read once, before any thread could change it: umask can only be read by setting it.
const mode_t gUmask = [] {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}();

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

// Creates `path` for writing, for this user alone, never through a file or link already there.
// Its name is claimed for a hard stop first (RemovedOnHardStop), so that a second signal at any
// moment of the creation leaves no file.
int createFresh(const std::string& path) {
    ::unlink(path.c_str());
    stop::creating();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    const int error = errno;
    stop::created();
    errno = error;
    return fd;
}

// A temporary file's name for the life of the object, for a second signal to remove.
class RemovedOnHardStop {
public:
    explicit RemovedOnHardStop(const std::string& path) { stop::removeOnHardStop(path.c_str()); }
    ~RemovedOnHardStop() { stop::keepOnHardStop(); }
    RemovedOnHardStop(const RemovedOnHardStop&) = delete;
    RemovedOnHardStop& operator=(const RemovedOnHardStop&) = delete;
};

// The owner first: changing it may clear the set-id bits the mode then puts back. A process
// that may not give the file away still keeps the group where it belongs to it.
Report takeOwnerAndMode(int fd, const struct stat& old) {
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

Report writeInPlace(const Target& target, const std::string& bytes) {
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

// Copies what `in` holds to `out`, leaving its holes holes, so that a sparse file does not
// fill the disk.
bool copyKeepingHoles(int in, int out) {
    struct stat st;
    if (::fstat(in, &st) != 0) return false;
    const off_t size = st.st_size;
    std::vector<char> buffer(1 << 16);
    off_t at = 0;
    while (at < size) {
        off_t data = ::lseek(in, at, SEEK_DATA);
        if (data < 0 && errno == ENXIO) break;  // nothing but a hole up to the end
        if (data < 0) data = at;                // no hole information: copy everything
        off_t hole = ::lseek(in, data, SEEK_HOLE);
        if (hole < 0) hole = size;
        for (off_t from = data; from < hole;) {
            const std::size_t want =
                static_cast<std::size_t>(std::min(hole - from, static_cast<off_t>(buffer.size())));
            const ssize_t n = ::pread(in, buffer.data(), want, from);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            if (n == 0) break;  // cut short meanwhile
            for (ssize_t done = 0; done < n;) {
                const ssize_t w = ::pwrite(out, buffer.data() + done,
                                           static_cast<std::size_t>(n - done), from + done);
                if (w < 0 && errno == EINTR) continue;
                if (w < 0) return false;
                done += w;
            }
            from += n;
        }
        at = hole;
    }
    return ::ftruncate(out, size) == 0;
}

std::string seriesName(const Target& target, const std::string& suffix, long n) {
    return beside(target.path, n == 0 ? suffix : suffix + "." + std::to_string(n));
}

// Gives `linkFrom` (a path the kernel follows, /proc/self/fd/N included) the first free name
// of the series. ENOENT and the like when it cannot be linked at all.
int linkIntoSeries(const std::string& linkFrom, const Target& target, const std::string& suffix,
                   std::string& kept) {
    for (long n = 0; n < 1000000; ++n) {
        kept = seriesName(target, suffix, n);
        if (::linkat(AT_FDCWD, linkFrom.c_str(), AT_FDCWD, kept.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

// Gives the finished copy `temp` the first free name of the series. A hard link never replaces
// a file that is there; a file system without links gets a rename after a look.
int placeCopy(const std::string& temp, const Target& target, const std::string& suffix,
              std::string& kept) {
    for (long n = 0; n < 1000000; ++n) {
        kept = seriesName(target, suffix, n);
        if (::link(temp.c_str(), kept.c_str()) == 0) {
            ::unlink(temp.c_str());
            return 0;
        }
        if (errno == EEXIST) continue;
        struct stat st;
        if (::lstat(kept.c_str(), &st) == 0) continue;
        if (errno == ENOENT && ::rename(temp.c_str(), kept.c_str()) == 0) return 0;
        return errno;
    }
    return EEXIST;
}

Report copyIntoSeries(int in, const Target& target, const std::string& suffix, std::string& kept,
                      Step step) {
    struct stat st;
    if (::fstat(in, &st) != 0) return {step, errno, ""};
    const std::string temp = temporaryName(target.path, ::getpid());
    const RemovedOnHardStop pending(temp);
    const int out = createFresh(temp);
    if (out < 0) return {step, errno, ""};
    Report done;
    if (!copyKeepingHoles(in, out)) done = {step, errno, ""};
    if (done.ok() && ::fsync(out) != 0) done = {step, errno, ""};
    if (done.ok()) done = takeOwnerAndMode(out, st);
    if (::close(out) != 0 && done.ok()) done = {step, errno, ""};
    if (done.ok()) {
        const int error = placeCopy(temp, target, suffix, kept);
        if (error) done = {step, error, ""};
    }
    if (!done.ok()) {
        done.step = step;
        ::unlink(temp.c_str());
    }
    return done;
}

// A link's folder part as the path so far stands for it ("" is the current folder).
std::string folderPath(const std::string& done) { return done.empty() ? "." : done; }

std::string join(const std::string& done, const std::string& part) {
    if (done.empty()) return part;
    if (done == "/") return "/" + part;
    return done + "/" + part;
}

// The parts of a path, last first, so that the next one is at the back.
void pushParts(const std::string& path, std::vector<std::string>& rest) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        const std::size_t slash = path.find('/', at);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > at) parts.push_back(path.substr(at, end - at));
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) rest.push_back(*it);
}

}  // namespace

FileId FileId::of(const struct stat& st) {
    FileId id;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = st.st_size;
    id.mtimeSec = st.st_mtim.tv_sec;
    id.mtimeNsec = st.st_mtim.tv_nsec;
    return id;
}

bool FileId::operator==(const FileId& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtimeSec == o.mtimeSec &&
           mtimeNsec == o.mtimeNsec;
}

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

mode_t newFileMode() { return 0666 & ~gUmask; }

Report resolve(const std::string& name, Target& target) {
    target = Target();
    if (name.empty()) return {Step::Lookup, ENOENT, name};
    // `done` never holds a link: each link is replaced by what it points at as soon as it is
    // met, so a ".." after it is the parent of a real folder.
    std::string done = name[0] == '/' ? "/" : "";
    std::vector<std::string> rest;
    pushParts(name, rest);
    int hops = 0;
    while (!rest.empty()) {
        const std::string part = rest.back();
        rest.pop_back();
        if (part == ".") continue;
        if (part == "..") {
            const std::string last = baseOf(done);
            if (done.empty() || last == "..") {
                done = join(done, "..");
            } else if (done != "/") {
                const std::size_t slash = done.rfind('/');
                done = slash == std::string::npos ? "" : (slash == 0 ? "/" : done.substr(0, slash));
            }
            continue;
        }
        const std::string path = join(done, part);
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) return {Step::Lookup, errno, path};
            // Missing, a dangling link or a missing folder: a save creates it, or fails to.
            target.path = path;
            while (!rest.empty()) {
                target.path = join(target.path, rest.back());
                rest.pop_back();
            }
            return {};
        }
        if (S_ISLNK(st.st_mode)) {
            if (++hops > kMostLinks) return {Step::TooManyLinks, ELOOP, path};
            struct stat folder;
            const bool trusted =
                st.st_uid == ::geteuid() ||
                (::stat(folderPath(done).c_str(), &folder) == 0 && folder.st_uid == st.st_uid);
            if (!trusted) return {Step::UntrustedLink, 0, path};
            char to[PATH_MAX];
            const ssize_t n = ::readlink(path.c_str(), to, sizeof to - 1);
            if (n <= 0) return {Step::Lookup, n == 0 ? ENOENT : errno, path};
            const std::string next(to, static_cast<std::size_t>(n));
            if (next[0] == '/') done = "/";
            pushParts(next, rest);
            continue;
        }
        done = path;
        if (!rest.empty()) {
            if (!S_ISDIR(st.st_mode)) return {Step::Lookup, ENOTDIR, path};
            continue;
        }
        target.exists = true;
        target.st = st;
    }
    if (!target.exists) {
        // The name ends in a folder ("." or "a/.."), which is no file.
        target.path = done.empty() ? "." : done;
        if (::stat(target.path.c_str(), &target.st) != 0) return {Step::Lookup, errno, target.path};
        target.exists = true;
    }
    target.path = done.empty() ? "." : done;
    if (S_ISDIR(target.st.st_mode) || S_ISFIFO(target.st.st_mode) || S_ISSOCK(target.st.st_mode)) {
        return {Step::NotAFile, 0, target.path};
    }
    return {};
}

Report replace(const Target& target, const std::string& bytes, FileId* written, int* locked) {
    if (locked) *locked = -1;
    if (target.isDevice()) return writeInPlace(target, bytes);
    // An existing file we may not write keeps its refusal, even where its folder would let a
    // new file take its place.
    if (target.exists && ::access(target.path.c_str(), W_OK) != 0) return {Step::Open, errno, ""};
    removeLeftovers(target.path);

    const std::string temp = temporaryName(target.path, ::getpid());
    const RemovedOnHardStop pending(temp);
    const int fd = createFresh(temp);
    if (fd < 0) return {Step::Open, errno, ""};
    int lockFd = -1;
    auto abandon = [&](Report failed, bool open) {
        if (open) ::close(fd);
        if (lockFd >= 0) ::close(lockFd);
        ::unlink(temp.c_str());
        return failed;
    };
    if (!writeAll(fd, bytes.data(), bytes.size())) return abandon({Step::Write, errno, ""}, true);
    if (::fsync(fd) != 0) return abandon({Step::Sync, errno, ""}, true);
    // Only the complete file is given to others to read.
    if (target.exists) {
        const Report given = takeOwnerAndMode(fd, target.st);
        if (!given.ok()) return abandon(given, true);
    } else if (::fchmod(fd, newFileMode()) != 0) {
        return abandon({Step::Mode, errno, ""}, true);
    }
    struct stat st;
    if (written && ::fstat(fd, &st) == 0) *written = FileId::of(st);
    // Locked before it takes the name, so that the file with the name is never free. The lock
    // belongs to the open description, which the duplicate keeps after the close below; a
    // file system that cannot lock leaves the lock file alone to guard the name.
    if (locked && ::flock(fd, LOCK_EX | LOCK_NB) == 0) lockFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (::close(fd) != 0) return abandon({Step::Close, errno, ""}, false);
    if (::rename(temp.c_str(), target.path.c_str()) != 0) {
        return abandon({Step::Rename, errno, ""}, false);
    }
    syncFolder(target.path);
    if (locked) *locked = lockFd;
    return {};
}

Report keepCopy(int from, const Target& target, const std::string& suffix, std::string& kept) {
    const Step step = suffix == ".changed" ? Step::KeepChanged : Step::KeepDamaged;
    // The very file: /proc names an open file's inode as long as it has a name anywhere.
    const std::string linkFrom = from >= 0 ? "/proc/self/fd/" + std::to_string(from) : target.path;
    if (linkIntoSeries(linkFrom, target, suffix, kept) == 0) return {Step::None, 0, kept};
    int in = from;
    if (from < 0) {
        in = ::open(target.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (in < 0) return {step, errno, ""};
    }
    Report copied = copyIntoSeries(in, target, suffix, kept, step);
    if (from < 0) ::close(in);
    if (copied.ok()) copied.where = kept;
    return copied;
}

Report replaceBeside(const Target& target, const std::string& suffix, const std::string& bytes,
                     std::string& written) {
    written = beside(target.path, suffix);
    Target kept;
    Report found = resolve(written, kept);
    if (!found.ok()) return found;
    if (kept.exists && !kept.isRegular()) return {Step::NotAFile, 0, written};
    return replace(kept, bytes);
}

}  // namespace filereplace

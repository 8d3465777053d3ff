#pragma once
// Replacing a file so that it is never lost: the new contents go to a temporary file beside
// the real target, created for this user alone, reach the disk, get their final mode and owner,
// and take the old file's place in one rename. Copies of a file that must not be lost (kept
// before a save replaces it) are hard links where possible and copies that keep holes
// otherwise. Nothing here prints; every failure comes back as the step that failed and its
// errno.

#include <sys/stat.h>

#include <string>

namespace filereplace {

enum class Step {
    None,
    Lookup,         // the name could not be examined
    UntrustedLink,  // a link owned by neither this user nor its folder's owner
    TooManyLinks,   // more than kMostLinks hops, or a loop
    NotAFile,       // a folder, a FIFO or a socket
    Open,           // the file or its temporary could not be created for writing
    Owner,
    Mode,
    Write,
    Sync,
    Close,
    KeepDamaged,
    KeepChanged,
    Rename,
};

struct Report {
    Step step = Step::None;
    int error = 0;
    std::string where;  // the link refused, or the copy kept
    bool ok() const { return step == Step::None; }
};

constexpr int kMostLinks = 40;

// The file a name really stands for once its trusted links are followed.
struct Target {
    std::string path;     // where the contents live, with no link left on the way
    bool exists = false;  // false for a missing file, a dangling link or a missing folder
    struct stat st {};    // of `path`, when it exists
    bool isDevice() const { return exists && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)); }
    bool isRegular() const { return exists && S_ISREG(st.st_mode); }
};

// What tells one version of a file from another: a file replaced, or written in place, has a
// different identity.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    long long mtimeSec = 0;
    long mtimeNsec = 0;
    static FileId of(const struct stat& st);
    bool operator==(const FileId& other) const;
    bool operator!=(const FileId& other) const { return !(*this == other); }
};

// Follows `name` through its links, every link on the way (in the folder part too) and at
// every hop of a chain, trusting a link only when its owner is the user running the program or
// the owner of the folder that holds it. A folder, a FIFO or a socket at the end is refused as
// NotAFile; the empty name is a Lookup failure.
Report resolve(const std::string& name, Target& target);

// `base` plus `suffix`, shortened where it would exceed the file-name limit: the name part is
// cut and ends with a short hash of the whole of `base`.
std::string sidecarName(const std::string& base, const std::string& suffix);

// The file named `base of targetPath` + `suffix` in targetPath's folder (see sidecarName).
std::string beside(const std::string& targetPath, const std::string& suffix);

// The folder and the last part of a path.
std::string folderOf(const std::string& path);
std::string baseOf(const std::string& path);

// The mode a new file gets: 0666 less the umask the process started with.
mode_t newFileMode();

// Writes `bytes` over the resolved target: in place for a device, otherwise through a
// temporary file (mode 0600 until complete) that then gets the old file's mode, owner and
// group, or newFileMode() for a new file. Temporary files this target's earlier runs left
// behind are removed first, and a second signal during the save removes this one. On success
// `written`, when given, is the new file's identity, and `locked`, when given, an open
// descriptor of the new file that took an exclusive flock before the file took the name (-1
// where it could not be locked, or for a device); the caller closes it.
Report replace(const Target& target, const std::string& bytes, FileId* written = nullptr,
               int* locked = nullptr);

// Keeps the file open on `from` (or, when `from` is -1, the file at target.path) as the first
// free name of <target>+suffix, <target>+suffix.1, ... (named in `kept`), never replacing a
// file: a hard link where the file has a name and linking is allowed, else a copy that keeps
// its holes, mode, owner and group, complete before it gets its name.
Report keepCopy(int from, const Target& target, const std::string& suffix, std::string& kept);

// The temporary file a run with `pid` uses for `target`.
std::string temporaryName(const std::string& targetPath, long pid);

// Writes `bytes` as the file beside `target` named with `suffix` (see beside), `written`, as
// replace() writes: a version kept under one name, so that a newer one takes an older one's
// place in one step and neither is ever seen half written.
Report replaceBeside(const Target& target, const std::string& suffix, const std::string& bytes,
                     std::string& written);

}  // namespace filereplace

#pragma once
// Replacing a data file so that it is never lost: the new contents go to a temporary file beside
// the real target, reach the disk, and take the old file's place in one rename. Nothing here
// prints; every failure comes back as the step that failed and its errno.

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
    Rename,
};

struct Outcome {
    Step step = Step::None;
    int error = 0;
    std::string where;  // the link refused, or the copy kept of a damaged file
    bool ok() const { return step == Step::None; }
};

constexpr int kMostLinks = 40;

// The file a name really stands for once its trusted links are followed.
struct Target {
    std::string path;     // where the contents live (the name itself when it is no link)
    bool exists = false;  // false for a missing file or a dangling link
    struct stat st {};    // of `path`, when it exists
    bool isDevice() const { return exists && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)); }
};

// Follows `name` through its links, trusting a link only when its owner is the user running
// the program or the owner of the folder that holds it. A folder, a FIFO or a socket at the
// end is refused as NotAFile.
Outcome resolve(const std::string& name, Target& target);

// `base` plus `suffix`, shortened where it would exceed the file-name limit: the name part is
// cut and ends with a short hash of the whole of `base`.
std::string sidecarName(const std::string& base, const std::string& suffix);

// The file named `base of targetPath` + `suffix` in targetPath's folder (see sidecarName).
std::string beside(const std::string& targetPath, const std::string& suffix);

// The folder and the last part of a path.
std::string folderOf(const std::string& path);
std::string baseOf(const std::string& path);

// Writes `bytes` over the resolved target: in place for a device, otherwise through a
// temporary file that keeps the old file's mode, owner and group. With `keepOld`, the old
// file is first copied to the first free <name>.damaged, <name>.damaged.1, ... (named in
// `where`). Temporary files this target's earlier runs left behind are removed first.
Outcome replace(const Target& target, const std::string& bytes, bool keepOld);

// The temporary file a run with `pid` uses for `target`.
std::string temporaryName(const std::string& targetPath, long pid);

}  // namespace filereplace

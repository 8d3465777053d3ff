#include "tools/common/DataFiles.h"

#include <cerrno>
#include <cstring>

#include "base/Console.h"
#include "base/Text.h"

namespace toolfiles {

namespace {

std::string shown(const std::string& name) { return text::escapeName(name); }

const char* kindName(datafile::FileKind kind) {
    switch (kind) {
        case datafile::FileKind::Directory:
            return "a directory";
        case datafile::FileKind::Fifo:
            return "a FIFO";
        case datafile::FileKind::Socket:
            return "a socket";
        case datafile::FileKind::Readable:
            break;
    }
    return "a file";
}

std::string refusedName(const std::string& file, const filereplace::Outcome& o,
                        datafile::FileKind kind) {
    switch (o.step) {
        case filereplace::Step::UntrustedLink:
            return shown(file) + " goes through the symbolic link " + shown(o.where) +
                   " of another user, which is not followed";
        case filereplace::Step::TooManyLinks:
            return shown(file) + " goes through more than " +
                   std::to_string(filereplace::kMostLinks) + " symbolic links";
        case filereplace::Step::NotAFile:
            return "cannot open " + shown(file) + ": it is " + kindName(kind) + ", not a data file";
        default:
            return "";
    }
}

const char* stepName(filereplace::Step step) {
    switch (step) {
        case filereplace::Step::Owner:
            return "setting its owner failed";
        case filereplace::Step::Mode:
            return "setting its mode failed";
        case filereplace::Step::Write:
            return "writing failed";
        case filereplace::Step::Sync:
            return "writing to disk failed";
        case filereplace::Step::Close:
            return "closing failed";
        case filereplace::Step::KeepDamaged:
            return "keeping a copy of the damaged file failed";
        case filereplace::Step::KeepChanged:
            return "keeping a copy of the file changed meanwhile failed";
        case filereplace::Step::Rename:
            return "replacing the file failed";
        case filereplace::Step::Open:
        case filereplace::Step::Lookup:
            return "it cannot be opened for writing";
        default:
            return "it failed";
    }
}

}  // namespace

namespace {
std::string gSpeaker;
}  // namespace

void speakAs(const std::string& command) { gSpeaker = command; }

const std::string& speaker() { return gSpeaker; }

void say(std::ostream& err, const std::string& command, const std::string& message) {
    err << "trisolo-tools" << (command.empty() ? "" : " ") << command << ": " << message << "\n"
        << std::flush;
}

bool claim(const std::string& command, const std::string& file, DataFileLock& lock,
           std::ostream& err) {
    const DataFileLock::Status status = lock.acquire(file);
    if (status == DataFileLock::Status::Busy) {
        say(err, command, shown(file) + " is in use by another run");
        return false;
    }
    if (status != DataFileLock::Status::Refused) return true;
    const std::string reason = lock.refusalEnglish();
    const std::string lockFile = shown(lock.lockPath());
    say(err, command,
        "the lock file " + lockFile + " " + reason + ", so " + shown(file) +
            " is not used; remove " + lockFile + " if no other run is using it");
    return false;
}

namespace {

std::string saveProblemOf(const std::string& file, const datastore::SaveCheck& check) {
    std::string refused = refusedName(file, check.refused, check.kind);  // moved out
    if (!refused.empty()) return refused;
    const std::string start = "cannot save to " + shown(file) + ": ";
    if (!check.refused.ok()) return start + std::strerror(check.refused.error);
    if (check.blocked == datastore::SaveCheck::Blocked::File) {
        return start + "it cannot be written (" + std::strerror(check.error) + ")";
    }
    return start + "its folder " + shown(check.folder) + " takes no new file (" +
           std::strerror(check.error) + ")";
}

}  // namespace

bool canSave(const std::string& command, const std::string& file, std::ostream& err,
             const std::string& remedy) {
    const datastore::SaveCheck check = datastore::checkSave(file);
    if (check.ok()) return true;
    const bool readable = check.refused.ok();
    say(err, command, saveProblemOf(file, check) + (readable ? remedy : ""));
    return false;
}

std::string loadProblem(const std::string& file, const datastore::LoadOutcome& read) {
    std::string refused = refusedName(file, read.refused, read.kind);  // not const: moved out
    if (!refused.empty()) return refused;
    if (read.kind != datafile::FileKind::Readable) {
        return "cannot open " + shown(file) + ": it is " + kindName(read.kind) +
               ", not a data file";
    }
    if (!read.opened) return "cannot open " + shown(file) + ": " + std::strerror(read.error);
    return "";
}

std::string damage(const datastore::LoadOutcome& read) {
    return "damaged at byte " + std::to_string(read.decoded.offset) + " (" +
           datafile::describeEnglish(read.decoded) + ")";
}

Loaded load(const std::string& command, const std::string& file, learning::Table& table,
            std::ostream& err) {
    Loaded loaded;
    const datastore::LoadOutcome read = datastore::load(file, [&](datafile::Record& r) {
        table.insertIfAbsent(r.id, std::move(r.actions), std::move(r.qValues), r.winner);
    });
    loaded.records = table.size();
    if (read.refused.ok() && read.kind == datafile::FileKind::Readable && !read.opened &&
        read.error == ENOENT) {
        loaded.ok = true;  // a first run: the table starts empty
        return loaded;
    }
    const std::string problem = loadProblem(file, read);
    if (!problem.empty()) {
        say(err, command, problem);
        return loaded;
    }
    loaded.ok = loaded.exists = true;
    loaded.clean = read.decoded.clean();
    if (!loaded.clean) {
        say(err, command,
            "warning: " + shown(file) + " is " + damage(read) + "; using the " +
                std::to_string(read.decoded.records) + " records before it");
    }
    return loaded;
}

bool save(const std::string& command, const std::string& file, const learning::Table& table,
          std::ostream& err) {
    std::string bytes;
    try {
        bytes = table.encode();
    } catch (const std::bad_alloc&) {
        say(err, command, "could not save the table to " + shown(file) + ": out of memory");
        return false;
    }
    return saveBytes(command, file, bytes, err);
}

bool saveBytes(const std::string& command, const std::string& file, const std::string& bytes,
               std::ostream& err) {
    const datastore::SaveOutcome saved = datastore::save(file, bytes);
    if (!saved.damagedCopy.empty()) {
        say(err, command, "the damaged " + shown(file) + " is kept as " + shown(saved.damagedCopy));
    }
    if (!saved.changedCopy.empty()) {
        say(err, command,
            shown(file) + " was changed by someone else meanwhile; that version is kept as " +
                shown(saved.changedCopy));
    }
    if (saved.ok()) return true;
    std::string message =
        refusedName(file, saved.outcome, datafile::kindOf(saved.target.st.st_mode));
    if (message.empty()) {
        message =
            "could not save the table to " + shown(file) + ": " + stepName(saved.outcome.step);
        if (saved.outcome.error)
            message += std::string(" (") + std::strerror(saved.outcome.error) + ")";
        if (!saved.target.isDevice() && saved.target.exists) {
            message += "; the previous file is as it was";
        }
    }
    say(err, command, message);
    return false;
}

bool keepBeside(const std::string& command, const std::string& file, const std::string& suffix,
                const std::string& bytes, const std::string& what, std::string& kept,
                std::ostream& err) {
    filereplace::Target target;
    filereplace::Outcome o = filereplace::resolve(file, target);
    if (o.ok()) o = filereplace::replaceBeside(target, suffix, bytes, kept);
    if (o.ok()) return true;
    const std::string name = shown(kept.empty() ? file + suffix : kept);
    std::string message;
    if (o.step == filereplace::Step::UntrustedLink || o.step == filereplace::Step::TooManyLinks) {
        message = refusedName(kept.empty() ? file : kept, o, datafile::FileKind::Readable);
    } else {
        message =
            "could not keep " + what + " as " + name + ": " +
            (o.step == filereplace::Step::NotAFile ? "it is not a regular file" : stepName(o.step));
        if (o.error) message += std::string(" (") + std::strerror(o.error) + ")";
    }
    say(err, command, message);
    return false;
}

}  // namespace toolfiles

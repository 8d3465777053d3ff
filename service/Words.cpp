/*
 * Turns the outcomes of loading, saving, checking and keeping data files into single-line English
 * messages. line() is the general entry: it hands outcomes of a keep to keepLine(), names refused
 * before opening to refused(), and puts reason()'s account of a decoding problem inside the
 * warning for a damaged file. The functions hold no state and print nothing; they return text
 * without a newline, and an empty string means there is nothing to tell. Which fields of an
 * outcome are read depends on its kind, so a kind must arrive with the fields its message uses.
 */
#include "service/Words.h"

#include <cstring>

#include "base/Text.h"
#include "board/StdState.h"

namespace words {

namespace {

using storage::Doing;
using storage::Kind;
using storage::Outcome;

// The file, link, folder, copy and lock names in the messages all pass through here, so a new
// message should use it too.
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
            // A readable kind, like a value outside the enumeration, gets the general words after
            // the switch.
            break;
    }
    return "a file";
}

// A name refused before any file is opened, for a load, a save, a check or a keep alike.
std::string refused(const Outcome& o) {
    // The two link kinds must be tested first: the last return describes whatever is left by its
    // fileKind, which only suits a name that is not a data file.
    if (o.kind == Kind::UntrustedLink) {
        return shown(o.file) + " goes through the symbolic link " + shown(o.link) +
               " of another user, which is not followed";
    }
    if (o.kind == Kind::TooManyLinks) {
        return shown(o.file) + " goes through more than " +
               std::to_string(filereplace::kMostLinks) + " symbolic links";
    }
    return "cannot open " + shown(o.file) + ": it is " + kindName(o.fileKind) + ", not a data file";
}

const char* stepName(const Outcome& o) {
    // Decided by the kind alone, before the step is looked at.
    if (o.kind == Kind::CannotCreate) return "it cannot be opened for writing";
    switch (o.step) {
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
        // These steps share the general words below. Listing them instead of writing a default
        // lets a compiler that checks enum switches point out a newly added step.
        case filereplace::Step::None:
        case filereplace::Step::Lookup:
        case filereplace::Step::UntrustedLink:
        case filereplace::Step::TooManyLinks:
        case filereplace::Step::NotAFile:
        case filereplace::Step::Open:
            break;
    }
    return "it failed";
}

// Zero means no error number was recorded, and then the message ends without brackets.
std::string errorIfAny(int error) { return error ? text::errorInBrackets(error) : ""; }

// Why the lock file cannot serve, as the words after its name.
std::string lockRefusal(const Outcome& o) {
    // The refusal decides what `detail` means: a count of links, a uid or an error number. With
    // Links and a detail of 3 the words are "has 3 links instead of one".
    switch (o.refusal) {
        case storage::DataFileLock::Refusal::NotRegular:
            return "is not a regular file";
        case storage::DataFileLock::Refusal::Links:
            return "has " + std::to_string(o.detail) + " links instead of one";
        case storage::DataFileLock::Refusal::Owner:
            return "belongs to another user (uid " + std::to_string(o.detail) + ")";
        case storage::DataFileLock::Refusal::CannotOpen:
            return "cannot be opened" + text::errorInBrackets(o.detail);
        case storage::DataFileLock::Refusal::CannotLock:
            return "cannot be locked on its file system" + text::errorInBrackets(o.detail);
        case storage::DataFileLock::Refusal::None:
            break;
    }
    return "";
}

}  // namespace

std::string reason(const datafile::DecodeResult& r) {
    using datafile::Problem;
    // What the value stands for depends on the problem: with BadCount and 12 the text is "move
    // count 12 above 9". Some problems leave it unused.
    const std::string v = std::to_string(r.value);
    switch (r.problem) {
        case Problem::None:
            return "";
        case Problem::ReadError:
            return "read error";
        case Problem::Truncated:
            return "record cut short";
        case Problem::BadId:
            return "board id " + v + " above " + std::to_string(board::kLastBoardId);
        case Problem::RepeatedId:
            return "board id " + v + " listed twice";
        case Problem::BadCount:
            return "move count " + v + " above 9";
        case Problem::MoveOffBoard:
            return "move " + v + " off the board";
        case Problem::RepeatedMove:
            return "move " + v + " listed twice";
        case Problem::OccupiedCell:
            return "move " + v + " on an occupied cell";
        case Problem::BadWinner:
            return "winner code " + v + " not in -1..2";
        case Problem::NotOverWithoutMoves:
            return "game not over but no move listed";
        case Problem::OpenWithoutMoves:
            return "open board but no move listed";
        // The one problem told from id, move and number instead of value.
        case Problem::NotFinite:
            return "board " + std::to_string(r.id) + ", move " + std::to_string(r.move) +
                   ": value " + text::floatText(r.number) + " is not finite";
    }
    return "";
}

std::string line(const Outcome& o) {
    if (o.ok()) return "";
    // Must come before the switch, whose words for kinds such as NotAFile and StepFailed speak of
    // opening or saving the file, not of making a copy.
    if (o.doing == Doing::Keep) return keepLine(o, "a copy");
    const std::string file = shown(o.file);
    switch (o.kind) {
        case Kind::Done:
            break;
        case Kind::UntrustedLink:
        case Kind::TooManyLinks:
        case Kind::NotAFile:
            return refused(o);
        case Kind::NoFile:
        case Kind::CannotOpen:
            return "cannot open " + file + ": " + std::strerror(o.error);
        // A warning, since the records before the damage are still used. A repeated id 5 at byte
        // 120 after 7 records gives "damaged at byte 120 (board id 5 listed twice); using the 7
        // records before it".
        case Kind::Damaged:
            return "warning: " + file + " is damaged at byte " + std::to_string(o.decoded.offset) +
                   " (" + reason(o.decoded) + "); using the " + std::to_string(o.decoded.records) +
                   " records before it";
        case Kind::Unreachable:
            return "cannot save to " + file + ": " + std::strerror(o.error);
        case Kind::Unwritable:
            return "cannot save to " + file + ": it cannot be written" +
                   text::errorInBrackets(o.error);
        case Kind::FolderClosed:
            return "cannot save to " + file + ": its folder " + shown(o.folder) +
                   " takes no new file" + text::errorInBrackets(o.error);
        // The closing assurance needs both conditions: a file written in place may already be
        // partly overwritten, and one that did not exist has no previous content. The parentheses
        // keep the + from binding into the condition.
        case Kind::CannotCreate:
        case Kind::StepFailed:
            return "could not save the table to " + file + ": " + stepName(o) +
                   errorIfAny(o.error) +
                   (!o.inPlace && o.existed ? "; the previous file is as it was" : "");
        case Kind::OutOfMemory:
            return "could not save the table to " + file + ": out of memory";
        // This kind and the next report a copy that was made. They get these words only when
        // `doing` is not Keep, because keepLine() words everything as a failure.
        case Kind::KeptDamaged:
            return "the damaged " + file + " is kept as " + shown(o.copy);
        case Kind::KeptChanged:
            return file + " was changed by someone else meanwhile; that version is kept as " +
                   shown(o.copy);
        case Kind::Busy:
            return file + " is in use by another run";
        case Kind::LockRefused: {
            const std::string lockFile = shown(o.lockFile);
            return "the lock file " + lockFile + " " + lockRefusal(o) + ", so " + file +
                   " is not used; remove " + lockFile + " if no other run is using it";
        }
    }
    return "";
}

// `what` goes into the message as given, unescaped. The link refusals name o.file, while the other
// failures name o.copy, the place the copy was to go.
std::string keepLine(const Outcome& o, const std::string& what) {
    if (o.ok()) return "";
    if (o.kind == Kind::UntrustedLink || o.kind == Kind::TooManyLinks) return refused(o);
    return "could not keep " + what + " as " + shown(o.copy) + ": " +
           (o.kind == Kind::NotAFile ? "it is not a regular file" : stepName(o)) +
           errorIfAny(o.error);
}

std::string learningRange(learning::Parameter parameter) {
    // Any parameter other than Epsilon is described as 0 to 1, so a new one with another range
    // needs its own test here.
    if (parameter == learning::Parameter::Epsilon) return "a finite number";
    return "a number from 0 to 1";
}

}  // namespace words

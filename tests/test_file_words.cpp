// What storage says happened to a data file, worded by each front end: the program's Italian
// line and the tool's English one for every kind of outcome, from the same facts.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/Console.h"
#include "driver/ProgramWords.h"
#include "service/Words.h"
#include "storage/Outcome.h"

namespace {

using storage::Doing;
using storage::Kind;
using storage::Outcome;

// The system's reason as both front ends append it. Asking strerror here, not spelling the text
// out, keeps the expectations right whatever wording the C library uses.
std::string because(int error) { return std::string(" (") + std::strerror(error) + ")"; }

// The program's line as its console writes it: the marks around a name taken out and the name
// escaped.
std::string italian(const Outcome& o) {
    const std::string line = programwords::line(o);
    // An empty line means that the front end has nothing to say, so nothing goes to the console.
    // The check on the length below relies on this too.
    if (line.empty()) return "";
    std::string written;
    {
        // The redirect lives only in the inner block, so the capture is over before the text is
        // read. Standard error is not captured, as the line is sent to Out.
        const console::Redirect capture(&written, nullptr);
        console::line(console::Stream::Out, line);
    }
    // Cuts the newline that the console adds, so that the result compares with the bare sentences
    // in the table.
    return written.substr(0, written.size() - 1);
}

// Builds an outcome for a.dat and then lets facts fill in whatever else that kind needs. The file
// is set first so that facts may replace it, as the row with a newline in the name does. The
// lambdas passed here capture nothing, which lets them convert to a plain function pointer.
Outcome outcome(Doing doing, Kind kind, void (*facts)(Outcome&) = nullptr) {
    Outcome o;
    o.doing = doing;
    o.kind = kind;
    o.file = "a.dat";
    if (facts) facts(o);
    return o;
}

// Both wordings are checked against the same Outcome, so a field that one front end reads and the
// other ignores shows up as a difference within one row. An outcome that went well gives an empty
// line in both.
TEST(FileWords, EveryOutcomeIsOneLineInEachFrontEnd) {
    // The Italian lines for a check before playing end with this: it tells the user that no game
    // was played because the result could not be saved. The English lines have no such ending.
    const std::string nothingPlayed =
        ": non si potrebbe salvare quanto appreso, nessuna partita giocata";
    struct Case {
        Outcome outcome;
        std::string italian, english;
    };
    // Doing can change the wording for the same kind. NotAFile ends in Italian with "letto" for a
    // load, "scritto" for a save and the longer ending for a check, while its English line is the
    // same for all three. NoFile and CannotOpen share one Italian line without a reason; in
    // English the error tells them apart.
    const Case cases[] = {
        {outcome(Doing::Load, Kind::Done), "", ""},
        {outcome(Doing::Load, Kind::UntrustedLink, [](Outcome& o) { o.link = "l"; }),
         "Il file a.dat passa per il collegamento simbolico l di un altro utente: non viene "
         "seguito",
         "a.dat goes through the symbolic link l of another user, which is not followed"},
        {outcome(Doing::Save, Kind::TooManyLinks),
         "Il file a.dat passa per pi\xF9 di 40 collegamenti simbolici: non viene seguito",
         "a.dat goes through more than 40 symbolic links"},
        {outcome(Doing::Load, Kind::NotAFile,
                 [](Outcome& o) { o.fileKind = datafile::FileKind::Fifo; }),
         "Il file a.dat \xE8 una FIFO: non viene letto",
         "cannot open a.dat: it is a FIFO, not a data file"},
        {outcome(Doing::Save, Kind::NotAFile,
                 [](Outcome& o) { o.fileKind = datafile::FileKind::Directory; }),
         "Il file a.dat \xE8 una cartella: non viene scritto",
         "cannot open a.dat: it is a directory, not a data file"},
        {outcome(Doing::CheckSave, Kind::NotAFile,
                 [](Outcome& o) { o.fileKind = datafile::FileKind::Socket; }),
         "Il file a.dat \xE8 un socket" + nothingPlayed,
         "cannot open a.dat: it is a socket, not a data file"},
        {outcome(Doing::Load, Kind::NoFile, [](Outcome& o) { o.error = ENOENT; }),
         "Errore nell'apertura in lettura del file a.dat",
         "cannot open a.dat: " + std::string(std::strerror(ENOENT))},
        {outcome(Doing::Load, Kind::CannotOpen, [](Outcome& o) { o.error = EACCES; }),
         "Errore nell'apertura in lettura del file a.dat",
         "cannot open a.dat: " + std::string(std::strerror(EACCES))},
        {outcome(Doing::Load, Kind::Damaged,
                 [](Outcome& o) {
                     // Four facts go into one sentence: the offset says where, the problem picks
                     // the phrase, the value fills it in and the record count says how much is
                     // used. Cells run from 0 to 8, so 9 is the first move off the board.
                     o.decoded.problem = datafile::Problem::MoveOffBoard;
                     o.decoded.value = 9;
                     o.decoded.offset = 74;
                     o.decoded.records = 2;
                 }),
         "File a.dat danneggiato al byte 74: mossa 9 fuori dal tabellone; tenuti i 2 record "
         "precedenti, il resto \xE8 ignorato",
         "warning: a.dat is damaged at byte 74 (move 9 off the board); using the 2 records "
         "before it"},
        {outcome(Doing::CheckSave, Kind::Unreachable, [](Outcome& o) { o.error = ENOTDIR; }),
         "Il file a.dat non si pu\xF2 raggiungere" + because(ENOTDIR) + nothingPlayed,
         "cannot save to a.dat: " + std::string(std::strerror(ENOTDIR))},
        {outcome(Doing::CheckSave, Kind::Unwritable, [](Outcome& o) { o.error = EACCES; }),
         "Il file a.dat non si pu\xF2 scrivere" + because(EACCES) + nothingPlayed,
         "cannot save to a.dat: it cannot be written" + because(EACCES)},
        {outcome(Doing::CheckSave, Kind::FolderClosed,
                 [](Outcome& o) {
                     // The folder is named apart from the file because it is what refuses: on a
                     // read-only file system no new file can be made beside a.dat.
                     o.folder = "ro";
                     o.error = EROFS;
                 }),
         "Il file a.dat sta nella cartella ro, che non accetta nuovi file" + because(EROFS) +
             nothingPlayed,
         "cannot save to a.dat: its folder ro takes no new file" + because(EROFS)},
        {outcome(Doing::Save, Kind::CannotCreate, [](Outcome& o) { o.error = ENOENT; }),
         "Errore nell'apertura in scrittura del file a.dat",
         "could not save the table to a.dat: it cannot be opened for writing" + because(ENOENT)},
        {outcome(Doing::Save, Kind::StepFailed,
                 [](Outcome& o) {
                     // The step picks the phrase for what went wrong. As existed is set and
                     // inPlace is not, both lines add that the previous file is untouched, which
                     // holds for a save that swaps in a finished file only at its end.
                     o.step = filereplace::Step::Write;
                     o.error = ENOSPC;
                     o.existed = true;
                 }),
         "Errore nel salvataggio del file a.dat: scrittura non riuscita" + because(ENOSPC) +
             "; il file precedente resta com'era",
         "could not save the table to a.dat: writing failed" + because(ENOSPC) +
             "; the previous file is as it was"},
        // A device is written in place: nothing of its previous contents is left to speak of.
        {outcome(Doing::Save, Kind::StepFailed,
                 [](Outcome& o) {
                     o.step = filereplace::Step::Sync;
                     o.error = ENOSPC;
                     // Both flags are set on purpose: existed alone would add the sentence about
                     // the previous file, and inPlace has to suppress it.
                     o.existed = o.inPlace = true;
                 }),
         "Errore nel salvataggio del file a.dat: scrittura su disco non riuscita" + because(ENOSPC),
         "could not save the table to a.dat: writing to disk failed" + because(ENOSPC)},
        {outcome(Doing::Save, Kind::OutOfMemory),
         "Errore nel salvataggio del file a.dat: memoria esaurita; il file precedente resta "
         "com'era",
         "could not save the table to a.dat: out of memory"},
        {outcome(Doing::Save, Kind::KeptDamaged, [](Outcome& o) { o.copy = "a.dat.damaged"; }),
         "Il file danneggiato a.dat \xE8 conservato come a.dat.damaged",
         "the damaged a.dat is kept as a.dat.damaged"},
        {outcome(Doing::Save, Kind::KeptChanged, [](Outcome& o) { o.copy = "a.dat.changed"; }),
         "Il file a.dat \xE8 stato cambiato da altri durante l'esecuzione: la sua versione \xE8 "
         "conservata come a.dat.changed",
         "a.dat was changed by someone else meanwhile; that version is kept as a.dat.changed"},
        {outcome(Doing::Claim, Kind::Busy),
         "Il file a.dat \xE8 in uso da un'altra esecuzione del programma",
         "a.dat is in use by another run"},
        {outcome(Doing::Claim, Kind::LockRefused,
                 [](Outcome& o) {
                     o.lockFile = "a.dat.lock";
                     o.refusal = storage::DataFileLock::Refusal::Links;
                     // What detail means depends on the refusal: here the number of links, below a
                     // user id or an error number. A new refusal has to settle its meaning in both
                     // front ends at once.
                     o.detail = 2;
                 }),
         "Il file di blocco a.dat.lock ha 2 collegamenti invece di uno: il file a.dat non viene "
         "usato; se nessun'altra esecuzione del programma lo usa, a.dat.lock si pu\xF2 rimuovere",
         "the lock file a.dat.lock has 2 links instead of one, so a.dat is not used; remove "
         "a.dat.lock if no other run is using it"},
        {outcome(Doing::Claim, Kind::LockRefused,
                 [](Outcome& o) {
                     o.lockFile = "a.dat.lock";
                     // The one refusal here that leaves detail unset, as its sentence has no
                     // number to show.
                     o.refusal = storage::DataFileLock::Refusal::NotRegular;
                 }),
         "Il file di blocco a.dat.lock non \xE8 un file regolare: il file a.dat non viene usato; "
         "se nessun'altra esecuzione del programma lo usa, a.dat.lock si pu\xF2 rimuovere",
         "the lock file a.dat.lock is not a regular file, so a.dat is not used; remove "
         "a.dat.lock if no other run is using it"},
        {outcome(Doing::Claim, Kind::LockRefused,
                 [](Outcome& o) {
                     o.lockFile = "a.dat.lock";
                     o.refusal = storage::DataFileLock::Refusal::Owner;
                     // Read as a uid here and printed as a plain number, with no account name
                     // looked up.
                     o.detail = 1234;
                 }),
         "Il file di blocco a.dat.lock appartiene a un altro utente (uid 1234): il file a.dat non "
         "viene usato; se nessun'altra esecuzione del programma lo usa, a.dat.lock si pu\xF2 "
         "rimuovere",
         "the lock file a.dat.lock belongs to another user (uid 1234), so a.dat is not used; "
         "remove a.dat.lock if no other run is using it"},
        {outcome(Doing::Claim, Kind::LockRefused,
                 [](Outcome& o) {
                     o.lockFile = "a.dat.lock";
                     o.refusal = storage::DataFileLock::Refusal::CannotLock;
                     // Here detail is an errno value, so it goes through strerror like the error
                     // field in other rows. The lines speak of the file system because ENOLCK
                     // means that no lock could be had there, not that another run holds it; that
                     // case is Busy.
                     o.detail = ENOLCK;
                 }),
         "Il file di blocco a.dat.lock non si pu\xF2 bloccare su questo file system" +
             because(ENOLCK) +
             ": il file a.dat non viene usato; se nessun'altra esecuzione del programma lo usa, "
             "a.dat.lock si pu\xF2 rimuovere",
         "the lock file a.dat.lock cannot be locked on its file system" + because(ENOLCK) +
             ", so a.dat is not used; remove a.dat.lock if no other run is using it"},
        // A name that could forge a line of its own is escaped by both.
        {outcome(Doing::Claim, Kind::Busy, [](Outcome& o) { o.file = "a\nb.dat"; }),
         "Il file a\\nb.dat \xE8 in uso da un'altra esecuzione del programma",
         "a\\nb.dat is in use by another run"},
    };
    for (const Case& c : cases) {
        // The English line names the failing row, since the rows have no title of their own. For
        // the first row the trace is empty.
        SCOPED_TRACE(c.english);
        // The Italian line is compared after passing through the console, which does its escaping,
        // while the English one is compared as words::line() returns it and so must already be
        // escaped.
        EXPECT_EQ(italian(c.outcome), c.italian);
        EXPECT_EQ(words::line(c.outcome), c.english);
    }
}

// A keep of a version beside the file is the tool's alone: the program keeps none.
TEST(FileWords, AKeepThatFailedIsToldByTheToolOnly) {
    // There is no Italian field because the expected program line is the same for every row:
    // empty.
    struct Case {
        Outcome outcome;
        std::string english;
    };
    const Case cases[] = {
        {outcome(Doing::Keep, Kind::StepFailed,
                 [](Outcome& o) {
                     // The copy is the file being made here, so the sentence names it and leaves
                     // a.dat out. Step and error are worded as for a save, but nothing is said of
                     // a previous file.
                     o.copy = "a.dat.certified";
                     o.step = filereplace::Step::Rename;
                     o.error = EACCES;
                 }),
         "could not keep the certified table as a.dat.certified: replacing the file failed" +
             because(EACCES)},
        {outcome(Doing::Keep, Kind::NotAFile, [](Outcome& o) { o.copy = "a.dat.certified"; }),
         "could not keep the certified table as a.dat.certified: it is not a regular file"},
        {outcome(Doing::Keep, Kind::UntrustedLink,
                 [](Outcome& o) {
                     // Here the file itself carries the certified name, because the sentence about
                     // links speaks of the path that was walked and not of a copy. The text is the
                     // same as for a load stopped by such a link.
                     o.file = "a.dat.certified";
                     o.link = "l";
                 }),
         "a.dat.certified goes through the symbolic link l of another user, which is not "
         "followed"},
    };
    for (const Case& c : cases) {
        // The caller says what was being kept, and the phrase lands in the middle of the sentence.
        // The link row does not use it.
        EXPECT_EQ(words::keepLine(c.outcome, "the certified table"), c.english);
        // An empty line is how the program stays silent, so a Keep outcome that reached it would
        // print nothing.
        EXPECT_EQ(programwords::line(c.outcome), "");
    }
}

}  // namespace

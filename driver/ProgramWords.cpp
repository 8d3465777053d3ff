/*
 * Turns a storage outcome into one line of Italian, and a decoding problem into the words that
 * explain it. line() chooses by kind and leaves refusals, failed steps, lock troubles and damaged
 * records to a helper each. Nothing is printed or remembered here; an empty string means there is
 * nothing to say. Accented letters are written as Latin-1 bytes, such as \xE8 for è, to match the
 * rest of the console text.
 */
#include "driver/ProgramWords.h"

#include "base/Console.h"
#include "base/Text.h"
#include "board/StdState.h"
#include "learning/AiPlayer.h"

namespace programwords {

namespace {

using storage::Doing;
using storage::Kind;
using storage::Outcome;

// The names that lines built in this code contain, links, folders and copies included, go through
// here; the lines taken from AiPlayer are given the name as it is.
std::string shown(const std::string& name) { return console::named(name); }

// What a training run that could not keep what it learns says after why.
const char* const kNothingPlayed =
    ": non si potrebbe salvare quanto appreso, nessuna partita giocata";

// Readable shares the general wording at the end. Without a default label, a compiler can warn
// when a new FileKind has no case.
std::string kindText(datafile::FileKind kind) {
    switch (kind) {
        case datafile::FileKind::Directory:
            return "una cartella";
        case datafile::FileKind::Fifo:
            return "una FIFO";
        case datafile::FileKind::Socket:
            return "un socket";
        case datafile::FileKind::Readable:
            break;
    }
    return "un file speciale";
}

// Why a name is refused before any file is opened, as the start of its line.
std::string refusedBecause(const Outcome& o) {
    const std::string file = "Il file " + shown(o.file);
    if (o.kind == Kind::UntrustedLink) {
        return file + " passa per il collegamento simbolico " + shown(o.link) +
               " di un altro utente";
    }
    if (o.kind == Kind::TooManyLinks) {
        return file + " passa per pi\xF9 di " + std::to_string(filereplace::kMostLinks) +
               " collegamenti simbolici";
    }
    // Only NotAFile is left here, because line() sends just three kinds this way and the two about
    // links have returned.
    return file + " \xE8 " + kindText(o.fileKind);
}

// The order of the tests matters: a check before training ends with the same words whatever the
// kind, and a link is "not followed" for reading and writing alike. Only for NotAFile does the
// action count, so a save onto a directory ends in "non viene scritto" and a load from it in "non
// viene letto".
std::string refused(const Outcome& o) {
    const std::string because = refusedBecause(o);
    if (o.doing == Doing::CheckSave) return because + kNothingPlayed;
    if (o.kind != Kind::NotAFile) return because + ": non viene seguito";
    return because + (o.doing == Doing::Save ? ": non viene scritto" : ": non viene letto");
}

// The steps grouped at the end yield an empty string. line() puts this text straight after the
// file name and a colon, so a step that is to be reported as StepFailed needs words of its own.
std::string stepText(filereplace::Step step) {
    switch (step) {
        case filereplace::Step::Owner:
            return "impostazione del proprietario non riuscita";
        case filereplace::Step::Mode:
            return "impostazione dei permessi non riuscita";
        case filereplace::Step::Write:
            return "scrittura non riuscita";
        case filereplace::Step::Sync:
            return "scrittura su disco non riuscita";
        case filereplace::Step::Close:
            return "chiusura non riuscita";
        case filereplace::Step::KeepDamaged:
            return "copia del file danneggiato non riuscita";
        case filereplace::Step::KeepChanged:
            return "copia del file cambiato da altri non riuscita";
        case filereplace::Step::Rename:
            return "sostituzione del file non riuscita";
        case filereplace::Step::None:
        case filereplace::Step::Lookup:
        case filereplace::Step::UntrustedLink:
        case filereplace::Step::TooManyLinks:
        case filereplace::Step::NotAFile:
        case filereplace::Step::Open:
            break;
    }
    return "";
}

// Why the lock file cannot serve, as the words after its name.
std::string lockRefusal(const Outcome& o) {
    // What detail holds depends on the refusal: a number of links for Links, a user id for Owner,
    // an error code for CannotOpen and CannotLock. The refusal must be looked at before the number
    // is used.
    switch (o.refusal) {
        case storage::DataFileLock::Refusal::NotRegular:
            return "non \xE8 un file regolare";
        case storage::DataFileLock::Refusal::Links:
            return "ha " + std::to_string(o.detail) + " collegamenti invece di uno";
        case storage::DataFileLock::Refusal::Owner:
            return "appartiene a un altro utente (uid " + std::to_string(o.detail) + ")";
        case storage::DataFileLock::Refusal::CannotOpen:
            return "non si pu\xF2 aprire" + text::errorInBrackets(o.detail);
        case storage::DataFileLock::Refusal::CannotLock:
            return "non si pu\xF2 bloccare su questo file system" + text::errorInBrackets(o.detail);
        case storage::DataFileLock::Refusal::None:
            break;
    }
    return "";
}

}  // namespace

std::string reason(const datafile::DecodeResult& r) {
    using datafile::Problem;
    // Made once for the many cases that quote it: a BadCount with value 12 reads "numero di mosse
    // 12 oltre 9". The cases that do not use it ignore it.
    const std::string v = std::to_string(r.value);
    switch (r.problem) {
        case Problem::None:
            return "";
        case Problem::ReadError:
            return "errore di lettura";
        case Problem::Truncated:
            return "record incompleto";
        case Problem::BadId:
            return "id di tabellone " + v + " oltre " + std::to_string(board::kLastBoardId);
        case Problem::RepeatedId:
            return "id di tabellone " + v + " ripetuto";
        case Problem::BadCount:
            return "numero di mosse " + v + " oltre 9";
        case Problem::MoveOffBoard:
            return "mossa " + v + " fuori dal tabellone";
        case Problem::RepeatedMove:
            return "mossa " + v + " ripetuta";
        case Problem::OccupiedCell:
            return "mossa " + v + " su una casella occupata";
        case Problem::BadWinner:
            return "codice vincitore " + v + " non valido";
        case Problem::NotOverWithoutMoves:
            return "partita non conclusa senza mosse";
        case Problem::OpenWithoutMoves:
            return "posizione aperta senza mosse";
        case Problem::NotFinite:
            // The offending value is a floating-point number, so it comes from number and not from
            // value; id and move say where in the table it stood.
            return "tabellone " + std::to_string(r.id) + ", mossa " + std::to_string(r.move) +
                   ": valore " + text::floatText(r.number) + " non finito";
    }
    return "";
}

std::string line(const Outcome& o) {
    // An outcome of Keep gives no line whatever its kind, so a caller that wants one must word it
    // itself.
    if (o.ok() || o.doing == Doing::Keep) return "";
    const std::string file = "Il file " + shown(o.file);
    switch (o.kind) {
        case Kind::Done:
            break;
        case Kind::UntrustedLink:
        case Kind::TooManyLinks:
        case Kind::NotAFile:
            return refused(o);
        case Kind::NoFile:
        case Kind::CannotOpen:
            // Both kinds get the same line, without the error code.
            return AiPlayer::cannotReadLine(o.file);
        case Kind::Damaged:
            // The three figures come from the decoder: with offset 120 and 5 records, the line
            // places the damage at byte 120 and says that the 5 records before it are kept.
            return "File " + shown(o.file) + " danneggiato al byte " +
                   std::to_string(o.decoded.offset) + ": " + reason(o.decoded) + "; tenuti i " +
                   std::to_string(o.decoded.records) + " record precedenti, il resto \xE8 ignorato";
        case Kind::Unreachable:
            // This kind and the next two end with kNothingPlayed without looking at doing, so they
            // suit only the check made before a training run; from a load or a save the ending
            // would be untrue.
            return file + " non si pu\xF2 raggiungere" + text::errorInBrackets(o.error) +
                   kNothingPlayed;
        case Kind::Unwritable:
            return file + " non si pu\xF2 scrivere" + text::errorInBrackets(o.error) +
                   kNothingPlayed;
        case Kind::FolderClosed:
            return file + " sta nella cartella " + shown(o.folder) +
                   ", che non accetta nuovi file" + text::errorInBrackets(o.error) + kNothingPlayed;
        case Kind::CannotCreate:
            return AiPlayer::cannotWriteLine(o.file);
        case Kind::StepFailed:
            // A device written in place has no previous contents left to speak of.
            return "Errore nel salvataggio del file " + shown(o.file) + ": " + stepText(o.step) +
                   text::errorInBrackets(o.error) +
                   (o.inPlace ? "" : "; il file precedente resta com'era");
        case Kind::OutOfMemory:
            // Promises that the old file is intact without consulting inPlace, as StepFailed does,
            // so this kind may be set only for a failure that comes before the file is touched.
            return "Errore nel salvataggio del file " + shown(o.file) +
                   ": memoria esaurita; il file precedente resta com'era";
        case Kind::KeptDamaged:
            // Here and in KeptChanged, file is the data file's name and copy is where its old
            // contents went. Both are news more than failures, yet ok() must be false for them, or
            // the test at the top would drop the line.
            return "Il file danneggiato " + shown(o.file) + " \xE8 conservato come " +
                   shown(o.copy);
        case Kind::KeptChanged:
            return file + " \xE8 stato cambiato da altri durante l'esecuzione: " +
                   "la sua versione \xE8 conservata come " + shown(o.copy);
        case Kind::Busy:
            return file + " \xE8 in uso da un'altra esecuzione del programma";
        case Kind::LockRefused: {
            // The lock file is named twice, first with what is wrong with it and last as the file
            // that may be removed; the data file is named in between, so the two must not be
            // swapped.
            const std::string lockFile = shown(o.lockFile);
            return "Il file di blocco " + lockFile + " " + lockRefusal(o) + ": il file " +
                   shown(o.file) + " non viene usato; se nessun'altra esecuzione " +
                   "del programma lo usa, " + lockFile + " si pu\xF2 rimuovere";
        }
    }
    // Reached for Done, and for a value that matches no case.
    return "";
}

}  // namespace programwords

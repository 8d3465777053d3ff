#include "learning/AiPlayer.h"

#include <boost/thread/locks.hpp>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <vector>

#include "base/Console.h"
#include "base/Stop.h"
#include "board/Common.h"
#include "board/StdState.h"
#include "learning/Learning.h"
#include "learning/Table.h"
#include "storage/DataFile.h"
#include "storage/DataFileLock.h"
#include "storage/DataFileStore.h"
#include "storage/FileReplace.h"

std::map<unsigned int, AiState*> AiPlayer::states;
boost::recursive_mutex AiPlayer::threadMutex;

namespace {

// The table owns its records for the life of the process. Defined after `states`, this is
// destroyed before it, so the records go with the table instead of being left behind at exit.
struct ReleaseRecordsAtExit {
    ~ReleaseRecordsAtExit() {
        for (auto& entry : AiPlayer::states) delete entry.second;
        AiPlayer::states.clear();
        learning::Table::program().forgetFound();
    }
} releaseRecordsAtExit;

bool gSaveFailed = false;

std::string shown(const std::string& fileName) { return console::named(fileName); }

void say(const std::string& line) { writeLine(std::cout, line); }

// A save that does not complete is the run's failure, so it is said where errors go too.
void sayFailed(const std::string& line) {
    gSaveFailed = true;
    writeLine(std::cout, line);
    writeLine(std::cerr, line);
}

std::string errnoText(int error) { return std::string(" (") + std::strerror(error) + ")"; }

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

// Why a name is refused before any file is opened, as the start of its line; empty when it is
// not.
std::string refusedBecause(const std::string& fileName, const filereplace::Outcome& resolved,
                           datafile::FileKind kind) {
    switch (resolved.step) {
        case filereplace::Step::UntrustedLink:
            return "Il file " + shown(fileName) + " passa per il collegamento simbolico " +
                   shown(resolved.where) + " di un altro utente";
        case filereplace::Step::TooManyLinks:
            return "Il file " + shown(fileName) + " passa per pi\xF9 di " +
                   std::to_string(filereplace::kMostLinks) + " collegamenti simbolici";
        case filereplace::Step::NotAFile:
            return "Il file " + shown(fileName) + " \xE8 " + kindText(kind);
        default:
            return "";
    }
}

// The line for a name that is refused before any file is opened; empty when it is not.
std::string refusal(const std::string& fileName, const filereplace::Outcome& resolved,
                    datafile::FileKind kind, const char* verb) {
    const std::string because = refusedBecause(fileName, resolved, kind);
    if (because.empty()) return "";
    return because + ": non viene " +
           (resolved.step == filereplace::Step::NotAFile ? verb : "seguito");
}

// Why a save of the file could not happen, as the start of its line.
std::string unsavableBecause(const std::string& fileName, const datastore::SaveCheck& check) {
    // A refused name has the reason the load and the save give it.
    std::string refused = refusedBecause(fileName, check.refused, check.kind);  // moved out
    if (!refused.empty()) return refused;
    const std::string file = "Il file " + shown(fileName);
    if (!check.refused.ok()) {
        return file + " non si pu\xF2 raggiungere" + errnoText(check.refused.error);
    }
    if (check.blocked == datastore::SaveCheck::Blocked::File) {
        return file + " non si pu\xF2 scrivere" + errnoText(check.error);
    }
    return file + " sta nella cartella " + shown(check.folder) + ", che non accetta nuovi file" +
           errnoText(check.error);
}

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
        default:
            return "";
    }
}

void reportSaveFailure(const std::string& fileName, const datastore::SaveOutcome& saved) {
    const filereplace::Outcome& failed = saved.outcome;
    if (failed.step == filereplace::Step::Open || failed.step == filereplace::Step::Lookup) {
        sayFailed("Errore nell'apertura in scrittura del file " + shown(fileName));
        return;
    }
    std::string line = "Errore nel salvataggio del file " + shown(fileName) + ": " +
                       stepText(failed.step) + errnoText(failed.error);
    // A device written in place has no previous contents left to speak of.
    if (!saved.target.isDevice()) line += "; il file precedente resta com'era";
    sayFailed(line);
}

}  // namespace

AiPlayer::AiPlayer(const std::string& name, int sign)
    : AiPlayer(name, sign, learning::Table::program()) {}

AiPlayer::AiPlayer(const std::string& name, int sign, learning::Table& table)
    : name(name), sign(static_cast<char>(sign)), table(table) {}

AiPlayer::~AiPlayer() {}

std::string AiPlayer::toString() { return name; }

char AiPlayer::getSign() { return sign; }

AiState* AiPlayer::lookupState(IState* position) { return table.findOrCreate(position); }

AiState* AiPlayer::recordOf(IState* position) {
    const unsigned int id = position->getBoardId();
    if (!lastRecord || lastRecord->getBoardId() != id) lastRecord = lookupState(position);
    return lastRecord;
}

IState* AiPlayer::learnAndMove(IState* state, char action, AiState*& prevState, char& prevAction,
                               float alfa, float delta) {
    boost::unique_lock<boost::recursive_mutex> guard(table.mutex());
    AiState* record = recordOf(state);
    if (prevState) {
        const char target = getAction(record);
        const float oldValue = prevState->getQ(prevAction);
        const float next = record->getQ(target);
        const float newValue = learning::stepUpdate(oldValue, next, delta, alfa);
        prevState->updateQ(prevAction, newValue);
        learning::printUpdate(prevState, prevAction, oldValue, newValue);
    }
    IState* successor = board::afterMove(state, action, sign);
    prevAction = action;
    prevState = record;
    return successor;
}

void AiPlayer::learnFromEnd(IState* state, AiState* prevState, char prevAction, float alfa) {
    const float reward = learning::finalReward(state->getWinner(), sign);
    if (!prevState) return;  // never moved: nothing to learn
    boost::unique_lock<boost::recursive_mutex> guard(table.mutex());
    const float oldValue = prevState->getQ(prevAction);
    const float newValue = learning::finalUpdate(oldValue, reward, alfa);
    learning::printUpdate(prevState, prevAction, oldValue, newValue);
    prevState->updateQ(prevAction, newValue);
}

void AiPlayer::saveData(const std::string& fileName) {
    say("AiPlayer::saveData(" + shown(fileName) + ")");
    gSaveFailed = false;
    std::string bytes;
    try {
        bytes = learning::Table::program().encode();
    } catch (const std::bad_alloc&) {
        stop::outOfMemory();
        return sayFailed("Errore nel salvataggio del file " + shown(fileName) +
                         ": memoria esaurita; il file precedente resta com'era");
    }
    const datastore::SaveOutcome saved = datastore::save(fileName, bytes);
    if (!saved.changedCopy.empty()) {
        writeLine(std::cerr, "Il file " + shown(fileName) +
                                 " \xE8 stato cambiato da altri durante l'esecuzione: " +
                                 "la sua versione \xE8 conservata come " +
                                 shown(saved.changedCopy));
    }
    if (!saved.damagedCopy.empty()) {
        say("Il file danneggiato " + shown(fileName) + " \xE8 conservato come " +
            shown(saved.damagedCopy));
    }
    const std::string refused =
        refusal(fileName, saved.outcome, datafile::kindOf(saved.target.st.st_mode), "scritto");
    if (!refused.empty()) return sayFailed(refused);
    if (!saved.ok()) return reportSaveFailure(fileName, saved);
}

void AiPlayer::loadData(const std::string& fileName) {
    // Ids the file gave the table, counted once.
    std::size_t keptCount = 0;
    const datastore::LoadOutcome read = datastore::load(fileName, [&](datafile::Record& r) {
        ++keptCount;
        learning::Table::program().insertIfAbsent(r.id, std::move(r.actions), std::move(r.qValues),
                                                  r.winner);
    });
    const std::string refused = refusal(fileName, read.refused, read.kind, "letto");
    if (!refused.empty()) return say(refused);
    if (read.kind != datafile::FileKind::Readable) {
        return say("Il file " + shown(fileName) + " \xE8 " + kindText(read.kind) +
                   ": non viene letto");
    }
    if (!read.opened) {
        say("Errore nell'apertura in lettura del file " + shown(fileName));
        return;
    }
    if (!read.decoded.clean()) {
        say("File " + shown(fileName) + " danneggiato al byte " +
            std::to_string(read.decoded.offset) + ": " + datafile::describeItalian(read.decoded) +
            "; tenuti i " + std::to_string(keptCount) +
            " record precedenti, il resto \xE8 ignorato");
    }
}

bool AiPlayer::saveFailed() { return gSaveFailed; }

bool AiPlayer::ownDataFile(const std::string& fileName, DataFileLock& lock) {
    const DataFileLock::Status status = lock.acquire(fileName);
    if (status == DataFileLock::Status::Busy) {
        writeLine(std::cerr, "Il file " + shown(fileName) +
                                 " \xE8 in uso da un'altra esecuzione del programma");
        return false;
    }
    if (status != DataFileLock::Status::Refused) return true;
    const std::string reason = lock.refusalItalian();
    const std::string lockFile = shown(lock.lockPath());
    writeLine(std::cerr, "Il file di blocco " + lockFile + " " + reason + ": il file " +
                             shown(fileName) + " non viene usato; se nessun'altra esecuzione " +
                             "del programma lo usa, " + lockFile + " si pu\xF2 rimuovere");
    return false;
}

bool AiPlayer::canSaveData(const std::string& fileName) {
    const datastore::SaveCheck check = datastore::checkSave(fileName);
    if (check.ok()) return true;
    writeLine(std::cerr, unsavableBecause(fileName, check) +
                             ": non si potrebbe salvare quanto appreso, nessuna partita giocata");
    return false;
}

void AiPlayer::deleteData() {
    say("Numero stati in mem:" + std::to_string(states.size()));
    for (auto& entry : states) delete entry.second;
    states.clear();
    learning::Table::program().forgetFound();
}

#include "learning/AiPlayer.h"

#include <boost/thread/locks.hpp>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <set>
#include <vector>

#include "board/Common.h"
#include "board/StdState.h"
#include "learning/DataFile.h"
#include "learning/DataFileLock.h"
#include "learning/FileReplace.h"
#include "learning/Learning.h"

std::map<unsigned int, AiState*> AiPlayer::states;
boost::recursive_mutex AiPlayer::threadMutex;

namespace {

// The table owns its records for the life of the process. Defined after `states`, this is
// destroyed before it, so the records go with the table instead of being left behind at exit.
struct ReleaseRecordsAtExit {
    ~ReleaseRecordsAtExit() {
        for (auto& entry : AiPlayer::states) delete entry.second;
        AiPlayer::states.clear();
    }
} releaseRecordsAtExit;

// Files whose last load did not read cleanly: their bytes are kept before a save replaces
// them, since the table holds only part of what they held.
std::set<std::string> gDamagedFiles;

bool gSaveFailed = false;

void say(const std::string& line) { writeLine(std::cout, line); }

// A save that does not complete is the run's failure, so it is said where errors go too.
void sayFailed(const std::string& line) {
    gSaveFailed = true;
    writeLine(std::cout, line);
    writeLine(std::cerr, line);
}

std::string errnoText(int error) { return std::string(" (") + std::strerror(error) + ")"; }

std::string encodeTable() {
    std::string bytes;
    for (const auto& entry : AiPlayer::states) {
        AiState* record = entry.second;
        datafile::appendRecord(bytes, record->getBoardId(), record->getActionsAvailable(),
                               record->getQ(), record->getWinner());
    }
    return bytes;
}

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

// The line for a name that is refused before any file is opened; empty when it is not.
std::string refusal(const std::string& fileName, const filereplace::Outcome& resolved,
                    const filereplace::Target& target, const char* verb) {
    switch (resolved.step) {
        case filereplace::Step::UntrustedLink:
            return "Il file " + fileName + " passa per il collegamento simbolico " +
                   resolved.where + " di un altro utente: non viene seguito";
        case filereplace::Step::TooManyLinks:
            return "Il file " + fileName + " passa per pi\xF9 di " +
                   std::to_string(filereplace::kMostLinks) +
                   " collegamenti simbolici: non viene seguito";
        case filereplace::Step::NotAFile:
            return "Il file " + fileName + " \xE8 " +
                   kindText(datafile::kindOf(target.st.st_mode)) + ": non viene " + verb;
        default:
            return "";
    }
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
        case filereplace::Step::Rename:
            return "sostituzione del file non riuscita";
        default:
            return "";
    }
}

void reportSaveFailure(const std::string& fileName, const filereplace::Target& target,
                       const filereplace::Outcome& failed) {
    if (failed.step == filereplace::Step::Open || failed.step == filereplace::Step::Lookup ||
        failed.step == filereplace::Step::NotAFile) {
        sayFailed("Errore nell'apertura in scrittura del file " + fileName);
        return;
    }
    std::string line = "Errore nel salvataggio del file " + fileName + ": " +
                       stepText(failed.step) + errnoText(failed.error);
    // A device written in place has no previous contents left to speak of.
    if (!target.isDevice()) line += "; il file precedente resta com'era";
    sayFailed(line);
}

}  // namespace

AiPlayer::AiPlayer(const std::string& name, int sign) : name(name), sign(static_cast<char>(sign)) {}

AiPlayer::~AiPlayer() {}

std::string AiPlayer::toString() { return name; }

char AiPlayer::getSign() { return sign; }

AiState* AiPlayer::lookupState(IState* position) {
    const unsigned int id = position->getBoardId();
    auto found = states.find(id);
    if (found != states.end()) return found->second;
    std::unique_ptr<AiState> record(new AiState(position->getBoard()));
    AiState* raw = record.get();
    states.emplace(raw->getBoardId(), record.release());
    return raw;
}

AiState* AiPlayer::recordOf(IState* position) {
    const unsigned int id = position->getBoardId();
    if (!lastRecord || lastRecord->getBoardId() != id) lastRecord = lookupState(position);
    return lastRecord;
}

IState* AiPlayer::learnAndMove(IState* state, char action, AiState*& prevState, char& prevAction,
                               float alfa, float delta) {
    boost::unique_lock<boost::recursive_mutex> guard(threadMutex);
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
    boost::unique_lock<boost::recursive_mutex> guard(threadMutex);
    const float oldValue = prevState->getQ(prevAction);
    const float newValue = learning::finalUpdate(oldValue, reward, alfa);
    learning::printUpdate(prevState, prevAction, oldValue, newValue);
    prevState->updateQ(prevAction, newValue);
}

void AiPlayer::saveData(const std::string& fileName) {
    say("AiPlayer::saveData(" + fileName + ")");
    gSaveFailed = false;
    const std::string bytes = encodeTable();
    filereplace::Target target;
    const filereplace::Outcome resolved = filereplace::resolve(fileName, target);
    const std::string refused = refusal(fileName, resolved, target, "scritto");
    if (!refused.empty()) return sayFailed(refused);
    if (!resolved.ok()) return reportSaveFailure(fileName, target, resolved);

    const bool damaged = target.exists && gDamagedFiles.count(fileName) > 0;
    const filereplace::Outcome saved = filereplace::replace(target, bytes, damaged);
    if (!saved.ok()) return reportSaveFailure(fileName, target, saved);
    gDamagedFiles.erase(fileName);
    if (damaged && !target.isDevice()) {
        say("Il file danneggiato " + fileName + " \xE8 conservato come " + saved.where);
    }
}

void AiPlayer::loadData(const std::string& fileName) {
    filereplace::Target target;
    const filereplace::Outcome resolved = filereplace::resolve(fileName, target);
    const std::string refused = refusal(fileName, resolved, target, "letto");
    if (!refused.empty()) return say(refused);

    // Ids the file gave the table, counted once however often the file repeats them.
    std::vector<bool> kept(datafile::kBoardIds);
    std::size_t keptCount = 0;
    const datafile::ReadOutcome read =
        datafile::readFile(resolved.ok() ? target.path : fileName, [&](datafile::Record& r) {
            if (!kept[r.id]) {
                kept[r.id] = true;
                ++keptCount;
            }
            if (states.count(r.id)) return;
            states.emplace(r.id,
                           new AiState(r.id, std::move(r.actions), std::move(r.qValues), r.winner));
        });
    if (read.kind != datafile::FileKind::Readable) {
        return say("Il file " + fileName + " \xE8 " + kindText(read.kind) + ": non viene letto");
    }
    if (!read.opened) {
        // A file that is there but cannot be read still holds a table: keep it at the save.
        if (read.error != ENOENT) gDamagedFiles.insert(fileName);
        say("Errore nell'apertura in lettura del file " + fileName);
        return;
    }
    if (!read.decoded.clean()) {
        gDamagedFiles.insert(fileName);
        say("File " + fileName + " danneggiato al byte " + std::to_string(read.decoded.offset) +
            ": " + datafile::describeItalian(read.decoded) + "; tenuti i " +
            std::to_string(keptCount) + " record precedenti, il resto \xE8 ignorato");
    }
}

bool AiPlayer::saveFailed() { return gSaveFailed; }

bool AiPlayer::ownDataFile(const std::string& fileName, DataFileLock& lock) {
    switch (lock.acquire(fileName)) {
        case DataFileLock::Status::Busy:
            writeLine(std::cerr,
                      "Il file " + fileName + " \xE8 in uso da un'altra esecuzione del programma");
            return false;
        case DataFileLock::Status::NotAFile:
            writeLine(std::cerr, "Il file di blocco " + lock.lockPath() +
                                     " non \xE8 un file regolare: il file " + fileName +
                                     " non viene usato");
            return false;
        default:
            return true;
    }
}

void AiPlayer::deleteData() {
    say("Numero stati in mem:" + std::to_string(states.size()));
    for (auto& entry : states) delete entry.second;
    states.clear();
}

/*
 * Applies the value updates the learning players share and ties the program's table to its file.
 * During a game each learnAndMove call first corrects the player's previous move, using the
 * position now reached, then plays the new one; learnFromEnd settles the last move, which has no
 * later position to learn from. The caller keeps the previous record and action between these
 * calls. Saving, loading and deleting work on the program's table, even when a player was built
 * with another one.
 */
#include "learning/AiPlayer.h"

#include <algorithm>
#include <iostream>
#include <new>
#include <vector>

#include "base/Console.h"
#include "board/Common.h"
#include "board/StdState.h"
#include "learning/Learning.h"
#include "learning/Lessons.h"
#include "learning/Table.h"
#include "learning/TableStore.h"
#include "storage/DataFileStore.h"

std::map<unsigned int, AiState*> AiPlayer::states;
boost::recursive_mutex AiPlayer::threadMutex;

namespace {

// The table owns its records for the life of the process. Defined after `states`, this is
// destroyed before it, so the records go with the table instead of being left behind at exit.
struct ReleaseRecordsAtExit {
    ~ReleaseRecordsAtExit() {
        for (auto& entry : AiPlayer::states) delete entry.second;
        AiPlayer::states.clear();
        try {
            learning::Table::program().forgetFound();
        } catch (const std::bad_alloc&) {
            // The program's table was never made (memory ran out first): it has found nothing.
        }
    }
} releaseRecordsAtExit;

void say(const std::string& line) { writeLine(std::cout, line); }

}  // namespace

AiPlayer::AiPlayer(const std::string& name, int sign)
    : AiPlayer(name, sign, learning::Table::program()) {}

AiPlayer::AiPlayer(const std::string& name, int sign, learning::Table& table)
    : name(name), sign(static_cast<char>(sign)), table(table) {}

AiPlayer::~AiPlayer() {}

std::string AiPlayer::toString() { return name; }

char AiPlayer::getSign() { return sign; }

AiState* AiPlayer::lookupState(IState* position) { return table.findOrCreate(position); }

// Compares board ids, not pointers, so a different object holding the same position still reuses
// the remembered record.
AiState* AiPlayer::recordOf(IState* position) {
    const unsigned int id = position->getBoardId();
    if (!lastRecord || lastRecord->getBoardId() != id) lastRecord = lookupState(position);
    return lastRecord;
}

// Keeps a second copy in `copied`, so `to` must not be that array. learnAndMove can then see the
// very numbers a choice was based on.
std::size_t AiPlayer::copyValues(AiState* record, float* to) {
    const std::size_t count = table.copyValues(record, to);
    std::copy_n(to, count, copied.begin());
    copiedFrom = record;
    return count;
}

IState* AiPlayer::learnAndMove(IState* state, char action, AiState*& prevState, char& prevAction,
                               float alfa, float delta) {
    AiState* record = recordOf(state);
    if (prevState) {
        // Forgets any copy from an earlier choice: only a copyValues call made inside the
        // getAction below may mark the copy as current.
        copiedFrom = nullptr;
        const char target = getAction(record);
        // The target's value as the choice saw it, when the choice read the record.
        float next = 0.0f;
        if (copiedFrom == record) {
            // Values lie in the order of the record's moves, so the action's place there is its
            // index: with moves 0, 4, 8 and target 4, copied[1] is used. A target not in the list
            // counts as 0.
            const std::vector<char>& moves = record->moves();
            const auto at = std::find(moves.begin(), moves.end(), target);
            next = at == moves.end() ? 0.0f : copied[static_cast<std::size_t>(at - moves.begin())];
        } else {
            next = table.valueOf(record, target);
        }
        // Opened only once the target's value is known, and kept to the end of the block, so no
        // other change to this record falls between reading the old value and storing the new one.
        learning::Table::Change change(table, prevState);
        const float oldValue = change.value(prevAction);
        const float newValue = learning::stepUpdate(oldValue, next, delta, alfa);
        change.set(prevAction, newValue);
        learning::printUpdate(prevState, prevAction, oldValue, newValue);
        learning::note({prevState->getBoardId(), prevAction, oldValue, learning::kStepReward,
                        /*final=*/false, next, alfa, delta, newValue});
    }
    // The record kept is that of the position before the move, paired with the action taken there;
    // the next call updates that pair.
    IState* successor = board::afterMove(state, action, sign);
    prevAction = action;
    prevState = record;
    return successor;
}

// `prevState` comes by value, so the caller's pointer stays set: a second call for the same game
// would apply the reward again.
void AiPlayer::learnFromEnd(IState* state, AiState* prevState, char prevAction, float alfa,
                            float delta) {
    const float reward = learning::finalReward(state->getWinner(), sign);
    if (!prevState) return;  // never moved: nothing to learn
    learning::Table::Change change(table, prevState);
    const float oldValue = change.value(prevAction);
    const float newValue = learning::finalUpdate(oldValue, reward, alfa);
    learning::printUpdate(prevState, prevAction, oldValue, newValue);
    change.set(prevAction, newValue);
    learning::note({prevState->getBoardId(), prevAction, oldValue, reward, /*final=*/true, 0, alfa,
                    delta, newValue});
}

std::string AiPlayer::saveLine(const std::string& fileName) {
    return "AiPlayer::saveData(" + console::named(fileName) + ")";
}

std::string AiPlayer::cannotReadLine(const std::string& fileName) {
    return "Errore nell'apertura in lettura del file " + console::named(fileName);
}

std::string AiPlayer::cannotWriteLine(const std::string& fileName) {
    return "Errore nell'apertura in scrittura del file " + console::named(fileName);
}

void AiPlayer::saveData(const std::string& fileName) {
    say(saveLine(fileName));
    if (!learning::save(fileName, learning::Table::program()).ok()) {
        say(cannotWriteLine(fileName));
    }
}

void AiPlayer::loadData(const std::string& fileName) {
    const storage::Outcome read = learning::load(fileName, learning::Table::program());
    if (!read.ok() && read.kind != storage::Kind::Damaged) say(cannotReadLine(fileName));
}

// Players may still point at these records through lastRecord or their previous move, so none may
// play on after this.
void AiPlayer::deleteData() {
    say("Numero stati in mem:" + std::to_string(states.size()));
    for (auto& entry : states) delete entry.second;
    states.clear();
    learning::Table::program().forgetFound();
}

#pragma once
// Base of the learning players and keeper of the program's table: the process-wide records,
// keyed by board id, the one recursive lock that guards them (the table as a whole; while
// players play, a record's values have a lighter lock of their own, learning/Table.h), and the
// data file they are kept in between runs. A player learns into the table it is given, the
// program's own unless it is handed another.

#include <array>
#include <boost/thread/recursive_mutex.hpp>
#include <cstddef>
#include <map>
#include <string>

#include "board/AiState.h"
#include "board/StdState.h"
#include "players/IPlayer.h"

namespace learning {
class Table;
}

class AiPlayer : public IPlayer {
public:
    // A player of the program's table.
    AiPlayer(const std::string& name, int sign);
    // A player of `table`, which must outlive it.
    AiPlayer(const std::string& name, int sign, learning::Table& table);
    ~AiPlayer() override;

    std::string toString() override;
    char getSign() override;

    // Owned records, never removed while players run, so a player may keep a pointer to one.
    static std::map<unsigned int, AiState*> states;
    static boost::recursive_mutex threadMutex;

    // The program's table's save and load, with the lines the program's description gives
    // them; the program's own runs take the same way to the file and word every other outcome
    // themselves. saveData prints "AiPlayer::saveData(NAME)", then replaces the file through
    // the safe save, and when that fails says only that the file could not be opened for
    // writing. loadData adds the file's records, keeping a record the table already has, and
    // says only that the file could not be opened for reading when it could not be read; a
    // damaged file gives the records before its first bad record. Neither takes the lock: call
    // them while no learning player is playing.
    static void saveData(const std::string& fileName);
    static void loadData(const std::string& fileName);
    // Prints the number of records and frees them all.
    static void deleteData();

    // Those lines, without their newline, the name as the console shows it.
    static std::string saveLine(const std::string& fileName);
    static std::string cannotReadLine(const std::string& fileName);
    static std::string cannotWriteLine(const std::string& fileName);

protected:
    // The record of `position`, created on first sight.
    AiState* lookupState(IState* position);
    // The same, remembering the last record this player found: a move looks up one position
    // two or three times (the choice, the update, the update's target), and records are never
    // replaced while players play.
    AiState* recordOf(IState* position);
    // The values of a record of this player's table, copied into `to` (room for nine) as
    // Table::copyValues copies them; their count.
    std::size_t copyValues(AiState* record, float* to);

    // What takeAction does in both agents: pull the previous move's value towards the
    // discounted value of the move this player's own getAction picks in `state`, print the
    // update, remember this move and return the successor position. Only the work on values
    // takes a lock: the update holds the lock of the record it changes (Table::Change) while it
    // reads, stores and prints; the choice copies values without one.
    IState* learnAndMove(IState* state, char action, AiState*& prevState, char& prevAction,
                         float alfa, float delta);
    // What gameEnded does in both agents: pull the last move's value towards the reward.
    void learnFromEnd(IState* state, AiState* prevState, char prevAction, float alfa, float delta);

private:
    std::string name;
    char sign;
    learning::Table& table;
    AiState* lastRecord = nullptr;
    // The values copyValues last copied, and the record they are of: the update after a move
    // bootstraps from the value of the move its getAction chose from them.
    AiState* copiedFrom = nullptr;
    std::array<float, board::kCells> copied{};
};

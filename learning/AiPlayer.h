#pragma once
// Base of the learning players and keeper of the program's table: the process-wide records,
// keyed by board id, the one recursive lock that guards them and every record in them, and
// the data file they are kept in between runs. A player learns into the table it is given,
// the program's own unless it is handed another (learning/Table.h).

#include <boost/thread/recursive_mutex.hpp>
#include <map>
#include <string>

#include "board/AiState.h"
#include "players/IPlayer.h"

class DataFileLock;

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

    // Writes the whole table. The new file replaces the old one only once it is complete and on
    // disk; a failed save says so and leaves the old file as it was. Takes no lock: call it
    // while no learning player is playing.
    static void saveData(const std::string& fileName);
    // Adds the file's records to the table, keeping a record the table already has. A damaged
    // file is read up to its first bad record, which is reported, and is kept beside the data
    // file as <name>.damaged when the next save replaces it.
    static void loadData(const std::string& fileName);
    // Whether the last saveData left the data file without the table: it said so on both
    // streams, and the run has failed.
    static bool saveFailed();
    // Claims the data file for this run through `lock`. False, with a line on standard error,
    // when another run holds it or its lock file is not a regular file: the run must then touch
    // nothing. A file that cannot be locked at all is used without the lock.
    static bool ownDataFile(const std::string& fileName, DataFileLock& lock);
    // Whether a save of the data file could happen now (storage/DataFileStore.h, checkSave).
    // False, with a line on standard error naming the file and the reason, when it could not:
    // a training run then plays no game.
    static bool canSaveData(const std::string& fileName);
    // Prints the number of records and frees them all.
    static void deleteData();

protected:
    // The table this player plays from and learns into.
    learning::Table& records() { return table; }
    // The record of `position`, created on first sight. The caller holds the table's lock.
    AiState* lookupState(IState* position);
    // The same, remembering the last record this player found: a move looks up one position
    // two or three times (the choice, the update, the update's target), and records are never
    // replaced while players play.
    AiState* recordOf(IState* position);

    // What takeAction does in both agents: under the lock, pull the previous move's value
    // towards the discounted value of the move this player's own getAction picks in `state`
    // (which re-enters the recursive lock), print the update, remember this move and return
    // the successor position.
    IState* learnAndMove(IState* state, char action, AiState*& prevState, char& prevAction,
                         float alfa, float delta);
    // What gameEnded does in both agents: pull the last move's value towards the reward.
    void learnFromEnd(IState* state, AiState* prevState, char prevAction, float alfa);

private:
    std::string name;
    char sign;
    learning::Table& table;
    AiState* lastRecord = nullptr;
};

#pragma once
// A table of learned records, one per board id, with the one lock that guards it and every
// record in it: what the learning agents play from and learn into, what the judge reads and
// what the data file holds. Tables are objects, so a process may hold several (a test, two
// experiments side by side, a host that embeds the agents); the program's own is
// Table::program(), whose records are AiPlayer::states under AiPlayer::threadMutex, as the
// program's classes keep them. A table's load and save are learning/TableStore.h's. Every operation
// takes the lock itself; it is recursive, so a caller that already holds it may call them too.
//
// A table owns its records and never removes one while players play: a player may keep a
// pointer to a record from one move to the next. clear() is for a caller that reads its file
// again, when no player holds a record.

#include <boost/thread/recursive_mutex.hpp>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "board/AiState.h"
#include "board/IState.h"
#include "storage/DataFile.h"

namespace learning {

class Table {
public:
    // An empty table of its own.
    Table();
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    // The program's table: its records are AiPlayer::states, its lock AiPlayer::threadMutex.
    static Table& program();

    // The record of `position`, created from its board on first sight (every move at 0).
    AiState* findOrCreate(IState* position);

    // Inserts a stored record unless the table already has one for `id`, which is then kept,
    // as the data file's loader does. True when it was inserted.
    bool insertIfAbsent(unsigned int id, std::vector<char> actions, std::vector<float> qValues,
                        int winner);
    // The same for a record read from the data file, whose contents it takes.
    void add(datafile::Record& record);

    // A copy of what the table holds for a board, taken under the lock.
    struct Values {
        bool found = false;         // the table has a record of the board
        std::vector<char> actions;  // its moves; the free cells when there is no record
        std::vector<float> values;  // one per move; all 0 when there is no record
    };
    Values valuesOf(unsigned int id, const std::vector<char>& cells) const;

    // Whether some update has touched the record: it holds a value other than 0. Records of
    // zeros are made by merely meeting a position.
    static bool trained(const std::vector<float>& values);
    bool trained(unsigned int id) const;

    std::size_t size() const;

    // Removes every record, saying nothing. No player may hold a record meanwhile.
    void clear();
    // Forgets every record findOrCreate has found: call it, under the lock, once records have
    // left the table other than through clear() (AiPlayer::deleteData empties the program's).
    void forgetFound();

    // Calls `visit` on every record in ascending board id, under the lock.
    void forEach(const std::function<void(AiState&)>& visit) const;

    // The whole table as the data file holds it.
    std::string encode() const;

    // The lock, for a player whose move works on several records at once.
    boost::recursive_mutex& mutex() const { return lock; }

    // Holds the table's lock for the life of the object, so that several reads see one version
    // of the table: a judgement of it and the bytes of what was judged.
    class Hold {
    public:
        explicit Hold(const Table& table);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        boost::recursive_mutex& lock;
    };

private:
    using Map = std::map<unsigned int, AiState*>;
    Table(Map& records, boost::recursive_mutex& lock);
    bool insert(std::unique_ptr<AiState> record);

    // A table of its own keeps its records and lock here; the program's are elsewhere.
    Map ownRecords;
    boost::recursive_mutex ownLock;
    Map& records;
    boost::recursive_mutex& lock;
    // The records findOrCreate has met, by board id, beside the map: finding one is then a
    // single load rather than a walk down a tree of thousands of nodes whose every turn is a
    // branch mispredicted, and a training run finds a record at every move. Read and written
    // under the lock, and emptied whenever records leave the map.
    std::unique_ptr<AiState*[]> found;
};

}  // namespace learning

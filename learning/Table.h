#pragma once
// A table of learned records, one per board id, with the locks that guard it and every record
// in it: what the learning agents play from and learn into, what the judge reads and
// what the data file holds. Tables are objects, so a process may hold several (a test, two
// experiments side by side, a host that embeds the agents); the program's own is
// Table::program(), whose records are AiPlayer::states under AiPlayer::threadMutex, as the
// program's classes keep them. A table's load and save are learning/TableStore.h's. Every operation
// takes the lock itself; it is recursive, so a caller that already holds it may call them too.
//
// Players that learn at once on several threads would queue at that one lock at every move,
// so their work on values takes none or a lighter one. A record's id and moves never change
// once it is made, so finding a record already met takes no lock, nor does copying its values,
// which copies again when a change came in between (copyValues); a change takes the lock of
// its record, one of a set that the records are spread over by board id (Change). Adding a
// record, and whatever reads or changes the table as a whole (the loops over every record,
// clear, Hold), takes the table's lock, and the whole-table work takes every record's lock
// with it, so that it sees one version of every value.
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

    // The values of a record of this table, one per move (at most nine), copied into `to` as
    // they stand between changes; their count. It takes no lock: a change made meanwhile has
    // it copy again.
    std::size_t copyValues(AiState* record, float* to) const;
    // The value of `action` in a record of this table, likewise; 0 when it has no such move.
    float valueOf(AiState* record, char action) const;

    // Holds the lock of one record's values for a change of them and its update line. The lock
    // is taken once the record's last update line has gone to the console writer, or is
    // earlier among the calling thread's own lines (console::OwnLines): a worker whose record
    // was last changed by another one first hands over that worker's lines. The last line the
    // calling thread writes while holding it becomes the record's. So the update lines of a
    // record come out in the order of its changes, each with the value the table had,
    // whichever workers made them.
    class Change {
    public:
        Change(const Table& table, AiState* record);
        ~Change();
        Change(const Change&) = delete;
        Change& operator=(const Change&) = delete;

        // The value of `action`, 0 when the record has no such move.
        float value(char action) const;
        // Stores `value` for every entry of `action`, as updateQ does, so that a copy made
        // meanwhile without the lock (copyValues) sees either the old values or the new.
        void set(char action, float value);

    private:
        const Table& table;
        AiState* record;
        unsigned int key;
        bool whole;  // the calling thread holds the whole table already
    };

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

    // Holds the whole table for the life of the object (its lock and every record's), so that
    // several reads see one version of the table: a judgement of it and the bytes of what was
    // judged.
    class Hold {
    public:
        explicit Hold(const Table& table);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        const Table& table;
        const Table* outer;
    };

private:
    using Map = std::map<unsigned int, AiState*>;
    Table(Map& records, boost::recursive_mutex& lock);
    bool insert(std::unique_ptr<AiState> record);
    void holdWhole() const;
    void releaseWhole() const;
    // `read(record)` under the record's lock; the caller holds the table's.
    template <typename Read>
    auto readRecord(AiState& record, Read read) const;

    // A table of its own keeps its records and lock here; the program's are elsewhere.
    Map ownRecords;
    boost::recursive_mutex ownLock;
    Map& records;
    boost::recursive_mutex& lock;
    // The records findOrCreate has met, by board id, beside the map, with the record locks and
    // each record's last update line (Table.cpp).
    struct Index;
    std::unique_ptr<Index> index;
};

}  // namespace learning

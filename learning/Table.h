#pragma once
// The one way into the learning players' shared table (AiPlayer::states, guarded by
// AiPlayer::threadMutex) for everything outside the players and the data file's load and save:
// find a record, create one, insert one if its board is not there yet, visit them all, and
// encode the whole table as the data file holds it. Every function takes the lock itself; the
// lock is recursive, so a caller that already holds it may call them too.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "board/AiState.h"
#include "board/IState.h"

namespace table {

// The record of `position`, created from its board on first sight (every move at 0). The
// pointer stays valid for the rest of the process: records are never removed while players
// play.
AiState* findOrCreate(IState* position);

// Inserts a stored record unless the table already has one for `id`, which is then kept, as
// the data file's loader does. True when it was inserted.
bool insertIfAbsent(unsigned int id, std::vector<char> actions, std::vector<float> qValues,
                    int winner);

// A copy of what the table holds for a board, taken under the lock.
struct Values {
    bool found = false;         // the table has a record of the board
    std::vector<char> actions;  // its moves; the free cells when there is no record
    std::vector<float> values;  // one per move; all 0 when there is no record
};
Values valuesOf(unsigned int id, const std::vector<char>& cells);

// Whether some update has touched the record: it holds a value other than 0. Records of zeros
// are made by merely meeting a position.
bool trained(const std::vector<float>& values);
bool trained(unsigned int id);

std::size_t size();

// Removes every record, saying nothing: for a caller that reads its file again. No player may
// hold a record meanwhile.
void clear();
// Forgets every record findOrCreate has found: call it, under the lock, once records have left
// AiPlayer::states other than through clear().
void forgetFound();

// Calls `visit` on every record in ascending board id, under the lock.
void forEach(const std::function<void(AiState&)>& visit);

// The whole table as the data file holds it.
std::string encode();

// Holds the table's lock for the life of the object, so that several reads see one version of
// the table: a judgement of it and the bytes of what was judged.
class Hold {
public:
    Hold();
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
};

}  // namespace table

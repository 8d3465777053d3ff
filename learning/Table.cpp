#include "learning/Table.h"

#include <algorithm>
#include <boost/thread/locks.hpp>
#include <iterator>
#include <memory>
#include <utility>

#include "base/Check.h"
#include "board/StdState.h"
#include "learning/AiPlayer.h"
#include "storage/DataFile.h"

namespace table {

namespace {

using Guard = boost::unique_lock<boost::recursive_mutex>;

// The records findOrCreate has met, by board id, beside the map: finding one is then a single
// load rather than a walk down a tree of thousands of nodes whose every turn is a branch
// mispredicted, and a training run finds a record at every move. A plain array, so that it
// outlives every object with a destructor; read and written under the table's lock, and
// emptied whenever records leave the map.
AiState* gFound[board::kBoardIds];

void remember(unsigned int id, AiState* record) {
    if (id < board::kBoardIds) gFound[id] = record;
}

// Held in a unique_ptr until the map owns it, so that a failed insert frees the record.
bool insert(std::unique_ptr<AiState> record) {
    const auto placed = AiPlayer::states.emplace(record->getBoardId(), nullptr);
    if (placed.second) placed.first->second = record.release();
    return placed.second;
}

}  // namespace

AiState* findOrCreate(IState* position) {
    Guard guard(AiPlayer::threadMutex);
    const unsigned int id = position->getBoardId();
    if (id < board::kBoardIds && gFound[id]) return gFound[id];
    const auto found = AiPlayer::states.find(id);
    if (found != AiPlayer::states.end()) {
        remember(id, found->second);
        return found->second;
    }
    auto record = std::make_unique<AiState>(position->getBoard());
    AiState* raw = record.get();
    // The id was just found absent under the lock, so the map takes the record: were it refused,
    // the record would be freed and `raw` left dangling.
    const bool inserted = insert(std::move(record));
    TRISOLO_CHECK(inserted, "board id", id);
    remember(id, raw);
    return raw;
}

bool insertIfAbsent(unsigned int id, std::vector<char> actions, std::vector<float> qValues,
                    int winner) {
    Guard guard(AiPlayer::threadMutex);
    if (AiPlayer::states.count(id)) return false;
    return insert(std::make_unique<AiState>(id, std::move(actions), std::move(qValues), winner));
}

Values valuesOf(unsigned int id, const std::vector<char>& cells) {
    Values v;
    Guard guard(AiPlayer::threadMutex);
    const auto found = AiPlayer::states.find(id);
    if (found != AiPlayer::states.end()) {
        v.found = true;
        v.actions = found->second->getActionsAvailable();
        v.values = found->second->getQ();
        return v;
    }
    v.actions = board::freeCells(cells);
    v.values.assign(v.actions.size(), 0.0f);
    return v;
}

bool trained(const std::vector<float>& values) {
    for (float q : values) {
        if (q != 0) return true;
    }
    return false;
}

bool trained(unsigned int id) {
    Guard guard(AiPlayer::threadMutex);
    const auto found = AiPlayer::states.find(id);
    return found != AiPlayer::states.end() && trained(found->second->getQ());
}

void clear() {
    Guard guard(AiPlayer::threadMutex);
    for (auto& entry : AiPlayer::states) delete entry.second;
    AiPlayer::states.clear();
    forgetFound();
}

void forgetFound() {
    Guard guard(AiPlayer::threadMutex);
    std::fill(std::begin(gFound), std::end(gFound), nullptr);
}

std::size_t size() {
    Guard guard(AiPlayer::threadMutex);
    return AiPlayer::states.size();
}

void forEach(const std::function<void(AiState&)>& visit) {
    Guard guard(AiPlayer::threadMutex);
    for (auto& entry : AiPlayer::states) visit(*entry.second);
}

std::string encode() {
    std::string bytes;
    forEach([&](AiState& record) {
        datafile::appendRecord(bytes, record.getBoardId(), record.getActionsAvailable(),
                               record.getQ(), record.getWinner());
    });
    return bytes;
}

Hold::Hold() { AiPlayer::threadMutex.lock(); }

Hold::~Hold() { AiPlayer::threadMutex.unlock(); }

}  // namespace table

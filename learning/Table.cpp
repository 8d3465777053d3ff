#include "learning/Table.h"

#include <algorithm>
#include <boost/thread/locks.hpp>
#include <utility>

#include "base/Check.h"
#include "board/StdState.h"
#include "learning/AiPlayer.h"
#include "storage/DataFile.h"

namespace learning {

namespace {

using Guard = boost::unique_lock<boost::recursive_mutex>;

}  // namespace

Table::Table() : Table(ownRecords, ownLock) {}

Table::Table(Map& records, boost::recursive_mutex& lock)
    : records(records), lock(lock), found(new AiState*[board::kBoardIds]()) {}

Table::~Table() {
    // The program's records belong to AiPlayer::states; its table is never destroyed anyway.
    if (&records != &ownRecords) return;
    for (auto& entry : ownRecords) delete entry.second;
}

Table& Table::program() {
    // Never destroyed, so that the records' index outlives every object with a destructor,
    // the one that frees AiPlayer::states at exit included.
    static Table* const theProgram = new Table(AiPlayer::states, AiPlayer::threadMutex);
    return *theProgram;
}

// Held in a unique_ptr until the map owns it, so that a failed insert frees the record.
bool Table::insert(std::unique_ptr<AiState> record) {
    const auto placed = records.emplace(record->getBoardId(), nullptr);
    if (placed.second) placed.first->second = record.release();
    return placed.second;
}

AiState* Table::findOrCreate(IState* position) {
    Guard guard(lock);
    const unsigned int id = position->getBoardId();
    const bool indexed = id < board::kBoardIds;
    if (indexed && found[id]) return found[id];
    const auto there = records.find(id);
    if (there != records.end()) {
        if (indexed) found[id] = there->second;
        return there->second;
    }
    auto record = std::make_unique<AiState>(position->getBoard());
    AiState* raw = record.get();
    // The id was just found absent under the lock, so the map takes the record: were it
    // refused, the record would be freed and `raw` left dangling.
    const bool inserted = insert(std::move(record));
    TRISOLO_CHECK(inserted, "board id", id);
    if (indexed) found[id] = raw;
    return raw;
}

bool Table::insertIfAbsent(unsigned int id, std::vector<char> actions, std::vector<float> qValues,
                           int winner) {
    Guard guard(lock);
    if (records.count(id)) return false;
    return insert(std::make_unique<AiState>(id, std::move(actions), std::move(qValues), winner));
}

void Table::add(datafile::Record& r) {
    insertIfAbsent(r.id, std::move(r.actions), std::move(r.qValues), r.winner);
}

Table::Values Table::valuesOf(unsigned int id, const std::vector<char>& cells) const {
    Values v;
    Guard guard(lock);
    const auto there = records.find(id);
    if (there != records.end()) {
        v.found = true;
        v.actions = there->second->getActionsAvailable();
        v.values = there->second->getQ();
        return v;
    }
    v.actions = board::freeCells(cells);
    v.values.assign(v.actions.size(), 0.0f);
    return v;
}

bool Table::trained(const std::vector<float>& values) {
    for (float q : values) {
        if (q != 0) return true;
    }
    return false;
}

bool Table::trained(unsigned int id) const {
    Guard guard(lock);
    const auto there = records.find(id);
    return there != records.end() && trained(there->second->getQ());
}

std::size_t Table::size() const {
    Guard guard(lock);
    return records.size();
}

void Table::clear() {
    Guard guard(lock);
    for (auto& entry : records) delete entry.second;
    records.clear();
    forgetFound();
}

void Table::forgetFound() {
    Guard guard(lock);
    std::fill(found.get(), found.get() + board::kBoardIds, nullptr);
}

void Table::forEach(const std::function<void(AiState&)>& visit) const {
    Guard guard(lock);
    for (auto& entry : records) visit(*entry.second);
}

std::string Table::encode() const {
    std::string bytes;
    forEach([&](AiState& record) {
        datafile::appendRecord(bytes, record.getBoardId(), record.getActionsAvailable(),
                               record.getQ(), record.getWinner());
    });
    return bytes;
}

Table::Hold::Hold(const Table& table) : lock(table.lock) { lock.lock(); }

Table::Hold::~Hold() { lock.unlock(); }

}  // namespace learning

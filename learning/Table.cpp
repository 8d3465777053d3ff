#include "learning/Table.h"

#include <algorithm>
#include <atomic>
#include <boost/thread/locks.hpp>
#include <utility>

#include "base/Check.h"
#include "base/Console.h"
#include "base/Spin.h"
#include "board/StdState.h"
#include "learning/AiPlayer.h"
#include "storage/DataFile.h"

namespace learning {

namespace {

using Guard = boost::unique_lock<boost::recursive_mutex>;

// The lock of the values of the records of one stripe, and their version. A change takes the
// lock, and makes the version odd while it stores; a reader takes no lock (which every reader
// would have to move from cache to cache) but copies the values between two looks at an even
// version that did not move, and again when it did. Values are loaded and stored whole, as
// atomic words, since a copy may meet a store.
struct RecordLock {
    alignas(64) spin::Mutex changing;
    // On a line of its own: readers look at it without a care for the lock, waiters at the lock
    // without a care for it.
    alignas(64) std::atomic<unsigned int> version{0};
};

void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// A value loaded with acquire, so that the look at the version after it cannot come before
// it; stored with release, so that the odd version before it cannot come after it. Both are
// plain moves on x86, and need no fence, which ThreadSanitizer cannot follow.
float loadValue(const float* at) {
    float value;
    __atomic_load(at, &value, __ATOMIC_ACQUIRE);
    return value;
}

void storeValue(float* at, float value) { __atomic_store(at, &value, __ATOMIC_RELEASE); }

// Runs `copy`, which loads values of the records of `l`, until it ran while no change stored.
template <typename Copy>
void readConsistent(const RecordLock& l, Copy copy) {
    for (;;) {
        const unsigned int before = l.version.load(std::memory_order_acquire);
        if (before & 1u) {
            relax();
            continue;
        }
        copy();
        if (l.version.load(std::memory_order_relaxed) == before) return;
    }
}

// A table's record locks: enough that workers seldom meet at the same one, few enough that
// taking them all for a look at the whole table costs little.
constexpr unsigned int kRecordLocks = 256;
// The slot of every board id beyond the board's (a position of cells other than 0, 1 and 2,
// which no game reaches) is the one after the board's.
constexpr unsigned int kSlots = board::kBoardIds + 1;

unsigned int keyOf(unsigned int id) { return id < board::kBoardIds ? id : board::kBoardIds; }

// Spreads the ids over the locks, so that the few positions every game meets (the empty
// board and the boards of one mark) are on locks of their own.
unsigned int lockOf(unsigned int key) { return (key * 2654435761u) >> 24; }

// The table whose every lock the calling thread holds (Hold), so that a record lock it would
// take for one record is taken already.
thread_local const Table* tWhole = nullptr;

// Room for the longest update line: an id's, a move's and two values' digits and the words
// between them.
constexpr std::size_t kUpdateLineRoom = 128;

}  // namespace

struct Table::Index {
    // The records, each published with its contents once made, so that a player finds it
    // without a lock.
    std::unique_ptr<std::atomic<AiState*>[]> records =
        std::make_unique<std::atomic<AiState*>[]>(kSlots);
    // The last update line of each record, changed under the record's lock: apart from the
    // records, which every move reads, since every update writes it.
    std::unique_ptr<std::atomic<console::Mark>[]> lastLines =
        std::make_unique<std::atomic<console::Mark>[]>(kSlots);
    mutable RecordLock locks[kRecordLocks];
    // How many of the calling thread's holds of the table's lock hold every record lock too:
    // changed only by the thread that holds the table's lock.
    int wholeDepth = 0;

    RecordLock& lockFor(unsigned int key) { return locks[lockOf(key)]; }
};

Table::Table() : Table(ownRecords, ownLock) {}

Table::Table(Map& records, boost::recursive_mutex& lock)
    : records(records), lock(lock), index(new Index) {
    static_assert(kRecordLocks == 256, "lockOf keeps the top 8 bits of a 32-bit product");
}

Table::~Table() {
    // The program's records belong to AiPlayer::states; its table is never destroyed anyway.
    if (&records != &ownRecords) return;
    for (auto& entry : ownRecords) delete entry.second;
}

void Table::holdWhole() const {
    lock.lock();
    if (index->wholeDepth++ == 0) {
        for (RecordLock& l : index->locks) l.changing.lock();
    }
}

void Table::releaseWhole() const {
    if (--index->wholeDepth == 0) {
        for (RecordLock& l : index->locks) l.changing.unlock();
    }
    lock.unlock();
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
    const unsigned int id = position->getBoardId();
    const bool indexed = id < board::kBoardIds;
    // A record met before is found with one load and no lock: its id and moves never change,
    // and it stays in the table while players play.
    if (indexed) {
        if (AiState* known = index->records[id].load(std::memory_order_acquire)) return known;
    }
    Guard guard(lock);
    const auto there = records.find(id);
    if (there != records.end()) {
        if (indexed) index->records[id].store(there->second, std::memory_order_release);
        return there->second;
    }
    auto record = std::make_unique<AiState>(position->getBoard());
    AiState* raw = record.get();
    // The id was just found absent under the lock, so the map takes the record: were it
    // refused, the record would be freed and `raw` left dangling.
    const bool inserted = insert(std::move(record));
    TRISOLO_CHECK(inserted, "board id", id);
    if (indexed) index->records[id].store(raw, std::memory_order_release);
    return raw;
}

std::size_t Table::copyValues(AiState* record, float* to) const {
    const std::vector<float>& values = record->values();
    const std::size_t count = values.size();
    TRISOLO_CHECK(count <= board::kCells, "board id", record->getBoardId(), "values", count);
    const float* from = values.data();
    readConsistent(index->lockFor(keyOf(record->getBoardId())), [&] {
        for (std::size_t k = 0; k < count; ++k) to[k] = loadValue(from + k);
    });
    return count;
}

float Table::valueOf(AiState* record, char action) const {
    const std::vector<char>& moves = record->moves();
    const auto at = std::find(moves.begin(), moves.end(), action);
    if (at == moves.end()) return 0.0f;
    const float* value = record->values().data() + (at - moves.begin());
    float read = 0.0f;
    readConsistent(index->lockFor(keyOf(record->getBoardId())), [&] { read = loadValue(value); });
    return read;
}

Table::Change::Change(const Table& table, AiState* record)
    : table(table), record(record), key(keyOf(record->getBoardId())), whole(tWhole == &table) {
    // Made before the lock: the line written under it then goes into the thread's own buffer
    // without waiting for the writer.
    console::makeRoom(kUpdateLineRoom);
    const std::atomic<console::Mark>& lastLine = table.index->lastLines[key];
    // Handed over before the lock, so that other workers' changes of the records of this lock
    // do not wait for the writer meanwhile.
    console::handOver(lastLine.load(std::memory_order_relaxed));
    if (whole) return;
    RecordLock& l = table.index->lockFor(key);
    l.changing.lock();
    // Another change may have come first; its line is then the one to follow.
    console::handOver(lastLine.load(std::memory_order_relaxed));
}

Table::Change::~Change() {
    table.index->lastLines[key].store(console::lastLine(), std::memory_order_relaxed);
    if (!whole) table.index->lockFor(key).changing.unlock();
}

float Table::Change::value(char action) const { return record->getQ(action); }

void Table::Change::set(char action, float value) {
    RecordLock& l = table.index->lockFor(key);
    const unsigned int version = l.version.load(std::memory_order_relaxed);
    l.version.store(version + 1, std::memory_order_relaxed);
    const std::vector<char>& moves = record->moves();
    float* values = record->valuesInPlace();
    // Every entry for the move, as updateQ does.
    for (std::size_t k = 0; k < moves.size(); ++k) {
        if (moves[k] == action) storeValue(values + k, value);
    }
    l.version.store(version + 2, std::memory_order_release);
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

// The caller holds the table's lock, which keeps the record in the table.
template <typename Read>
auto Table::readRecord(AiState& record, Read read) const {
    if (tWhole == this) return read(record);
    std::lock_guard<spin::Mutex> hold(index->lockFor(keyOf(record.getBoardId())).changing);
    return read(record);
}

Table::Values Table::valuesOf(unsigned int id, const std::vector<char>& cells) const {
    Values v;
    Guard guard(lock);
    const auto there = records.find(id);
    if (there != records.end()) {
        v.found = true;
        v.actions = there->second->getActionsAvailable();
        v.values = readRecord(*there->second, [](AiState& r) { return r.getQ(); });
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
    return there != records.end() &&
           readRecord(*there->second, [](AiState& r) { return trained(r.values()); });
}

std::size_t Table::size() const {
    Guard guard(lock);
    return records.size();
}

void Table::clear() {
    const Hold whole(*this);
    for (auto& entry : records) delete entry.second;
    records.clear();
    forgetFound();
}

void Table::forgetFound() {
    const Hold whole(*this);
    for (unsigned int k = 0; k < kSlots; ++k) {
        index->records[k].store(nullptr, std::memory_order_relaxed);
        index->lastLines[k].store(0, std::memory_order_relaxed);
    }
}

void Table::forEach(const std::function<void(AiState&)>& visit) const {
    const Hold whole(*this);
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

Table::Hold::Hold(const Table& table) : table(table), outer(tWhole) {
    table.holdWhole();
    tWhole = &table;
}

Table::Hold::~Hold() {
    tWhole = outer;
    table.releaseWhole();
}

}  // namespace learning

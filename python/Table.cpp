/*
 * Gives Python the tables of learned values, their records, and the ways in and out of them.
 * Copies, pickles and numpy arrays are all turned into data-file bytes and decoded again, so one
 * reader's rules hold for each of them, while load and save work on the file itself. A lookup
 * first goes through recordId, which turns the board to the mover's side, so that a position with
 * O to move finds the record kept for X. Records leave a table as copies, so what Python holds
 * stays as it was when the table learns on or is gone.
 */
#include "python/Table.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "board/AiState.h"
#include "board/StdState.h"
#include "learning/TableStore.h"
#include "python/Arguments.h"
#include "python/Classes.h"
#include "python/Errors.h"
#include "python/Exit.h"
#include "python/Numpy.h"
#include "service/Words.h"
#include "storage/DataFile.h"
#include "storage/DataFileLock.h"
#include "storage/DataFileStore.h"

namespace python {

namespace py = pybind11;
using learning::Table;

namespace {

// A record as Python sees it: a copy, taken under the table's lock.
struct Record {
    unsigned int id = 0;
    // Runs parallel to values: values[k] belongs to the cell moves[k], so the two must have the
    // same length.
    std::vector<char> moves;
    std::vector<float> values;
    // The data file's code: -1 while the game is not over, 0 for a draw, else the sign that won.
    int winner = -1;
};

// The callback only copies, and the Python objects are made by the callers once the walk is done.
// The order is that of forEach; iteration, items and to_numpy pass it on unchanged, and their
// promise of ascending ids depends on it.
std::vector<Record> recordsOf(const Table& table) {
    std::vector<Record> all;
    table.forEach([&](AiState& r) {
        all.push_back({r.getBoardId(), r.moves(), r.values(), r.getWinner()});
    });
    return all;
}

// Decodes data-file bytes into a new table, through the program's reader. `damage` hears where
// and why it stopped, when it did.
std::unique_ptr<Table> decoded(const std::string& bytes, datafile::DecodeResult& damage) {
    // Filled record by record, so after damage it holds those read before the bad one; the caller
    // decides whether such a partial table is of use.
    auto table = std::make_unique<Table>();
    // The source is given a pointer into `bytes`, which therefore has to stay unchanged until
    // decoding ends.
    datafile::MemorySource source(bytes.data(), bytes.size());
    damage = datafile::decodeRecords(source, [&](datafile::Record& r) { table->add(r); });
    return table;
}

std::unique_ptr<Table> fromBytes(const std::string& bytes) {
    datafile::DecodeResult damage;
    std::unique_ptr<Table> table = decoded(bytes, damage);
    if (!damage.clean()) {
        // Dressed as the outcome of a damaged file, with "<bytes>" for the name, so that bad bytes
        // raise through the same path as load. The partial table goes along with the error.
        storage::Outcome o;
        o.kind = storage::Kind::Damaged;
        o.file = "<bytes>";
        o.decoded = damage;
        raiseOutcome(o, py::str(o.file), std::move(table));
    }
    return table;
}

std::unique_ptr<Table> load(const py::handle& path) {
    // The name is taken from the Python object before the lock is given up, since the block below
    // must not touch Python.
    const std::string name = fileName(path);
    auto table = std::make_unique<Table>();
    storage::Outcome o;
    {
        // Nothing in this scope makes or raises a Python object; the outcome is carried out of it
        // and turned into an exception afterwards.
        const WithoutLock unlocked;
        o = learning::load(name, *table);
    }
    // Damage is split from the other failures because it alone has something to hand over: the
    // records read before the damaged one.
    if (o.kind == storage::Kind::Damaged) raiseOutcome(o, path, std::move(table));
    if (!o.ok()) raiseOutcome(o, path);
    return table;
}

// A file name the module made, as the caller's was given: bytes for bytes, else a str that
// the file system takes back as the same bytes (os.fsdecode).
py::object nameLike(const py::handle& given, const std::string& name) {
    // Only bytes get bytes back; a path object gets a str, as a str does.
    if (py::isinstance<py::bytes>(given)) return py::bytes(name);
    // Passed as bytes because a file name need not be valid UTF-8, which making a str directly
    // would demand.
    return py::module_::import("os").attr("fsdecode")(py::bytes(name));
}

py::list save(const Table& table, const py::handle& path) {
    const std::string name = fileName(path);
    storage::Outcome claimed;
    storage::Saved saved;
    {
        const WithoutLock unlocked;
        // Declared inside the scope and ahead of the claim, so that it outlives the save and goes
        // when the block ends, before any error is raised.
        storage::DataFileLock lock;
        claimed = storage::claim(name, lock);
        // Without the claim nothing is written, and `saved` keeps its default state; that is why
        // `claimed` has to be looked at first below.
        if (claimed.ok()) saved = learning::save(name, table);
    }
    if (!claimed.ok()) raiseOutcome(claimed, path);
    if (!saved.ok()) raiseOutcome(saved.outcome, path);
    py::list kept;
    // In these two outcomes ok() means that no copy was made; any other state carries the name of
    // the kept copy. The damaged one comes first in the list when there are both.
    for (const storage::Outcome* copy : {&saved.damagedCopy, &saved.changedCopy}) {
        if (!copy->ok()) kept.append(nameLike(path, copy->copy));
    }
    return kept;
}

// The record is that of the turned board, so for a position with O to move its id is not the
// position's own. The search walks the whole table, since forEach is not stopped at a match.
Record recordOf(const Table& table, const Position& position) {
    const unsigned int id = recordId(position);
    Record found;
    // A flag of its own, because 0 is a real board id and an empty Record could not show that
    // nothing was found.
    bool there = false;
    table.forEach([&](AiState& r) {
        if (r.getBoardId() != id) return;
        found = {id, r.moves(), r.values(), r.getWinner()};
        there = true;
    });
    // Raised after the walk, not inside the callback, so that no Python code runs while the table
    // is being walked.
    if (!there) throw py::key_error(py::repr(py::cast(position)).cast<std::string>());
    return found;
}

bool holds(const Table& table, const Position& position) {
    const unsigned int id = recordId(position);
    // Rebuilt from the id and not taken from the position, so that the id and the cells handed to
    // valuesOf describe the same turned board.
    const auto cells = board::cellsOf(id);
    return table.valuesOf(id, {cells.begin(), cells.end()}).found;
}

py::tuple toNumpy(const Table& table) {
    requireNumpy("Table.to_numpy");
    // One snapshot serves the row count, the ids and the values, so the three agree even if the
    // table changes afterwards.
    const std::vector<Record> all = recordsOf(table);
    const auto n = static_cast<py::ssize_t>(all.size());
    py::array_t<std::uint32_t> ids(n);
    py::array_t<float> values({n, py::ssize_t{9}});
    auto id = ids.mutable_unchecked<1>();
    auto value = values.mutable_unchecked<2>();
    for (py::ssize_t i = 0; i < n; ++i) {
        const Record& r = all[static_cast<std::size_t>(i)];
        id(i) = r.id;
        for (py::ssize_t cell = 0; cell < 9; ++cell) {
            // A new numpy array holds arbitrary memory, so each cell is set before the moves are
            // filled in. A record with moves 0 and 8 and values 0.5 and -1 becomes 0.5, seven NaN,
            // -1.
            value(i, cell) = std::numeric_limits<float>::quiet_NaN();
        }
        for (std::size_t k = 0; k < r.moves.size(); ++k) value(i, r.moves[k]) = r.values[k];
    }
    return py::make_tuple(ids, values);
}

// The ids as given, each checked to be a board id's size: an unsigned array is read as unsigned
// (so that 2**64 - 1 is said as itself), a signed one as signed.
template <class Whole>
std::vector<unsigned int> idsOf(const py::array& given) {
    // Widens any narrower integer type, such as int32, to the 64-bit one asked for, so a single
    // loop reads them all.
    const auto ids = py::array_t<Whole, py::array::c_style | py::array::forcecast>(given);
    // Guards the one-dimensional view below; fromNumpy has already refused other shapes by the
    // time it calls.
    if (ids.ndim() != 1) return {};
    std::vector<unsigned int> all;
    const auto id = ids.template unchecked<1>();
    for (py::ssize_t i = 0; i < ids.shape(0); ++i) {
        const Whole n = id(i);
        bool negative = false;
        // Compiled for signed types only, as an unsigned number cannot be below zero.
        if constexpr (std::is_signed_v<Whole>) negative = n < 0;
        // The bound is what 32 bits hold, not the last board id: 20000 passes this test, while
        // 4294967296 fails it instead of wrapping to 0.
        if (negative ||
            static_cast<unsigned long long>(n) > std::numeric_limits<std::uint32_t>::max()) {
            throw py::value_error("row " + std::to_string(i) + ": board id " + std::to_string(n) +
                                  " is not one");
        }
        all.push_back(static_cast<unsigned int>(n));
    }
    return all;
}

std::unique_ptr<Table> fromNumpy(const py::handle& idsObject, const py::handle& valuesObject) {
    requireNumpy("Table.from_numpy");
    // ensure gives an empty handle instead of throwing when numpy can make no array of the object,
    // so both arguments can be refused with one message.
    const auto idsGiven = py::array::ensure(idsObject);
    const auto valuesGiven = py::array::ensure(valuesObject);
    if (!idsGiven || !valuesGiven) {
        throw py::type_error("from_numpy wants arrays (or what numpy makes arrays of)");
    }
    const char kind = idsGiven.dtype().kind();
    // Floats and bools are refused and not converted, so an id of 1.5 is never cut to 1. An empty
    // Python list counts as floats to numpy, so even an empty table needs ids of an integer type.
    if (kind != 'i' && kind != 'u') {
        throw py::type_error("ids want whole numbers, not an array of " +
                             std::string(py::str(idsGiven.dtype())));
    }
    // Converted to 32-bit floats, the precision a table holds, so doubles are rounded here.
    const auto values = py::array_t<float, py::array::c_style | py::array::forcecast>(valuesGiven);
    // Has to come before the loops: they read through an unchecked view and index `ids` by the
    // rows of `values`.
    if (idsGiven.ndim() != 1 || values.ndim() != 2 || values.shape(1) != 9 ||
        values.shape(0) != idsGiven.shape(0)) {
        throw py::value_error("from_numpy wants ids of shape (N,) and values of shape (N, 9)");
    }
    const std::vector<unsigned int> ids =
        kind == 'u' ? idsOf<unsigned long long>(idsGiven) : idsOf<long long>(idsGiven);
    // Through the data file's own reader, so that a table made here obeys its rules.
    std::string bytes;
    const auto value = values.unchecked<2>();
    for (py::ssize_t i = 0; i < values.shape(0); ++i) {
        const unsigned int boardId = ids[static_cast<std::size_t>(i)];
        std::vector<char> moves;
        std::vector<float> qValues;
        for (py::ssize_t cell = 0; cell < 9; ++cell) {
            // NaN marks a cell that is no move, the reverse of to_numpy, and so can never come in
            // as a value. A row of nine NaN gives a record without moves.
            if (std::isnan(value(i, cell))) continue;
            moves.push_back(static_cast<char>(cell));
            qValues.push_back(value(i, cell));
        }
        const auto cells = board::cellsOf(boardId);
        // The arrays carry no winner code, so it is worked out from the board itself.
        const int winner = AiState(std::vector<char>(cells.begin(), cells.end())).getWinner();
        datafile::appendRecord(bytes, boardId, moves, qValues, winner);
    }
    datafile::DecodeResult damage;
    std::unique_ptr<Table> table = decoded(bytes, damage);
    if (!damage.clean()) {
        // Row i was appended as record i, so the number of records read before the damage is the
        // index of the bad row: with rows 0 and 1 read and the next refused, it says row 2.
        throw py::value_error("row " + std::to_string(damage.records) + ": " +
                              words::reason(damage));
    }
    return table;
}

// Each cell is widened to int first, because pybind11 turns a char into a one-letter str.
py::tuple asTuple(const std::vector<char>& moves) {
    py::list cells;
    for (const char c : moves) cells.append(static_cast<int>(c));
    return py::tuple(cells);
}

// The record a pickle names, held to the data file's bounds.
Record restoredRecord(const py::handle& id, const py::handle& moves, const py::handle& values,
                      const py::handle& winner) {
    Record r;
    r.id = static_cast<unsigned int>(
        wholeNumber("id", id, 0, board::kLastBoardId, "a board id from 0 to 19682"));
    // Takes anything that can be iterated, and each element has to pass cellOf, so the narrowing
    // to char loses nothing.
    for (const py::handle cell : py::iter(moves)) {
        r.moves.push_back(static_cast<char>(cellOf("a move", cell)));
    }
    for (const py::handle v : py::iter(values)) {
        r.values.push_back(static_cast<float>(*realNumberOrNone("a value", v, "a float")));
    }
    // The rest of the code reads values by the index of a move, as to_numpy does, so unequal
    // lengths must not get into a Record.
    if (r.values.size() != r.moves.size()) {
        throw py::value_error("a record has one value per move");
    }
    r.winner = static_cast<int>(wholeNumber("winner_code", winner, -1, 2));
    return r;
}

const char* const kTableDoc =
    R"(A table of learned values: one record per position met, with one value per
move. The learning agents play X, so the table holds X's values in the
positions where X is to move, whether X opened the game or O did; a position
where O is to move reads the record of its board with X and O swapped, so a
table's agent plays either side. Tables are independent objects; Table() is
an empty one.

Indexing takes a Position: len(t), position in t, t[position] (a Record,
KeyError when the table has none); iterating yields the positions of the
records in ascending board id.)";

}  // namespace

// Two positions that mirror each other in signs meet in one record. X alone on cell 4 is board 81
// with O to move; turned, the mark is a 2 and the id 162, the one looked up. Where nobody is to
// move the board is not turned.
unsigned int recordId(const Position& position) { return board::boardId(position.fromMover()); }

void bindTable(py::module_& m) {
    py::class_<Record> record(
        m, "Record", py::is_final(),
        "One record of a table: the moves of a position and their values; tables make them.");
    wholeInstancesOnly(record, Making::ByConstructor);
    record.def_readonly("id", &Record::id, "The board id of the record.")
        .def_property_readonly(
            "position", [](const Record& r) { return positionOf(r.id); },
            "The record's position, X to move (the table holds X's values).")
        .def_property_readonly(
            "moves", [](const Record& r) { return asTuple(r.moves); }, "The moves, cells 0 to 8.")
        .def_property_readonly(
            "values", [](const Record& r) { return py::tuple(py::cast(r.values)); },
            "The learned value of each move, in the order of moves.")
        .def_readonly("winner_code", &Record::winner,
                      "As the data file stores it: -1 not over, 0 a draw, 1 X won, 2 O won.")
        .def(
            "__repr__",
            [](const Record& r) {
                // The moves and values go through a Python dict so that Python formats them; the
                // angle brackets show that the text is no expression to evaluate.
                return "<Record " + std::to_string(r.id) + " " + positionOf(r.id).picture() + ": " +
                       std::string(py::repr(py::dict(py::arg("moves") = asTuple(r.moves),
                                                     py::arg("values") = py::cast(r.values)))) +
                       ">";
            },
            signedDoc("__repr__(self)", "The record's board, moves and values.").c_str());
    // The four arguments stand in the order restoredRecord takes them, and it checks them again
    // when the pickle is read.
    picklable(record, [](const Record& r) {
        return py::make_tuple(py::module_::import("trisolo._pickles").attr("record"),
                              py::make_tuple(r.id, asTuple(r.moves), py::cast(r.values), r.winner));
    });
    m.def(
        "_record", &restoredRecord, py::arg("id"), py::arg("moves"), py::arg("values"),
        py::arg("winner_code"),
        signedDoc("_record(id, moves, values, winner_code)", "The record a pickle names.").c_str());

    // pybind11 holds the object in a unique_ptr by default, so load, from_numpy and the copies
    // hand their table to Python without another copy, and Python then owns it.
    py::class_<Table> table(m, "Table", py::is_final(), signedDoc("Table()", kTableDoc).c_str());
    wholeInstancesOnly(table, Making::ByConstructor);
    table.def(py::init<>(), signedDoc("__init__(self)", "An empty table.").c_str())
        .def_static(
            "load", &load, py::arg("path"),
            signedDoc("load(path)",
                      R"(The table of the data file `path` (a str, bytes or os.PathLike), read by
the program's own reader. FileNotFoundError when there is none;
DamagedFileError (with the offset, the reason and the records read before
it) when a record is damaged; PermissionError, and FileError for any other
refusal of the name. Errors carry the name as given.)")
                .c_str())
        .def("save", &save, py::arg("path"),
             signedDoc(
                 "save(self, path)",
                 R"(Saves the table to `path` as the program does: under the file's lock, into a
temporary file renamed over the old one, so that a failed save leaves the
old file whole. A file that loaded damaged, or that someone else changed
meanwhile, is kept beside it first (`.damaged`, `.changed`): returns the
names of the copies kept, usually none (bytes when `path` is bytes).
FileLockedError when another run holds the file; FileNotFoundError,
PermissionError or FileError when it cannot be written.)")
                 .c_str())
        .def(
            "__len__", [](const Table& t) { return t.size(); },
            signedDoc("__len__(self)", "The number of records.").c_str())
        .def(
            "__contains__", &holds, py::arg("position"),
            signedDoc("__contains__(self, position)", "Whether the position has a record.").c_str())
        .def("__getitem__", &recordOf, py::arg("position"),
             signedDoc("__getitem__(self, position)",
                       "The position's Record; KeyError when it has none.")
                 .c_str())
        .def(
            "__iter__",
            [](const Table& t) {
                // The list is complete before iteration starts, so a table that changes during a
                // Python loop does not disturb it. The iterator keeps the list alive.
                py::list positions;
                for (const Record& r : recordsOf(t)) positions.append(positionOf(r.id));
                return py::iter(positions);
            },
            signedDoc("__iter__(self)", "The positions of the records, in ascending board id.")
                .c_str())
        .def(
            "items",
            [](const Table& t) {
                py::list pairs;
                // The temporary vector lives until the loop ends, and the reference is not const
                // so that each record can be moved into its tuple.
                for (Record& r : recordsOf(t)) {
                    // Made before the record is moved from, so it does not depend on what the move
                    // leaves behind.
                    const Position p = positionOf(r.id);
                    pairs.append(py::make_tuple(p, std::move(r)));
                }
                return pairs;
            },
            signedDoc("items(self)", "(position, record) for every record, in ascending board id.")
                .c_str())
        .def(
            "to_numpy", &toNumpy,
            signedDoc("to_numpy(self)",
                      R"((ids, values): ids a uint32 array of N board ids in ascending order, values
a float32 array (N, 9) of each record's value per cell, NaN where the cell
is no move of the record. Copies. Needs numpy.)")
                .c_str())
        .def_static(
            "from_numpy", &fromNumpy, py::arg("ids"), py::arg("values"),
            signedDoc("from_numpy(ids, values)",
                      R"(A table of the records `ids` and `values` describe, as to_numpy gives them,
checked by the data file's rules (ValueError names the row and the rule).
Needs numpy.)")
                .c_str())
        .def(
            "copy", [](const Table& t) { return fromBytes(t.encode()); },
            signedDoc("copy(self)", "An independent copy.").c_str())
        .def(
            "__copy__", [](const Table& t) { return fromBytes(t.encode()); },
            signedDoc("__copy__(self)", "An independent copy.").c_str())
        .def(
            "__deepcopy__", [](const Table& t, const py::handle&) { return fromBytes(t.encode()); },
            py::arg("memo"), signedDoc("__deepcopy__(self, memo)", "An independent copy.").c_str())
        .def(
            "__eq__",
            [](const Table& a, const py::object& other) {
                // The type is tested first, since the cast would throw on any other object. Both
                // tables are encoded in full, so the cost grows with their size even when they
                // differ early.
                return py::isinstance<Table>(other) &&
                       a.encode() == other.cast<const Table&>().encode();
            },
            py::arg("other"),
            signedDoc("__eq__(self, other)", "The same records, as the file's bytes say.").c_str())
        .def(
            "__repr__",
            [](const Table& t) {
                return "<trisolo.Table of " + std::to_string(t.size()) + " records>";
            },
            signedDoc("__repr__(self)", "How many records.").c_str());
    // The whole table travels as data-file bytes, made when it is pickled; what it learns later is
    // not in the pickle.
    picklable(table, [](const Table& t) {
        return py::make_tuple(py::module_::import("trisolo._pickles").attr("table"),
                              py::make_tuple(py::bytes(t.encode())));
    });
    // Damaged bytes raise here as they do in fromBytes, so a broken pickle yields an error and not
    // a shorter table.
    m.def(
        "_table", [](const py::bytes& data) { return fromBytes(data.cast<std::string>()); },
        py::arg("data"),
        signedDoc("_table(data)",
                  "The table of the data file's bytes `data`, through the program's reader.")
            .c_str());
}

}  // namespace python

#include "python/Table.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "board/AiState.h"
#include "board/StdState.h"
#include "learning/TableStore.h"
#include "python/Errors.h"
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
    std::vector<char> moves;
    std::vector<float> values;
    int winner = -1;
};

std::vector<Record> recordsOf(const Table& table) {
    std::vector<Record> all;
    table.forEach([&](AiState& r) {
        all.push_back({r.getBoardId(), r.moves(), r.values(), r.getWinner()});
    });
    return all;
}

// A path as Python gives it (str, bytes or os.PathLike), as the bytes the file system takes.
std::string pathOf(const py::object& path) {
    return py::module_::import("os").attr("fsencode")(path).cast<std::string>();
}

// Decodes data-file bytes into a new table, through the program's reader. `damage` hears where
// and why it stopped, when it did.
std::unique_ptr<Table> decoded(const std::string& bytes, datafile::DecodeResult& damage) {
    auto table = std::make_unique<Table>();
    datafile::MemorySource source(bytes.data(), bytes.size());
    damage = datafile::decodeRecords(source, [&](datafile::Record& r) { table->add(r); });
    return table;
}

std::unique_ptr<Table> fromBytes(const std::string& bytes) {
    datafile::DecodeResult damage;
    std::unique_ptr<Table> table = decoded(bytes, damage);
    if (!damage.clean()) {
        storage::Outcome o;
        o.kind = storage::Kind::Damaged;
        o.file = "<bytes>";
        o.decoded = damage;
        raiseOutcome(o, std::move(table));
    }
    return table;
}

std::unique_ptr<Table> load(const py::object& path) {
    const std::string name = pathOf(path);
    auto table = std::make_unique<Table>();
    storage::Outcome o;
    {
        const py::gil_scoped_release release;
        o = learning::load(name, *table);
    }
    if (o.kind == storage::Kind::Damaged) raiseOutcome(o, std::move(table));
    if (!o.ok()) raiseOutcome(o);
    return table;
}

py::list save(const Table& table, const py::object& path) {
    const std::string name = pathOf(path);
    storage::Outcome claimed;
    storage::Saved saved;
    {
        const py::gil_scoped_release release;
        storage::DataFileLock lock;
        claimed = storage::claim(name, lock);
        if (claimed.ok()) saved = learning::save(name, table);
    }
    if (!claimed.ok()) raiseOutcome(claimed);
    if (!saved.ok()) raiseOutcome(saved.outcome);
    py::list kept;
    for (const storage::Outcome* copy : {&saved.damagedCopy, &saved.changedCopy}) {
        if (!copy->ok()) kept.append(py::str(copy->copy));
    }
    return kept;
}

Record recordOf(const Table& table, const Position& position) {
    const unsigned int id = recordId(position);
    Record found;
    bool there = false;
    table.forEach([&](AiState& r) {
        if (r.getBoardId() != id) return;
        found = {id, r.moves(), r.values(), r.getWinner()};
        there = true;
    });
    if (!there) throw py::key_error(py::repr(py::cast(position)).cast<std::string>());
    return found;
}

bool holds(const Table& table, const Position& position) {
    const unsigned int id = recordId(position);
    const auto cells = board::cellsOf(id);
    return table.valuesOf(id, {cells.begin(), cells.end()}).found;
}

py::tuple toNumpy(const Table& table) {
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
            value(i, cell) = std::numeric_limits<float>::quiet_NaN();
        }
        for (std::size_t k = 0; k < r.moves.size(); ++k) value(i, r.moves[k]) = r.values[k];
    }
    return py::make_tuple(ids, values);
}

std::unique_ptr<Table> fromNumpy(const py::array& idsGiven, const py::array& valuesGiven) {
    const std::string kind(1, idsGiven.dtype().kind());
    if (kind != "i" && kind != "u") {
        throw py::type_error("ids want whole numbers, not an array of " +
                             std::string(py::str(idsGiven.dtype())));
    }
    const auto ids = py::array_t<long long, py::array::c_style | py::array::forcecast>(idsGiven);
    const auto values = py::array_t<float, py::array::c_style | py::array::forcecast>(valuesGiven);
    if (ids.ndim() != 1 || values.ndim() != 2 || values.shape(1) != 9 ||
        values.shape(0) != ids.shape(0)) {
        throw py::value_error("from_numpy wants ids of shape (N,) and values of shape (N, 9)");
    }
    // Through the data file's own reader, so that a table made here obeys its rules.
    std::string bytes;
    const auto id = ids.unchecked<1>();
    const auto value = values.unchecked<2>();
    for (py::ssize_t i = 0; i < ids.shape(0); ++i) {
        if (id(i) < 0 || id(i) > std::numeric_limits<std::uint32_t>::max()) {
            throw py::value_error("row " + std::to_string(i) + ": board id " +
                                  std::to_string(id(i)) + " is not one");
        }
        const auto boardId = static_cast<unsigned int>(id(i));
        std::vector<char> moves;
        std::vector<float> qValues;
        for (py::ssize_t cell = 0; cell < 9; ++cell) {
            if (std::isnan(value(i, cell))) continue;
            moves.push_back(static_cast<char>(cell));
            qValues.push_back(value(i, cell));
        }
        const auto cells = board::cellsOf(boardId);
        const int winner = AiState(std::vector<char>(cells.begin(), cells.end())).getWinner();
        datafile::appendRecord(bytes, boardId, moves, qValues, winner);
    }
    datafile::DecodeResult damage;
    std::unique_ptr<Table> table = decoded(bytes, damage);
    if (!damage.clean()) {
        throw py::value_error("row " + std::to_string(damage.records) + ": " +
                              words::reason(damage));
    }
    return table;
}

py::tuple asTuple(const std::vector<char>& moves) {
    py::list cells;
    for (const char c : moves) cells.append(static_cast<int>(c));
    return py::tuple(cells);
}

}  // namespace

unsigned int recordId(const Position& position) { return board::boardId(position.fromMover()); }

void bindTable(py::module_& m) {
    py::class_<Record>(m, "Record",
                       "One record of a table: the moves of a position and their values.")
        .def_readonly("id", &Record::id, "The board id of the record.")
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
        .def("__repr__", [](const Record& r) {
            return "<Record " + std::to_string(r.id) + " " + positionOf(r.id).picture() + ": " +
                   std::string(py::repr(py::dict(py::arg("moves") = asTuple(r.moves),
                                                 py::arg("values") = py::cast(r.values)))) +
                   ">";
        });

    py::class_<Table>(m, "Table",
                      R"(A table of learned values: one record per position met, with one value per
move. The learning agents play X, so the table holds X's values in the
positions where X is to move, whether X opened the game or O did; a position
where O is to move reads the record of its board with X and O swapped, so a
table's agent plays either side. Tables are independent objects.

Indexing takes a Position: len(t), position in t, t[position] (a Record,
KeyError when the table has none); iterating yields the positions of the
records in ascending board id.)")
        .def(py::init<>(), "An empty table.")
        .def_static("load", &load, py::arg("path"),
                    R"(The table of the data file `path`, read by the program's own reader.
FileNotFoundError when there is none; DamagedFileError (with the offset,
the reason and the records read before it) when a record is damaged;
PermissionError, and FileError for any other refusal of the name.)")
        .def("save", &save, py::arg("path"),
             R"(Saves the table to `path` as the program does: under the file's lock, into a
temporary file renamed over the old one, so that a failed save leaves the
old file whole. A file that loaded damaged, or that someone else changed
meanwhile, is kept beside it first (`.damaged`, `.changed`): returns the
names of the copies kept, usually none. FileLockedError when another run
holds the file; FileNotFoundError, PermissionError or FileError when it
cannot be written.)")
        .def("__len__", &Table::size)
        .def("__contains__", &holds, py::arg("position"))
        .def("__getitem__", &recordOf, py::arg("position"))
        .def("__iter__",
             [](const Table& t) {
                 py::list positions;
                 for (const Record& r : recordsOf(t)) positions.append(positionOf(r.id));
                 return py::iter(positions);
             })
        .def(
            "items",
            [](const Table& t) {
                py::list pairs;
                for (Record& r : recordsOf(t)) {
                    const Position p = positionOf(r.id);
                    pairs.append(py::make_tuple(p, std::move(r)));
                }
                return pairs;
            },
            "(position, record) for every record, in ascending board id.")
        .def("to_numpy", &toNumpy,
             R"((ids, values): ids a uint32 array of N board ids in ascending order, values
a float32 array (N, 9) of each record's value per cell, NaN where the cell
is no move of the record. Copies.)")
        .def_static("from_numpy", &fromNumpy, py::arg("ids"), py::arg("values"),
                    R"(A table of the records `ids` and `values` describe, as to_numpy gives them,
checked by the data file's rules (ValueError names the row and the rule).)")
        .def(
            "copy", [](const Table& t) { return fromBytes(t.encode()); }, "An independent copy.")
        .def("__copy__", [](const Table& t) { return fromBytes(t.encode()); })
        .def("__deepcopy__",
             [](const Table& t, const py::object&) { return fromBytes(t.encode()); })
        .def("__eq__",
             [](const Table& a, const py::object& other) {
                 return py::isinstance<Table>(other) &&
                        a.encode() == other.cast<const Table&>().encode();
             })
        .def("__repr__",
             [](const Table& t) {
                 return "<trisolo.Table of " + std::to_string(t.size()) + " records>";
             })
        .def(py::pickle(
            [](const Table& t) { return py::make_tuple(py::bytes(t.encode())); },
            [](const py::tuple& state) { return fromBytes(state[0].cast<std::string>()); }));
}

}  // namespace python

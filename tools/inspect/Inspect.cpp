/*
 * Registers three commands on a CLI app and carries them out. Parsing runs no command itself: each
 * callback leaves a closure in the caller's `work`, which later calls runShow, runExport or
 * runCheck. Each of these reads the file into a tablefile::Contents, writes its results to `out`
 * and its problems to `err`, and returns the exit status. A file that cannot be read ends the
 * command at once with 1; one that is read but not clean still has its records used, and the
 * status is 1 all the same.
 */
#include "tools/inspect/Inspect.h"

#include <cmath>
#include <cstdint>
#include <iostream>
#include <memory>
#include <set>
#include <vector>

#include "analysis/BestUnbeatable.h"
#include "analysis/Exact.h"
#include "analysis/FrozenPolicy.h"
#include "base/Text.h"
#include "board/StdState.h"
#include "learning/Learning.h"
#include "service/BoardPicture.h"
#include "service/Positions.h"
#include "service/Words.h"
#include "storage/DataFile.h"
#include "tools/common/DataFiles.h"
#include "tools/common/TableFile.h"

namespace inspect {

namespace {

// Codes other than -1, 0 and 1 fall to the default and read as a win for O, so a new code needs a
// case of its own.
const char* winnerText(int winner) {
    switch (winner) {
        case -1:
            return "game not over";
        case 0:
            return "draw";
        case 1:
            return "X won";
        default:
            return "O won";
    }
}

// The positions asked for, by board id, each with the text that first named it.
Wanted boardIds(const std::vector<std::string>& texts) {
    Wanted ids;
    for (const std::string& text : texts) {
        positions::Position position;
        const std::string problem = positions::read(text, position);
        if (!problem.empty()) options::refuse(problem);
        // emplace leaves an existing entry alone, so two spellings of one board make a single
        // entry that keeps the first text.
        ids.emplace(position.id, Asked{text, position.toMove});
    }
    return ids;
}

// Adds up what trained() says of each record's values, a true counting as 1.
std::size_t learnedRecords(const tablefile::Contents& table) {
    std::size_t learned = 0;
    for (const datafile::Record& r : table.records) learned += learning::Table::trained(r.qValues);
    return learned;
}

// Why a position asked for has no record, when the position itself tells: the table holds
// the positions where the agent moves, so one where O moves never has a record of its own.
std::string whyMissing(unsigned int id, positions::ToMove toMove) {
    if (toMove == positions::ToMove::O) {
        return ": O is to move there, and the table holds the positions where the agent, X, "
               "moves";
    }
    // With X or either side to move, the board is rebuilt from its id to ask whether a game can
    // lead to it. An empty answer gives no reason, and the caller's message then ends at the file
    // name.
    const auto cells = board::cellsOf(id);
    const std::string why = positions::unreachable(std::vector<char>(cells.begin(), cells.end()));
    return why.empty() ? "" : ": no game reaches it (" + why + ")";
}

void drawRecord(const datafile::Record& r, std::ostream& out) {
    const auto cells = board::cellsOf(r.id);
    boardpicture::Marks marks = boardpicture::withValues(r.actions, r.qValues);
    marks.winningLine = true;
    out << "board " << r.id << " (winner code " << r.winner << ": " << winnerText(r.winner) << ")\n"
        << boardpicture::draw(std::vector<char>(cells.begin(), cells.end()), marks);
    // A record without moves has nothing to choose from, so greedyIndex is asked only when there
    // is at least one.
    if (r.actions.empty()) {
        out << "best move: none\n\n";
    } else {
        // greedyIndex gives a place in qValues, used here as a place in actions, so the two lists
        // must run in parallel: with actions 1, 4, 8 and the best value at index 2, the move is 8.
        const std::size_t best = learning::greedyIndex(r.qValues);
        out << "best move: " << static_cast<int>(r.actions[best]) << "\n\n";
    }
}

// What a file holds, in a screen's corner: its records, what its greedy policy reaches, where
// it gives wins away against random play and the exact verdict on it, as eval judges it, and
// the commands that show more.
void summarize(const std::string& file, const tablefile::Contents& table, std::ostream& out) {
    // The judgements work on a policy over a learning::Table, so the records are put into one
    // first. Both use the same policy, so the counts and the verdict describe the same choices.
    learning::Table values;
    tablefile::fill(values, table);
    analysis::FrozenPolicy policy(values);
    const exact::Verdict verdict = exact::judgeBothSeats(policy);
    const std::size_t givingAway = bestunbeatable::givingAway(policy).size();
    const std::string name = text::escapeName(file);
    out << "file: " << name << "\n"
        << "records: " << table.records.size() << ", of which " << learnedRecords(table)
        << " hold a learned value\n"
        << "its greedy policy reaches " << verdict.reached << " positions, " << verdict.suboptimal
        << " with a move not minimax-optimal\n"
        << "and " << givingAway << " with a move that gives wins away against random play\n"
        << "unbeatable: ";
    if (verdict.unbeatable()) {
        out << "yes, from both seats\n";
    } else {
        out << "no (worst outcome moving first: " << exact::outcomeText(verdict.first)
            << ", moving second: " << exact::outcomeText(verdict.second) << ")\n";
    }
    const std::string tool = "trisolo-tools ";
    out << "one position:    " << tool << "show " << name << " POSITION\n"
        << "                 (a board id, moves as X4O0X8, or a picture as O.X/.../...)\n"
        << "every record:    " << tool << "show " << name << " --all\n"
        << "as CSV:          " << tool << "export " << name << "\n"
        << "judged in full:  " << tool << "eval " << name << "\n";
}

}  // namespace

void addCommands(CLI::App& tool, options::Work& work) {
    struct Words {
        std::string file;
        std::vector<std::string> ids;
        bool all = false;
    };
    // The options write into these words and the closures read them after this function has
    // returned, so they live on the heap and each lambda holds a share. The three commands bind
    // the same `file`.
    auto words = std::make_shared<Words>();

    CLI::App* show = options::addCommand(
        tool, "show",
        "Sum up a data file (its records, and what its greedy policy reaches and is worth), or "
        "draw records: those of the positions given, or with --all every one, the value of "
        "each move under its free cell, to three significant digits (export has them whole), "
        "the best move in brackets");
    options::addFile(*show, words->file, "the data file");
    show->add_option("POSITION", words->ids,
                     "a board id (0 to " + std::to_string(board::kLastBoardId) +
                         "); the moves from the empty board as eval prints them, as one word "
                         "('X4 O0 X8' quoted, or X4O0X8); or a picture as --blunders prints it "
                         "(O.X/.../...). The table holds the positions where the agent, X, "
                         "moves");
    show->add_flag("--all", words->all, "draw every record of the file");
    // `work` is captured by reference, so the caller's object must still exist when parsing runs
    // this callback.
    show->callback([show, words, &work] {
        options::rejectExtras(*show);
        if (words->all && !words->ids.empty()) {
            options::refuse("--all draws every record: drop the positions");
        }
        // The positions are read while the command line is parsed, so a bad one is reported before
        // the data file is opened. The closure takes its own copy of the result.
        const Wanted wanted = boardIds(words->ids);
        const bool all = words->all;
        work = [words, wanted, all] {
            return runShow(words->file, wanted, all, std::cout, std::cerr);
        };
    });

    CLI::App* exportCommand =
        options::addCommand(tool, "export", "The records of a data file as CSV, one row per move");
    options::addFile(*exportCommand, words->file, "the data file");
    exportCommand->callback([exportCommand, words, &work] {
        options::rejectExtras(*exportCommand);
        work = [words] { return runExport(words->file, std::cout, std::cerr); };
    });

    CLI::App* check =
        options::addCommand(tool, "check", "Validate a data file; exit status 1 if it is damaged");
    options::addFile(*check, words->file, "the data file");
    check->callback([check, words, &work] {
        options::rejectExtras(*check);
        work = [words] { return runCheck(words->file, std::cout, std::cerr); };
    });
}

int runShow(const std::string& file, const Wanted& wanted, bool all, std::ostream& out,
            std::ostream& err) {
    tablefile::Contents table;
    if (!tablefile::read(file, table, err)) return 1;
    // Damage sets the status to 1 from the start; nothing below sets it back to 0, however many
    // records are drawn.
    int status = table.clean() ? 0 : 1;
    if (wanted.empty() && !all) {
        summarize(file, table, out);
        return status;
    }

    // Records are drawn in the table's order, not in the order they were asked for. The ids drawn
    // are kept so that the loop after this one can tell which wanted positions had no record.
    std::set<unsigned int> shown;
    for (const datafile::Record& r : table.records) {
        if (!all && !wanted.count(r.id)) continue;
        shown.insert(r.id);
        drawRecord(r, out);
    }
    for (const auto& [id, asked] : wanted) {
        if (shown.count(id)) continue;
        // The typed text is added only when it differs from the id: asked for as 40, board 40 is
        // named by its number alone, while a picture or a list of moves follows in parentheses.
        const std::string named = asked.text == std::to_string(id) ? "" : " (" + asked.text + ")";
        datafiles::say(err, "show",
                       "board " + std::to_string(id) + text::escapeName(named) + " is not in " +
                           text::escapeName(file) + whyMissing(id, asked.toMove));
        // One missing position is enough for status 1, even when the others were drawn.
        status = 1;
    }
    return status;
}

int runExport(const std::string& file, std::ostream& out, std::ostream& err) {
    tablefile::Contents table;
    if (!tablefile::read(file, table, err)) return 1;
    out << "board_id,c0,c1,c2,c3,c4,c5,c6,c7,c8,move,value,winner\n";
    for (const datafile::Record& r : table.records) {
        // The cells are the same in each row of a record, so they are built once. Every cell
        // brings its own leading comma, which lets the string follow the id directly: cells 1, 0,
        // 2 begin it as ",1,0,2".
        std::string cells;
        for (char cell : board::cellsOf(r.id)) {
            cells += ',';
            // Adding to '0' turns a cell's code into its digit, which holds for codes 0 to 9.
            cells += static_cast<char>('0' + cell);
        }
        // One row per move, so a record without moves leaves no row. qValues is read at the index
        // of actions and must be at least as long.
        for (std::size_t k = 0; k < r.actions.size(); ++k) {
            out << r.id << cells << ',' << static_cast<int>(r.actions[k]) << ','
                << text::floatText(r.qValues[k]) << ',' << r.winner << '\n';
        }
    }
    return table.clean() ? 0 : 1;
}

int runCheck(const std::string& file, std::ostream& out, std::ostream& err) {
    tablefile::Contents table;
    // The reader's own warning is turned off because the first problem is printed below as part of
    // the result.
    if (!tablefile::read(file, table, err, /*warn=*/false)) return 1;
    const std::size_t learned = learnedRecords(table);
    out << "file: " << text::escapeName(file) << "\n"
        << "records: " << table.records.size() << "\n"
        << "records with a learned value: " << learned << "\n";
    if (table.clean()) {
        out << "first problem: none\n";
        return 0;
    }
    out << "first problem: at byte " << table.result.offset << ": " << words::reason(table.result)
        << "\n";
    return 1;
}

}  // namespace inspect

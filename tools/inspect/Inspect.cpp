#include "tools/inspect/Inspect.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <set>
#include <vector>

#include "base/Text.h"
#include "board/StdState.h"
#include "learning/Learning.h"
#include "storage/DataFile.h"
#include "tools/common/BoardPicture.h"
#include "tools/common/DataFiles.h"
#include "tools/common/FileWords.h"
#include "tools/common/Positions.h"
#include "tools/common/TableFile.h"

namespace inspect {

namespace {

const char* winnerText(int winner) {
    switch (winner) {
        case -1:
            return "not over";
        case 0:
            return "draw";
        case 1:
            return "X won";
        default:
            return "O won";
    }
}

std::string number(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

// The board ids of the positions asked for, each with the text that first named it.
Wanted boardIds(const std::vector<std::string>& texts) {
    Wanted ids;
    for (const std::string& text : texts) {
        positions::Position position;
        const std::string problem = positions::read(text, position);
        if (!problem.empty()) options::refuse(problem);
        ids.emplace(position.id, text);
    }
    return ids;
}

}  // namespace

void addCommands(CLI::App& tool, options::Work& work) {
    struct Words {
        std::string file;
        std::vector<std::string> ids;
    };
    auto words = std::make_shared<Words>();

    CLI::App* show = options::addCommand(
        tool, "show",
        "Draw the records of a data file (all, or those of the positions given): the value of "
        "each move under its free cell, to three significant digits (export has them whole), "
        "the best move in brackets");
    options::addFile(*show, words->file, "the data file");
    show->add_option("POSITION", words->ids,
                     "a board id (0 to " + std::to_string(board::kLastBoardId) +
                         "); the moves from the empty board as eval prints them, as one word "
                         "('X4 O0 X8' quoted, or X4O0X8); or a picture as --blunders prints it "
                         "(O.X/.../...)");
    show->callback([show, words, &work] {
        options::rejectExtras(*show);
        const Wanted wanted = boardIds(words->ids);
        work = [words, wanted] { return runShow(words->file, wanted, std::cout, std::cerr); };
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

int runShow(const std::string& file, const Wanted& wanted, std::ostream& out, std::ostream& err) {
    tablefile::Records table;
    if (!tablefile::read(file, table, err)) return 1;

    std::set<unsigned int> shown;
    for (datafile::Record& r : table.records) {
        if (!wanted.empty() && !wanted.count(r.id)) continue;
        shown.insert(r.id);
        const auto cells = board::cellsOf(r.id);
        boardpicture::Marks marks = boardpicture::withValues(r.actions, r.qValues);
        marks.winningLine = true;
        out << "board " << r.id << " (winner code " << r.winner << ": " << winnerText(r.winner)
            << ")\n"
            << boardpicture::draw(std::vector<char>(cells.begin(), cells.end()), marks);
        if (r.actions.empty()) {
            out << "best move: none\n\n";
        } else {
            const std::size_t best = learning::greedyIndex(r.qValues);
            out << "best move: " << static_cast<int>(r.actions[best]) << "\n\n";
        }
    }
    int status = table.clean() ? 0 : 1;
    for (const auto& [id, asked] : wanted) {
        if (shown.count(id)) continue;
        const std::string named = asked == std::to_string(id) ? "" : " (" + asked + ")";
        toolfiles::say(err, "show",
                       "board " + std::to_string(id) + text::escapeName(named) + " is not in " +
                           text::escapeName(file));
        status = 1;
    }
    return status;
}

int runExport(const std::string& file, std::ostream& out, std::ostream& err) {
    tablefile::Records table;
    if (!tablefile::read(file, table, err)) return 1;
    out << "board_id,c0,c1,c2,c3,c4,c5,c6,c7,c8,move,value,winner\n";
    for (const datafile::Record& r : table.records) {
        std::string cells;
        for (char cell : board::cellsOf(r.id)) {
            cells += ',';
            cells += static_cast<char>('0' + cell);
        }
        for (std::size_t k = 0; k < r.actions.size(); ++k) {
            out << r.id << cells << ',' << static_cast<int>(r.actions[k]) << ','
                << number(r.qValues[k]) << ',' << r.winner << '\n';
        }
    }
    return table.clean() ? 0 : 1;
}

int runCheck(const std::string& file, std::ostream& out, std::ostream& err) {
    tablefile::Records table;
    if (!tablefile::read(file, table, err, /*warn=*/false)) return 1;
    std::size_t learned = 0;
    for (const datafile::Record& r : table.records) {
        for (float q : r.qValues) {
            if (q != 0.0f) {
                ++learned;
                break;
            }
        }
    }
    out << "file: " << file << "\n"
        << "records: " << table.records.size() << "\n"
        << "records with a learned value: " << learned << "\n";
    if (table.clean()) {
        out << "first problem: none\n";
        return 0;
    }
    out << "first problem: at byte " << table.result.offset << ": "
        << toolwords::reason(table.result) << "\n";
    return 1;
}

}  // namespace inspect

#pragma once
// Looking into a data file: summed up, or its records drawn with their values (show), as CSV
// rows (export), and checked record by record with the program's own reader (check).

#include <map>
#include <ostream>
#include <string>

#include "service/Positions.h"
#include "tools/common/Options.h"

namespace inspect {

// Adds show, export and check to `tool`; the one given leaves its work in `work`.
void addCommands(CLI::App& tool, options::Work& work);

// A position asked for: the text that first named it, and who is to move there.
struct Asked {
    std::string text;
    positions::ToMove toMove = positions::ToMove::Either;
};
// The positions asked for, by board id.
using Wanted = std::map<unsigned int, Asked>;

// With positions `wanted`, their records; with `all`, every record; with neither, what the
// file holds in a few lines: its records, its greedy policy's reach and verdict, and how to
// see more.
int runShow(const std::string& file, const Wanted& wanted, bool all, std::ostream& out,
            std::ostream& err);
int runExport(const std::string& file, std::ostream& out, std::ostream& err);
int runCheck(const std::string& file, std::ostream& out, std::ostream& err);

}  // namespace inspect

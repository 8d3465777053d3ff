#pragma once
// Looking into a data file: its records drawn with their values (show), as CSV rows (export),
// and checked record by record with the program's own reader (check).

#include <map>
#include <ostream>
#include <string>

#include "tools/common/Options.h"

namespace inspect {

// Adds show, export and check to `tool`; the one given leaves its work in `work`.
void addCommands(CLI::App& tool, options::Work& work);

// Board ids, each with the text that named it (a board id, a move list or a picture).
using Wanted = std::map<unsigned int, std::string>;

// The records of `file`, all of them or those of the positions `wanted`.
int runShow(const std::string& file, const Wanted& wanted, std::ostream& out, std::ostream& err);
int runExport(const std::string& file, std::ostream& out, std::ostream& err);
int runCheck(const std::string& file, std::ostream& out, std::ostream& err);

}  // namespace inspect

#pragma once
// Looking into a data file: its records drawn with their values (show), as CSV rows (export),
// and checked record by record with the program's own reader (check).

#include <ostream>
#include <set>
#include <string>

#include "tools/common/Options.h"

namespace inspect {

// Adds show, export and check to `tool`; the one given leaves its work in `work`.
void addCommands(CLI::App& tool, options::Work& work);

// The records of `file`, all of them or those of the board ids `wanted`.
int runShow(const std::string& file, const std::set<unsigned int>& wanted, std::ostream& out,
            std::ostream& err);
int runExport(const std::string& file, std::ostream& out, std::ostream& err);
int runCheck(const std::string& file, std::ostream& out, std::ostream& err);

}  // namespace inspect

#pragma once
// Looking into a data file: its records drawn with their values (show), as CSV rows (export),
// and checked record by record with the program's own reader (check).

#include <ostream>
#include <string>
#include <vector>

namespace inspect {

int runShow(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int runExport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int runCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace inspect

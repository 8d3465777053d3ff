#include "tools/TableFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tablefile {

bool read(const std::string& path, Table& table, std::ostream& err, bool warn) {
    std::FILE* file = datafile::openForReading(path);
    if (!file) {
        err << "trisolo-tools: cannot open " << path << ": " << std::strerror(errno) << "\n";
        return false;
    }
    datafile::FileSource source(file);
    table.result = datafile::decodeRecords(
        source, [&](datafile::Record& r) { table.records.push_back(std::move(r)); });
    std::fclose(file);
    if (warn && !table.clean()) {
        err << "trisolo-tools: warning: " << path << " is damaged at byte " << table.result.offset
            << " (" << datafile::describeEnglish(table.result) << "); using the "
            << table.records.size() << " records before it\n";
    }
    return true;
}

bool parseNumber(const std::string& text, unsigned int& value) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    value = static_cast<unsigned int>(std::strtoul(text.c_str(), nullptr, 10));
    return true;
}

}  // namespace tablefile

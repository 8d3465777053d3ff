/*
 * Loads a data file's records into a table, reporting what goes wrong on the error stream, and
 * parses short whole numbers.
 */
#include "tools/TableFile.h"

#include <cstring>

#include "board/Common.h"

namespace tablefile {

namespace {

const char* kindName(datafile::FileKind kind) {
    switch (kind) {
        case datafile::FileKind::Directory:
            return "a directory";
        case datafile::FileKind::Fifo:
            return "a FIFO";
        case datafile::FileKind::Socket:
            return "a socket";
        case datafile::FileKind::Readable:
            break;
    }
    return "a file";
}

}  // namespace

bool read(const std::string& path, Table& table, std::ostream& err, bool warn) {
    // Records are appended as they are decoded, so a table that already holds some keeps them.
    const datafile::ReadOutcome outcome = datafile::readFile(
        path, [&](datafile::Record& r) { table.records.push_back(std::move(r)); });
    if (outcome.kind != datafile::FileKind::Readable) {
        err << "trisolo-tools: cannot open " << path << ": it is " << kindName(outcome.kind)
            << ", not a data file\n";
        return false;
    }
    if (!outcome.opened) {
        err << "trisolo-tools: cannot open " << path << ": " << std::strerror(outcome.error)
            << "\n";
        return false;
    }
    // Damage is not a failure: the records before it stay in the table, the call returns true, and
    // the stored result tells where decoding stopped.
    table.result = outcome.decoded;
    if (warn && !table.clean()) {
        err << "trisolo-tools: warning: " << path << " is damaged at byte " << table.result.offset
            << " (" << datafile::describeEnglish(table.result) << "); using the "
            << table.records.size() << " records before it\n";
    }
    return true;
}

bool parseNumber(const std::string& text, unsigned int& value) {
    // Nine digits reach at most 999999999, which a 32-bit unsigned int holds; ten could exceed
    // 4294967295.
    return text.size() <= 9 && parseWholeNumber(text.c_str(), value);
}

}  // namespace tablefile

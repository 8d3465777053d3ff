#pragma once
// The data file as the commands of trisolo-tools meet it: claimed by the commands that write
// it, read into a table, and saved through the program's own safe replacement (storage/), each
// outcome told in the tool's words (service/Words.h). Every message is one line on
// `err`, "trisolo-tools CMD: ...".

#include <ostream>
#include <string>

#include "learning/Table.h"
#include "storage/DataFileLock.h"
#include "storage/DataFileStore.h"

namespace datafiles {

// Claims `file` for the command through `lock`, for as long as the lock lives. False, said on
// `err`, when another run holds it or its lock file cannot serve; a file that cannot be locked
// at all (a device, a read-only folder) is used without.
bool claim(const std::string& command, const std::string& file, storage::DataFileLock& lock,
           std::ostream& err);

// Whether a save of `file` could happen now (storage::checkSave), so that a command that
// learns refuses before any game; false, said as one line on `err`, when it could not. A name
// the load refuses too (a folder, a FIFO, a socket, a link not followed) has the load's words;
// a file or folder that cannot be written is "cannot save to FILE: ...", with `remedy`
// appended, since such a file can still be read.
bool canSave(const std::string& command, const std::string& file, std::ostream& err,
             const std::string& remedy = "");

struct Loaded {
    bool ok = false;          // read, or missing (a first run)
    bool exists = false;      // there was a file to read
    bool clean = true;        // read whole
    std::size_t records = 0;  // the table's records afterwards
};
// Reads `file` into `table`, keeping any record the table already has. A missing file is an
// empty table; a damaged one gives the records before the damage, with a warning on `err`.
Loaded load(const std::string& command, const std::string& file, learning::Table& table,
            std::ostream& err);

// Saves `table` to `file` with the program's own save. False, said on `err`, when it did not
// complete; the copies the save kept (.damaged, .changed) are said on `err` too.
bool save(const std::string& command, const std::string& file, const learning::Table& table,
          std::ostream& err);
// The same for `bytes`, a table already encoded.
bool saveBytes(const std::string& command, const std::string& file, const std::string& bytes,
               std::ostream& err);

// Keeps `bytes`, an encoded table that `what` names ("the certified table"), beside the file
// `file` stands for, as its name and `suffix`, replacing an older one of that name; `kept`
// names it. False, said on `err`, when it cannot.
bool keepBeside(const std::string& command, const std::string& file, const std::string& suffix,
                const std::string& bytes, const std::string& what, std::string& kept,
                std::ostream& err);

// "trisolo-tools CMD: " + message, as one line on `err`.
void say(std::ostream& err, const std::string& command, const std::string& message);

// The command the tool is running, set once by the tool's main, for the lines of the modules
// that several commands share: they say them as that command's.
void speakAs(const std::string& command);
const std::string& speaker();

}  // namespace datafiles

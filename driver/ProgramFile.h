#pragma once
// The program's data file from its command line to its save: claimed for the run, judged
// before a run that trains alone, read into the program's table before the games and written
// back after them, each outcome told in the program's words (driver/ProgramWords.h) on the stream
// the program has always used for it. storage/ does the work on the program's table; of the
// learning classes only the lines the program's description gives them are used.

#include <string>

#include "learning/Table.h"
#include "storage/DataFileLock.h"

namespace programfile {

// Claims `fileName` for the run through `lock`. False, with a line on standard error, when
// another run holds it or its lock file cannot serve: the run must then touch nothing. A file
// that cannot be locked at all is used without the lock.
bool claim(const std::string& fileName, storage::DataFileLock& lock);

// Whether a save of `fileName` could happen now. False, with a line on standard error naming
// the file and the reason, when it could not: a training run then plays no game.
bool canSave(const std::string& fileName);

// Adds the file's records to `table`, keeping a record the table already has. A damaged file
// is read up to its first bad record, which is reported, and is kept beside the data file as
// <name>.damaged when the next save replaces it. Said on standard output.
void load(learning::Table& table, const std::string& fileName);

// Writes the whole table, after the line "AiPlayer::saveData(NAME)". The new file replaces
// the old one only once it is complete and on disk; a failed save says so on both streams and
// leaves the old file as it was. Call it while no learning player is playing.
void save(const learning::Table& table, const std::string& fileName);

// Whether the last save left the data file without the table: the run has failed.
bool saveFailed();

}  // namespace programfile

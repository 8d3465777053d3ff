#pragma once
// The data file's store in the browser: the stand-in for storage/DataFileStore.cpp, which the
// browser build leaves out with the file system it needs. The browser's files are byte strings
// held in memory by name: the page's worker puts those it keeps in IndexedDB here before the
// engine starts, and takes back, after each request and each step of a run, the ones the engine
// wrote (its saves, a copy kept beside the table) or removed, to keep IndexedDB the same.
// Loading reads them with the program's reader, and a save replaces one at once: there is no
// other writer to guard against, and no lock to take, since the page's tabs agree through the
// browser's Web Locks which one of them writes.

#include <string>
#include <utility>
#include <vector>

namespace browser::files {

// Puts `bytes` under `name`, as the worker found them; not a write to give back.
void put(const std::string& name, std::string bytes);
// The bytes under `name`; false when there is no such file.
bool get(const std::string& name, std::string& bytes);
// Removes the file `name`, as a write to give back.
void removed(const std::string& name);
// The names of the files written or removed since the last call, in the order of their last
// changes; get() tells which are there.
std::vector<std::string> takeChanged();
// Forgets every file.
void clear();

}  // namespace browser::files

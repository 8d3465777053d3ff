#pragma once
// The engine's face to the page's worker (browser/web/worker.js): C functions over bytes, so
// that the worker needs nothing of C++ but the module's memory. Bytes go in as a pointer and a
// size into memory the worker took with malloc; bytes come out in one buffer of the engine's,
// read through trisolo_out_data and trisolo_out_size until the next call that fills it.

#include <cstddef>

extern "C" {

// Before the engine starts: puts one of the browser's files (from IndexedDB) in its store.
void trisolo_put_file(const char* name, const char* bytes, std::size_t size);
// Starts the engine on the files put so far; `readOnly` when another tab keeps the table.
// 0 when it started, 1 when it ran out of memory.
int trisolo_open(int readOnly);
// Answers a request: its status, with the reply's body in the buffer.
int trisolo_request(const char* method, const char* target, const char* body, std::size_t size);
// Plays the training run on for at most `games` games, fewer when its pace has no more due:
// -1 when no run is going on any more, else the milliseconds until the pace lets the next
// game begin (0: at once).
int trisolo_step(int games);
// 1 while a training run is going on.
int trisolo_training();
// The stream's new events, into the buffer; their size.
std::size_t trisolo_events();
// The names of the files written or removed since the last call, one a line, into the buffer
// (trisolo_file tells which are there).
std::size_t trisolo_written();
// A file's bytes, into the buffer; -1 when there is no such file.
long trisolo_file(const char* name);
// What the engine said since the last call, into the buffer.
std::size_t trisolo_said();
// The table's bytes, as train writes them, into the buffer.
std::size_t trisolo_table();
// Reads a data file with the program's reader: what check says of it, as JSON, into the
// buffer; trisolo_read_table then gives the table read, as the data file holds it.
std::size_t trisolo_read(const char* name, const char* bytes, std::size_t size);
std::size_t trisolo_read_table();

const char* trisolo_out_data();
std::size_t trisolo_out_size();
}

#pragma once
// numpy, which only the arrays need: the module imports and trains, judges and keeps its files
// without it, and a call that makes or reads an array says in one line that it needs numpy, and
// for which interpreter.

namespace python {

// Raises ImportError naming `what` and the interpreter when numpy cannot be imported.
void requireNumpy(const char* what);

}  // namespace python

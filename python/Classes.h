#pragma once
// What every class of the module keeps: no instance without its C++ value, pickling that works
// under every protocol or is refused with TypeError, and a signature that inspect reads.
//
// pybind11 makes an instance in two steps, __new__ (the memory) and __init__ (the value), so
// Cls.__new__(Cls) alone, or an unpickling through it (copyreg's reconstructors, protocol 2's
// NEWOBJ, which calls the type's slot directly), would leave an object whose every method reads
// memory nobody wrote. And pickle's protocols 0 and 1 go through copyreg._reduce_ex, which
// calls pybind11's base class, whose failure is a C++ exception that ends the process. So each
// class gets:
// - a __new__ slot of its own that makes the value with the memory: the class's constructor run
//   on the arguments __new__ is given (__init__ then finds the value made, which pybind11
//   leaves alone), or, for a class that Python code subclasses, its constructor without
//   arguments, the subclass's __init__ setting the rest; a class without a constructor refuses;
//   Python refuses __new__ through any base as "not safe" (object.__new__(Cls));
// - on a class that cannot be subclassed, a __new__ in its dict that refuses outright;
// - __reduce_ex__ and __reduce__ of its own, for every protocol: (a function of the module,
//   its arguments), which makes the value again through the checks every value passes, or a
//   TypeError.

#include <pybind11/pybind11.h>

#include <string>

namespace python {

// A docstring that inspect.signature reads: "name(parameters)", then the text. The module's
// functions carry these instead of pybind11's own lines, which inspect cannot read.
std::string signedDoc(const char* signature, const char* text);

// How the __new__ of a class makes the value.
enum class Making {
    ByConstructor,  // a class made with py::is_final(): its constructor on __new__'s arguments
    ByDefault,      // a class that Python code subclasses: its constructor without arguments
};

// Gives `cls` its own __new__ slot, which makes the value as `making` says.
void wholeInstancesOnly(pybind11::handle cls, Making making);

// __reduce_ex__ and __reduce__ that give reduce(self) for every protocol.
template <class Class, class Reduce>
void picklable(Class& cls, Reduce reduce) {
    using Self = typename Class::type;
    cls.def(
           "__reduce_ex__",
           [reduce](const Self& self, const pybind11::handle&) { return reduce(self); },
           pybind11::arg("protocol"),
           signedDoc("__reduce_ex__(self, protocol)", "The same for every protocol.").c_str())
        .def(
            "__reduce__", [reduce](const Self& self) { return reduce(self); },
            signedDoc("__reduce__(self)", "How pickle and copy make the object again.").c_str());
}

// __reduce_ex__ and __reduce__ that refuse with TypeError.
void notPicklable(pybind11::handle cls);

}  // namespace python

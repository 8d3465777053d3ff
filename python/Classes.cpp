#include "python/Classes.h"

#include <map>
#include <new>
#include <stdexcept>

namespace python {

namespace py = pybind11;

namespace {

newfunc gAllocate = nullptr;  // pybind11's own __new__, the same for every class

// The module's classes, each with how its __new__ makes the value.
std::map<PyTypeObject*, Making>& classes() {
    static std::map<PyTypeObject*, Making> all;
    return all;
}

// The value of `self`, an instance of `type` or of a Python subclass of it, made as `making`
// says: false with a Python error when the constructor refused.
bool made(PyTypeObject* type, Making making, PyObject* self, PyObject* args, PyObject* kwargs) {
    if (making == Making::ByConstructor) return type->tp_init(self, args, kwargs) == 0;
    const auto none = py::reinterpret_steal<py::object>(PyTuple_New(0));
    return none && type->tp_init(self, none.ptr(), nullptr) == 0;
}

PyObject* allocate(PyTypeObject* subtype, PyObject* args, PyObject* kwargs) {
    try {
        // The class of the module that `subtype` is or derives from.
        PyTypeObject* type = subtype;
        while (type != nullptr && classes().count(type) == 0) type = type->tp_base;
        if (type == nullptr) {
            PyErr_SetString(PyExc_TypeError, "no class of trisolo's to make");
            return nullptr;
        }
        auto self = py::reinterpret_steal<py::object>(gAllocate(subtype, args, kwargs));
        if (!self || !made(type, classes()[type], self.ptr(), args, kwargs)) return nullptr;
        return self.release().ptr();
    } catch (py::error_already_set& e) {
        e.restore();
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_TypeError, e.what());
    } catch (...) {
        PyErr_SetString(PyExc_SystemError, "an unknown C++ exception in __new__");
    }
    return nullptr;
}

std::string nameOf(py::handle cls) { return py::str(cls.attr("__name__")); }

}  // namespace

std::string signedDoc(const char* signature, const char* text) {
    return std::string(signature) + "\n--\n\n" + text;
}

void wholeInstancesOnly(py::handle cls, Making making) {
    auto* type = reinterpret_cast<PyTypeObject*>(cls.ptr());
    if (!gAllocate) gAllocate = type->tp_new;
    classes()[type] = making;
    type->tp_new = &allocate;
    if (making == Making::ByConstructor) {
        const std::string name = nameOf(cls);
        const py::cpp_function refuse(
            [name](const py::args&, const py::kwargs&) {
                throw py::type_error(name + ".__new__ alone makes no " + name + ": call " + name +
                                     "(...)");
            },
            py::name("__new__"),
            signedDoc("__new__(cls, *args, **kwargs)", "Refused: call the class.").c_str());
        // Into the class's own dict, not through setattr, which would make the slot call it.
        const auto method = py::reinterpret_steal<py::object>(PyStaticMethod_New(refuse.ptr()));
        if (!method || PyDict_SetItemString(type->tp_dict, "__new__", method.ptr()) != 0) {
            throw py::error_already_set();
        }
    }
    PyType_Modified(type);
}

void notPicklable(py::handle cls) {
    const std::string name = nameOf(cls);
    auto refuse = [name]() -> py::object {
        throw py::type_error("cannot pickle '" + name + "' object");
    };
    py::setattr(
        cls, "__reduce_ex__",
        py::cpp_function([refuse](const py::handle&, const py::handle&) { return refuse(); },
                         py::is_method(cls), py::name("__reduce_ex__"), py::arg("protocol"),
                         signedDoc("__reduce_ex__(self, protocol)", "Refused.").c_str()));
    py::setattr(cls, "__reduce__",
                py::cpp_function([refuse](const py::handle&) { return refuse(); },
                                 py::is_method(cls), py::name("__reduce__"),
                                 signedDoc("__reduce__(self)", "Refused.").c_str()));
}

}  // namespace python

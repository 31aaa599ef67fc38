/*
 * Turns a stream of value events into Python objects, using a stack of open containers. A scalar
 * event takes the interpreter's lock if needed, makes one object and hands its reference to
 * `place`, which stores it in the innermost open container or, with none open, as the result.
 * Closing a container pops it and places it the same way. The first Python failure is saved and
 * drops what was built; later events then do nothing, and `take_result` raises the saved error.
 */
#include "python_values.h"

namespace velk::python {

PythonValueBuilder::~PythonValueBuilder() {
    // Only ever destroyed with the lock held (the module's functions end with it).
    clear();
    Py_XDECREF(error_type_);
    Py_XDECREF(error_value_);
    Py_XDECREF(error_traceback_);
}

void PythonValueBuilder::clear() {
    // An open container is not in its parent yet, so the stack's reference is the one to drop;
    // children already placed go with it.
    for (Open& open : open_) Py_DECREF(open.container);
    open_.clear();
    for (auto& [name, key] : keys_) Py_DECREF(key);
    keys_.clear();
    Py_CLEAR(result_);
}

void PythonValueBuilder::lock() {
    if (locked_) return;
    state_ = PyGILState_Ensure();
    locked_ = true;
}

void PythonValueBuilder::release_lock() {
    if (!locked_) return;
    // The objects stay alive; only the lock goes until the caller takes it back.
    PyGILState_Release(state_);
    locked_ = false;
}

void PythonValueBuilder::fail() {
    failed_ = true;
    // Fetched before `clear`, whose releases can run Python code that must not meet a pending
    // error.
    PyErr_Fetch(&error_type_, &error_value_, &error_traceback_);
    clear();
}

void PythonValueBuilder::place(PyObject* value) {
    if (value == nullptr) {
        fail();
        return;
    }
    if (open_.empty()) {
        result_ = value;
        return;
    }
    Open& open = open_.back();
    if (PyList_Check(open.container)) {
        // The macro checks no bounds: the size given to `begin_array` must match the number of
        // elements that follow.
        PyList_SET_ITEM(open.container, open.next++, value);  // steals the reference
        return;
    }
    const int set = PyDict_SetItem(open.container, open.key, value);
    Py_DECREF(value);
    if (set != 0) fail();
}

void PythonValueBuilder::null() {
    lock();
    if (failed_) return;
    // `place` consumes a reference, so None needs one of its own.
    Py_INCREF(Py_None);
    place(Py_None);
}

void PythonValueBuilder::boolean(bool value) {
    lock();
    if (failed_) return;
    place(PyBool_FromLong(value ? 1 : 0));
}

void PythonValueBuilder::unsigned_integer(std::uint64_t value) {
    lock();
    if (failed_) return;
    place(PyLong_FromUnsignedLongLong(value));
}

void PythonValueBuilder::negative_integer(std::int64_t value) {
    lock();
    if (failed_) return;
    place(PyLong_FromLongLong(value));
}

void PythonValueBuilder::floating(double value) {
    lock();
    if (failed_) return;
    place(PyFloat_FromDouble(value));
}

void PythonValueBuilder::string(std::string_view value) {
    lock();
    if (failed_) return;
    place(PyUnicode_DecodeUTF8(value.data(), static_cast<Py_ssize_t>(value.size()), nullptr));
}

void PythonValueBuilder::begin_array(std::size_t size) {
    lock();
    if (failed_) return;
    // Every slot is filled before the list is seen by anyone.
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(size));
    if (list == nullptr) {
        fail();
        return;
    }
    open_.push_back(Open{list});
}

void PythonValueBuilder::begin_object(std::size_t) {
    lock();
    if (failed_) return;
    PyObject* dict = PyDict_New();
    if (dict == nullptr) {
        fail();
        return;
    }
    open_.push_back(Open{dict});
}

void PythonValueBuilder::key(std::string_view name) {
    // Takes no lock: the `begin_object` before it already did.
    if (failed_) return;
    auto found = keys_.find(name);
    if (found == keys_.end()) {
        PyObject* key = PyUnicode_DecodeUTF8(name.data(), static_cast<Py_ssize_t>(name.size()), nullptr);
        if (key == nullptr) {
            fail();
            return;
        }
        found = keys_.emplace(name, key).first;
    }
    open_.back().key = found->second;
}

void PythonValueBuilder::end_array() {
    if (failed_) return;
    PyObject* done = open_.back().container;
    // Popped first so that `place` sees the parent: in [1,[2]] the inner list goes to slot 1 of
    // the outer one, which on closing finds the stack empty and becomes the result.
    open_.pop_back();
    place(done);
}

void PythonValueBuilder::end_object() { end_array(); }

PyObject* PythonValueBuilder::take_result() {
    if (failed_) {
        PyErr_Restore(error_type_, error_value_, error_traceback_);
        // PyErr_Restore took over the three references; nulling them keeps the destructor from
        // releasing them again.
        error_type_ = error_value_ = error_traceback_ = nullptr;
        return nullptr;
    }
    PyObject* result = result_;
    result_ = nullptr;
    return result;
}

}  // namespace velk::python

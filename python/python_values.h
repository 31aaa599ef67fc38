#pragma once
// Builds Python objects from the events of a selected value: dict, list, int, float, str, bool
// and None.

#include <Python.h>
#include <velk/velk.h>

#include <string_view>
#include <unordered_map>
#include <vector>

namespace velk::python {

// Takes the interpreter's lock at its first event and holds it until `finish`, so the run before
// it goes on without the lock. A failure of Python (out of memory) is kept, never thrown through
// the library: the events after it are ignored.
class PythonValueBuilder final : public velk::api::ValueVisitor {
public:
    PythonValueBuilder() = default;
    PythonValueBuilder(const PythonValueBuilder&) = delete;
    PythonValueBuilder& operator=(const PythonValueBuilder&) = delete;
    ~PythonValueBuilder() override;

    void null() override;
    void boolean(bool value) override;
    void unsigned_integer(std::uint64_t value) override;
    void negative_integer(std::int64_t value) override;
    void floating(double value) override;
    void string(std::string_view value) override;
    void begin_array(std::size_t size) override;
    void end_array() override;
    void begin_object(std::size_t size) override;
    void key(std::string_view name) override;
    void end_object() override;

    // Gives the lock back if the builder took it. Called on the thread that ran the visit,
    // before that thread takes the lock again.
    void release_lock();

    // The value built (a new reference), or null with the Python error set. With the lock held.
    PyObject* take_result();

private:
    struct Open {
        PyObject* container;
        Py_ssize_t next = 0;      // lists: the index of the next element
        PyObject* key = nullptr;  // dicts: the key whose value comes next (borrowed from the cache)
    };

    void lock();
    // Places a new reference where the open container wants it, or as the result.
    void place(PyObject* value);
    void fail();
    void clear();

    bool locked_ = false;
    PyGILState_STATE state_{};
    bool failed_ = false;
    PyObject* error_type_ = nullptr;
    PyObject* error_value_ = nullptr;
    PyObject* error_traceback_ = nullptr;
    PyObject* result_ = nullptr;
    std::vector<Open> open_;
    // Keys repeat from one element to the next: each distinct name becomes one str. The views
    // point into the selected tree, which outlives the visit.
    std::unordered_map<std::string_view, PyObject*> keys_;
};

}  // namespace velk::python

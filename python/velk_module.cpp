// The Python module `velk`: project, select and outline over the velk library. Each call runs
// without the interpreter's lock; failures raise one exception class per error kind, all under
// velk.Error.
#include <pybind11/pybind11.h>
#include <velk/velk.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "python_values.h"

namespace py = pybind11;
using namespace velk::api;

namespace {

// The exception classes, in ErrorKind's order, and their base.
struct ErrorClasses {
    // `velk.Error`, the parent of the classes in `by_kind`, so one except clause catches them all.
    py::object base;
    // Indexed by the numeric value of ErrorKind without a bounds check, so the kinds must stay
    // within 0 to 8 unless the array grows with them.
    std::array<py::object, 9> by_kind;
    // The namedtuple class (line, column, offset) that `raise_error` calls to build `.position`.
    py::object position;
};

// The one table that module import fills and `raise_error` reads. Being a pointer that is not
// deleted, it has no destructor running at process exit, when releasing Python objects would come
// after the interpreter is gone.
ErrorClasses& error_classes() {
    // Filled once at import and kept for the process: module state lives as long as the module.
    static ErrorClasses* classes = new ErrorClasses();
    return *classes;
}

// Each name serves twice at import: as the class's qualified name, "velk.ParseError" for instance,
// and as the module attribute. The kind stands beside its name, so the slot in `by_kind` comes
// from the pair and not from the row's place in this table.
constexpr std::array<std::pair<ErrorKind, const char*>, 9> kClassNames{{
    {ErrorKind::usage, "UsageError"},
    {ErrorKind::io, "IoError"},
    {ErrorKind::parse, "ParseError"},
    {ErrorKind::path_syntax, "PathSyntaxError"},
    {ErrorKind::path_not_found, "PathNotFoundError"},
    {ErrorKind::type_mismatch, "TypeMismatchError"},
    {ErrorKind::name_collision, "NameCollisionError"},
    {ErrorKind::raw_non_scalar, "RawNonScalarError"},
    {ErrorKind::serialize, "SerializeError"},
}};

// Raises the exception of the error's kind, its facts as attributes.
[[noreturn]] void raise_error(const Error& error) {
    // Works on Python objects from here on, so callers must hold the interpreter's lock again
    // before they get here.
    const ErrorClasses& classes = error_classes();
    const py::object& cls = classes.by_kind[static_cast<size_t>(error.kind)];
    // The message is the sole constructor argument, so str() of the exception gives just that
    // text; the other facts are attributes.
    py::object exception = cls(py::str(error.message));
    exception.attr("kind") = py::str(std::string(kind_name(error.kind)));
    exception.attr("exit_status") = error.exit_status;
    exception.attr("message") = py::str(error.message);
    exception.attr("hint") = py::str(error.hint);
    if (error.position) {
        exception.attr("position") =
            classes.position(error.position->line, error.position->column, error.position->offset);
    } else {
        // Set even without a position, so Python code can read `.position` on any of these errors
        // and test it for None.
        exception.attr("position") = py::none();
    }
    // The constructor of error_already_set picks up the pending Python error, so the error has to
    // be set before the throw.
    PyErr_SetObject(cls.ptr(), exception.ptr());
    throw py::error_already_set();
}

InputFormat input_format(const py::object& from) {
    // None leaves the choice to the library, which goes by the file name or the content.
    if (from.is_none()) return InputFormat::detect;
    // str() is applied first, so an object whose text is "json" works as well. The match is exact:
    // "JSON" ends in the ValueError below, which is not a velk.Error.
    const std::string name = py::cast<std::string>(py::str(from));
    if (name == "json") return InputFormat::json;
    if (name == "yaml") return InputFormat::yaml;
    if (name == "toml") return InputFormat::toml;
    if (name == "ndjson") return InputFormat::ndjson;
    throw py::value_error("from_ must be None, 'json', 'yaml', 'toml' or 'ndjson', not '" + name + "'");
}

OutputFormat output_format(const std::string& name) {
    if (name == "auto") return OutputFormat::automatic;
    if (name == "json") return OutputFormat::json;
    if (name == "yaml") return OutputFormat::yaml;
    if (name == "toml") return OutputFormat::toml;
    if (name == "ndjson") return OutputFormat::ndjson;
    if (name == "raw") return OutputFormat::raw;
    throw py::value_error("output must be 'auto', 'json', 'yaml', 'toml', 'ndjson' or 'raw', not '" + name +
                          "'");
}

// The dotpaths: one string, or a sequence of strings joined with commas.
std::string paths_text(const py::object& paths) {
    if (py::isinstance<py::str>(paths)) return py::cast<std::string>(paths);
    // Bytes are iterable too, and an empty bytes object would pass the loop below as an empty list
    // of paths, so they are refused up front.
    if (py::isinstance<py::bytes>(paths)) throw py::type_error("paths must be a str or a sequence of str");
    std::string joined;
    // Takes lists, tuples and generators alike; an object that can't be iterated raises Python's
    // own TypeError here.
    for (const py::handle& path : py::iter(paths)) {
        if (!py::isinstance<py::str>(path)) throw py::type_error("paths must be a str or a sequence of str");
        // A comma goes only between parts: ["a", "b.c"] gives "a,b.c". The parts are not escaped.
        if (!joined.empty()) joined += ',';
        joined += py::cast<std::string>(path);
    }
    return joined;
}

// The input: exactly one of `text` (str or bytes, UTF-8) and `file` (a path). The view of a text
// stays valid while the argument object lives, which is the whole call.
struct Input {
    // Absent means that `file` is to be read. An empty string is present, and so counts as a text.
    std::optional<std::string_view> text;
    std::string file;
};

Input input_of(const py::object& text, const py::object& file) {
    // The two tests are equal both when neither argument is given and when both are, so one
    // comparison refuses either mistake.
    if (text.is_none() == file.is_none()) throw py::type_error("give exactly one of text= and file=");
    Input input;
    if (!file.is_none()) {
        // os.fspath returns a str or bytes unchanged, asks a path object for its text and raises
        // TypeError for the rest. A bytes path gets through it and is refused by the next check.
        py::object path = py::module_::import("os").attr("fspath")(file);
        if (!py::isinstance<py::str>(path))
            throw py::type_error("file must be a str or an os.PathLike of str");
        input.file = py::cast<std::string>(path);
        return input;
    }
    if (PyUnicode_Check(text.ptr())) {
        Py_ssize_t size = 0;
        // The UTF-8 form is cached inside the str object, which is why the view may outlive this
        // function. The call fails, for instance, on a lone surrogate, which has no UTF-8 form;
        // the explicit size keeps embedded NUL characters.
        const char* data = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
        if (data == nullptr) throw py::error_already_set();
        input.text = std::string_view(data, static_cast<size_t>(size));
    } else if (PyBytes_Check(text.ptr())) {
        // Points straight into the bytes object, with no copy and no check of the encoding at this
        // point.
        input.text = std::string_view(PyBytes_AS_STRING(text.ptr()),
                                      static_cast<size_t>(PyBytes_GET_SIZE(text.ptr())));
    } else {
        throw py::type_error("text must be a str or bytes");
    }
    return input;
}

unsigned thread_cap(int max_threads) {
    // Checked before the cast, which would turn -1 into the largest unsigned value, 4294967295
    // with 32 bits.
    if (max_threads < 0) throw py::value_error("max_threads must be 0 (the machine's choice) or more");
    return static_cast<unsigned>(max_threads);
}

std::string python_project(const py::object& paths, const py::object& text, const py::object& file,
                           const py::object& from, const std::string& output, bool flat, bool allow_missing,
                           bool pretty, int max_threads) {
    // Everything that reads Python objects happens before the lock is let go; from there on the
    // run sees only C++ values and the view into the caller's text. Bad arguments therefore raise
    // before any input is read.
    const std::string path_list = paths_text(paths);
    const Input input = input_of(text, file);
    const Options options{input_format(from),     output_format(output), flat, allow_missing, pretty,
                          thread_cap(max_threads)};
    Outcome outcome;
    {
        // The inner block bounds the unlocked stretch: at its end the lock is back, as
        // `raise_error` and the conversion of the result need.
        py::gil_scoped_release unlocked;
        outcome = input.text ? velk::api::project(*input.text, path_list, options)
                             : velk::api::project_file(input.file, path_list, options);
    }
    if (!outcome.ok()) raise_error(outcome.error);
    // A member of a local is not moved implicitly on return; without std::move the whole output
    // would be copied.
    return std::move(outcome.output);
}

// Runs a select without the lock; the builder takes it when the result is handed over.
py::object select_with(const std::string& path_list, const Input& input, const Options& options) {
    // Declared outside the unlocked block, so that on return or when an exception unwinds its
    // destructor runs with the lock held and can release Python objects.
    velk::python::PythonValueBuilder builder;
    Outcome outcome;
    {
        py::gil_scoped_release unlocked;
        outcome = input.text ? velk::api::select(*input.text, path_list, builder, options)
                             : velk::api::select_file(input.file, path_list, builder, options);
        // Must come before the block ends: `unlocked` then takes the lock back, and would wait on
        // this same thread if the builder still held it. When the run sent no events this does
        // nothing.
        builder.release_lock();
    }
    // The library's failure comes first; whatever the builder had made by then is dropped by its
    // destructor.
    if (!outcome.ok()) raise_error(outcome.error);
    PyObject* result = builder.take_result();
    // The run itself succeeded but building the objects failed; `take_result` has made that Python
    // error pending again.
    if (result == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(result);
}

py::object python_select(const py::object& paths, const py::object& text, const py::object& file,
                         const py::object& from, bool flat, bool allow_missing, int max_threads) {
    const std::string path_list = paths_text(paths);
    const Input input = input_of(text, file);
    // No text is returned, so output is fixed to JSON and pretty printing is off.
    const Options options{input_format(from),     OutputFormat::json, flat, allow_missing, false,
                          thread_cap(max_threads)};
    return select_with(path_list, input, options);
}

py::object python_outline(const py::object& text, const py::object& file, const py::object& from,
                          std::size_t max_depth, int max_threads) {
    const Input input = input_of(text, file);
    // A `max_depth` of 0 sets no limit.
    const OutlineOptions options{input_format(from), max_depth, thread_cap(max_threads)};
    Outcome outcome;
    {
        py::gil_scoped_release unlocked;
        outcome = input.text ? velk::api::outline(*input.text, options)
                             : velk::api::outline_file(input.file, options);
    }
    if (!outcome.ok()) raise_error(outcome.error);
    // The outline's JSON becomes Python objects the way a selection does, read by the library.
    Input json;
    // Only a view: `outcome` owns the text and has to live until `select_with` returns.
    json.text = outcome.output;
    // The path "." stands for the root, so the whole {"paths": [...]} document is converted, on
    // one thread.
    return select_with(".", json, Options{InputFormat::json, OutputFormat::json, false, false, false, 1});
}

}  // namespace

PYBIND11_MODULE(velk, m) {
    m.doc() =
        "Pull fields out of JSON, YAML, TOML or NDJSON by dotpaths and get the smallest valid slice "
        "back, or see a document's shape as its dotpaths. Calls release the interpreter's lock and may "
        "run from several threads at once.";
    m.attr("__version__") = std::string(velk::api::version());

    // The classes must all be in place before import ends, since `raise_error` uses its slot
    // without testing whether it is filled.
    ErrorClasses& classes = error_classes();
    classes.base = py::reinterpret_steal<py::object>(
        PyErr_NewExceptionWithDoc("velk.Error",
                                  "A failed velk call: .kind, .exit_status, .message, .hint and .position "
                                  "(line, column, offset) or None.",
                                  PyExc_Exception, nullptr));
    if (!classes.base) throw py::error_already_set();
    m.attr("Error") = classes.base;
    for (const auto& [kind, name] : kClassNames) {
        const std::string qualified = std::string("velk.") + name;
        const std::string doc = std::string("A velk failure of kind '") + std::string(kind_name(kind)) + "'.";
        py::object cls = py::reinterpret_steal<py::object>(
            PyErr_NewExceptionWithDoc(qualified.c_str(), doc.c_str(), classes.base.ptr(), nullptr));
        if (!cls) throw py::error_already_set();
        m.attr(name) = cls;
        // The table keeps its own reference, so raising still works if Python code deletes or
        // replaces the module attribute.
        classes.by_kind[static_cast<size_t>(kind)] = cls;
    }
    classes.position =
        py::module_::import("collections").attr("namedtuple")("Position", "line column offset");
    // namedtuple guesses its module from the calling frame; naming it here lets pickle find the
    // class as velk.Position.
    classes.position.attr("__module__") = "velk";
    m.attr("Position") = classes.position;

    // Arguments after `paths` must be named. `from_` has its underscore because `from` is a Python
    // keyword.
    m.def("project", &python_project, py::arg("paths"), py::kw_only(), py::arg("text") = py::none(),
          py::arg("file") = py::none(), py::arg("from_") = py::none(), py::arg("output") = "auto",
          py::arg("flat") = false, py::arg("allow_missing") = false, py::arg("pretty") = false,
          py::arg("max_threads") = 0,
          "The text `velk` prints for these dotpaths, without its final line feed.");
    m.def("select", &python_select, py::arg("paths"), py::kw_only(), py::arg("text") = py::none(),
          py::arg("file") = py::none(), py::arg("from_") = py::none(), py::arg("flat") = false,
          py::arg("allow_missing") = false, py::arg("max_threads") = 0,
          "The projection as Python objects: the value its JSON output holds (for NDJSON, a list of "
          "each line's result).");
    m.def("outline", &python_outline, py::kw_only(), py::arg("text") = py::none(),
          py::arg("file") = py::none(), py::arg("from_") = py::none(), py::arg("max_depth") = 0,
          py::arg("max_threads") = 0,
          "The distinct dotpaths of a document with their kinds and counts: {'paths': [...]}.");
}

#include "instances.hpp"

#include <algorithm>
#include <initializer_list>

#include "pyref.hpp"

namespace ondulo::py {

#ifdef PYPY_VERSION
namespace {

// PyPy's collector runs when its nursery is full, and the nursery is sized by
// the processor's last-level cache: up to hundreds of megabytes. The memory
// pressure it is told about only counts towards its major collections, which
// first come after several times that. A loop whose calls allocate little in
// the nursery but get large results from here therefore runs without any
// collection, and its garbage results, with the memory they own, pile up.
//
// So the module gives the collector a step itself: gc.collect_step(), a minor
// collection (which frees the garbage that is still young, the results among
// it) and one step of the incremental major collection, each time its results
// and lists have handed out a budget of bytes. The major collection takes
// time in proportion to the live heap, so the budget is a share of the heap
// that the collector holds after the step, and never below `minimum_budget`:
// the steps then cost about the same per byte handed out whatever the heap,
// and the garbage between two of them stays a small part of it.
constexpr std::size_t minimum_budget = std::size_t{1} << 20;
constexpr std::size_t heap_share = 16;

struct CollectionPace {
    std::size_t handed_out = 0;
    std::size_t budget = minimum_budget;
};
CollectionPace pace;

PyObject* gc_module() noexcept {
    static PyObject* gc = PyImport_ImportModule("gc");
    return gc;
}

// The size of the collector's old generation, which holds every object that
// survived a collection: the arenas of small objects and the large objects.
// 0 when the collector does not say.
std::size_t old_generation_bytes() noexcept {
    Ref stats(PyObject_CallMethod(gc_module(), "_get_stats", nullptr));
    std::size_t total = 0;
    for (const char* name : {"total_arena_memory", "total_rawmalloced_memory"}) {
        Ref bytes(stats ? PyObject_GetAttrString(stats.get(), name) : nullptr);
        const Py_ssize_t value = bytes ? PyLong_AsSsize_t(bytes.get()) : -1;
        if (value < 0) return 0;
        total += static_cast<std::size_t>(value);
    }
    return total;
}

// gc.collect_step(), unless the program disabled the collector; then the
// next budget. Any pending exception is kept, and a failure here is dropped:
// it changes no result.
void run_collection_step() noexcept {
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    if (PyObject* gc = gc_module()) {
        Ref enabled(PyObject_CallMethod(gc, "isenabled", nullptr));
        if (enabled && PyObject_IsTrue(enabled.get()) == 1) {
            Ref done(PyObject_CallMethod(gc, "collect_step", nullptr));
            pace.budget = std::max(minimum_budget, old_generation_bytes() / heap_share);
        }
    }
    PyErr_Clear();
    PyErr_Restore(type, value, traceback);
}

void count_handed_out(std::size_t bytes) noexcept {
    pace.handed_out += bytes;
    if (pace.handed_out < pace.budget) return;
    pace.handed_out = 0;
    run_collection_step();
}

}  // namespace
#endif

void report_owned_memory(std::size_t bytes) noexcept {
#ifdef PYPY_VERSION
    _PyPyGC_AddMemoryPressure(static_cast<Py_ssize_t>(bytes));
    count_handed_out(bytes);
#else
    static_cast<void>(bytes);
#endif
}

void report_built_objects(std::size_t bytes) noexcept {
#ifdef PYPY_VERSION
    count_handed_out(bytes);
#else
    static_cast<void>(bytes);
#endif
}

void report_filled_arrays(std::size_t arrays, std::size_t bytes) noexcept {
    count_interpreter_objects(arrays);
    report_built_objects(bytes);
}

ReadAccess::ReadAccess(AccessGuard& guard) : guard_(guard) {
    if (guard.state == AccessGuard::writing)
        throw BoundaryError{PyExc_RuntimeError, "Already mutably borrowed"};
    ++guard.state;
}

WriteAccess::WriteAccess(AccessGuard& guard) : guard_(guard) {
    if (guard.state != 0) throw BoundaryError{PyExc_RuntimeError, "Already borrowed"};
    guard.state = AccessGuard::writing;
}

void check_constructor_class(PyTypeObject* type, PyTypeObject* own, const char* class_name) {
    auto* object = reinterpret_cast<PyObject*>(type);
    const std::string call = std::string(class_name) + ".__new__(";
    if (!PyType_Check(object))
        throw BoundaryError{PyExc_TypeError, call + "X): X is not a type object (" +
                                                 type_name(Py_TYPE(object)) + ")"};
    if (!PyType_IsSubtype(type, own)) {
        const std::string name = type_name(type);
        throw BoundaryError{PyExc_TypeError, call + name + "): " + name +
                                                 " is not a subtype of " + class_name};
    }
}

void throw_not_constructed(const char* class_name) {
    throw BoundaryError{PyExc_TypeError,
                        std::string(class_name) + " object was not created by its constructor"};
}

}  // namespace ondulo::py

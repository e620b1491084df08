#pragma once
// A contiguous buffer of the caller's, held for the call: a NumPy array under
// either interpreter hands its own memory, without a copy.
#include <Python.h>

#include <cstddef>

#include "calls.hpp"

namespace ondulo::py {

class HeldBuffer {
public:
    HeldBuffer(PyObject* object, bool writable) {
        const int flags = PyBUF_C_CONTIGUOUS | (writable ? PyBUF_WRITABLE : 0);
        if (PyObject_GetBuffer(object, &view_, flags) < 0) throw_error_already_set();
    }
    HeldBuffer(const HeldBuffer&) = delete;
    HeldBuffer& operator=(const HeldBuffer&) = delete;
    ~HeldBuffer() { PyBuffer_Release(&view_); }
    void* data() const { return view_.buf; }
    std::size_t bytes() const { return static_cast<std::size_t>(view_.len); }

private:
    Py_buffer view_{};
};

}  // namespace ondulo::py

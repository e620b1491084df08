#pragma once
// The interpreter lock released while C++ computes on plain values, so that
// other Python threads run meanwhile. Arguments are converted before and
// results built after, with the lock held; nothing in between touches a
// Python object. The periodic signal check takes the lock back for its
// moment and releases it again.
#include <Python.h>

#include <utility>

#include "calls.hpp"
#include "interruption.hpp"

namespace ondulo::py {

class ReleasedLock {
public:
    ReleasedLock() : state_(PyEval_SaveThread()) {}
    ReleasedLock(const ReleasedLock&) = delete;
    ReleasedLock& operator=(const ReleasedLock&) = delete;
    // Takes the lock back, also when the computation throws; a signal
    // handler that raised left it held already.
    ~ReleasedLock() {
        if (state_ != nullptr) PyEval_RestoreThread(state_);
    }

    // Stops the computation when a signal handler raises, as python_signals()
    // does, with the lock held while the handlers run.
    Interruption signals() { return Interruption(check, this); }

private:
    static void check(void* context) {
        auto* self = static_cast<ReleasedLock*>(context);
        PyEval_RestoreThread(self->state_);
        self->state_ = nullptr;
        check_signals_now();
        self->state_ = PyEval_SaveThread();
    }

    PyThreadState* state_;
};

// `work(signals)` with the lock released; its result, a plain value, is
// returned with the lock held again.
template <class Work>
decltype(auto) without_lock(Work&& work) {
    ReleasedLock released;
    return std::forward<Work>(work)(released.signals());
}

}  // namespace ondulo::py

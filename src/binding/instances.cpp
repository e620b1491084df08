#include "instances.hpp"

namespace ondulo::py {

ReadAccess::ReadAccess(AccessGuard& guard) : guard_(guard) {
    if (guard.state == AccessGuard::writing)
        throw BoundaryError{PyExc_RuntimeError, "Already mutably borrowed"};
    ++guard.state;
}

WriteAccess::WriteAccess(AccessGuard& guard) : guard_(guard) {
    if (guard.state != 0) throw BoundaryError{PyExc_RuntimeError, "Already borrowed"};
    guard.state = AccessGuard::writing;
}

void throw_not_constructed(const char* class_name) {
    throw BoundaryError{PyExc_TypeError,
                        std::string(class_name) + " object was not created by its constructor"};
}

}  // namespace ondulo::py

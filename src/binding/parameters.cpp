#include "parameters.hpp"

#include <forward_list>
#include <vector>

#include "calls.hpp"
#include "pyref.hpp"

namespace ondulo::py {

std::string full_name(const ParameterList& parameters) {
    return std::string(parameters.class_name) + "." + parameters.function_name + "()";
}

namespace {

std::string utf8(PyObject* text) {
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(text, &size);
    if (data == nullptr) throw_error_already_set();
    return std::string(data, static_cast<std::size_t>(size));
}

[[noreturn]] void binding_error(const ParameterList& parameters, const std::string& rest) {
    throw BoundaryError{PyExc_TypeError, full_name(parameters) + " " + rest};
}

const char* was_were(std::size_t count) { return count == 1 ? "was" : "were"; }

void check_positional_count(const ParameterList& parameters, std::size_t given) {
    const std::size_t most = parameters.count;
    if (given <= most) return;
    const std::string counts =
        parameters.required == most
            ? std::to_string(most)
            : "from " + std::to_string(parameters.required) + " to " + std::to_string(most);
    binding_error(parameters, "takes " + counts + " positional arguments but " +
                                  std::to_string(given) + " " + was_were(given) + " given");
}

// A keyword name that UTF-8 cannot hold (one with a lone surrogate) names no
// parameter; the message carries the name as the caller wrote it.
[[noreturn]] void unexpected_unencodable_keyword(const ParameterList& parameters, PyObject* name) {
    PyErr_Clear();
    Ref message(PyUnicode_FromFormat("%s got an unexpected keyword argument '%U'",
                                     full_name(parameters).c_str(), name));
    if (message) PyErr_SetObject(PyExc_TypeError, message.get());
    throw_error_already_set();
}

void bind_keyword(const ParameterList& parameters, PyObject** bound, std::size_t positional,
                  PyObject* name, PyObject* value) {
    if (PyUnicode_Check(name) && PyUnicode_AsUTF8AndSize(name, nullptr) == nullptr)
        unexpected_unencodable_keyword(parameters, name);
    const std::string key = utf8(name);
    for (std::size_t index = 0; index < parameters.count; ++index) {
        if (key != parameters.names[index]) continue;
        if (index < positional)
            binding_error(parameters, "got multiple values for argument '" + key + "'");
        bound[index] = value;
        return;
    }
    binding_error(parameters, "got an unexpected keyword argument '" + key + "'");
}

// 'a'; 'a' and 'b'; 'a', 'b', and 'c'
std::string quoted_list(const std::vector<const char*>& names) {
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) list += (i + 1 == names.size()) ? (names.size() > 2 ? ", and " : " and ") : ", ";
        list += "'" + std::string(names[i]) + "'";
    }
    return list;
}

// Reports missing required parameters, then drops None from optional ones.
void finish_binding(const ParameterList& parameters, PyObject** bound) {
    std::vector<const char*> missing;
    for (std::size_t index = 0; index < parameters.count; ++index) {
        const bool required = index < parameters.required;
        if (required && bound[index] == nullptr) missing.push_back(parameters.names[index]);
        if (!required && bound[index] == Py_None) bound[index] = nullptr;
    }
    if (missing.empty()) return;
    const std::size_t count = missing.size();
    binding_error(parameters, "missing " + std::to_string(count) + " required positional " +
                                  (count == 1 ? "argument" : "arguments") + ": " +
                                  quoted_list(missing));
}

}  // namespace

void bind_fastcall_into(const ParameterList& parameters, PyObject** bound, PyObject* const* args,
                        Py_ssize_t nargs, PyObject* kwnames) {
    const auto positional = static_cast<std::size_t>(nargs);
    check_positional_count(parameters, positional);
    for (std::size_t i = 0; i < positional; ++i) bound[i] = args[i];
    if (kwnames != nullptr) {
        const Py_ssize_t count = PyTuple_GET_SIZE(kwnames);
        for (Py_ssize_t k = 0; k < count; ++k)
            bind_keyword(parameters, bound, positional, PyTuple_GET_ITEM(kwnames, k),
                         args[nargs + k]);
    }
    finish_binding(parameters, bound);
}

void bind_tuple_into(const ParameterList& parameters, PyObject** bound, PyObject* args,
                     PyObject* kwargs) {
    const auto positional = static_cast<std::size_t>(PyTuple_GET_SIZE(args));
    check_positional_count(parameters, positional);
    for (std::size_t i = 0; i < positional; ++i)
        bound[i] = PyTuple_GET_ITEM(args, static_cast<Py_ssize_t>(i));
    if (kwargs != nullptr) {
        Py_ssize_t position = 0;
        PyObject* name = nullptr;
        PyObject* value = nullptr;
        while (PyDict_Next(kwargs, &position, &name, &value))
            bind_keyword(parameters, bound, positional, name, value);
    }
    finish_binding(parameters, bound);
}

namespace {

// "{head}({first}, {names})\n--\n\n", kept for the life of the process.
const char* signature_doc(const char* head, const char* first, const ParameterList& parameters) {
    static std::forward_list<std::string> kept;
    std::string text = std::string(head) + "(" + first;
    for (std::size_t index = 0; index < parameters.count; ++index) {
        if (index > 0 || *first != '\0') text += ", ";
        text += parameters.names[index];
        if (index >= parameters.required) text += "=None";
    }
    kept.push_front(text + ")\n--\n\n");
    return kept.front().c_str();
}

}  // namespace

const char* class_doc(const ParameterList& constructor) {
    return signature_doc(constructor.class_name, "", constructor);
}

const char* method_doc(const ParameterList& method) {
    return signature_doc(method.function_name, "$self", method);
}

const char* function_doc(const ParameterList& function) {
    return signature_doc(function.function_name, "$module", function);
}

}  // namespace ondulo::py

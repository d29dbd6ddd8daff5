// Helpers shared by the fuzz targets: invariant checks that stop the run, and the exception rule.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "platform/rtl/SysUtils.h"

namespace fuzz {

[[noreturn]] inline void Fail(const char* file, int line, const std::string& what) {
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what.c_str());
    std::fflush(stderr);
    std::abort();
}

// Runs f; the library's own exception (rtl::Exception and descendants) is a normal outcome and
// is returned as its message, anything else stops the run. Returns false when f raised.
template <class F> bool OnlyLibraryErrors(const char* where, F&& f, std::string* message = nullptr) {
    try {
        f();
        return true;
    } catch (const rtl::Exception& e) {
        if (message) *message = e.what();
        return false;
    } catch (const std::exception& e) {
        Fail(__FILE__, __LINE__, std::string(where) + ": foreign exception " + typeid(e).name() + ": " + e.what());
    } catch (...) {
        Fail(__FILE__, __LINE__, std::string(where) + ": unknown exception");
    }
}

// Runs f, which must not raise at all (the Try functions).
template <class F> void NoThrow(const char* where, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        Fail(__FILE__, __LINE__, std::string(where) + " raised " + typeid(e).name() + ": " + e.what());
    } catch (...) {
        Fail(__FILE__, __LINE__, std::string(where) + " raised an unknown exception");
    }
}

// Splits the input at a separator byte into at most `max` fields (the last one keeps the rest).
inline std::vector<std::string> Fields(const uint8_t* data, size_t size, char sep, size_t max) {
    std::vector<std::string> out(1);
    for (size_t i = 0; i < size; ++i) {
        if ((char)data[i] == sep && out.size() < max)
            out.emplace_back();
        else
            out.back() += (char)data[i];
    }
    return out;
}

// The caret operations of the edit fuzz targets, in a text of `length` characters: 0xF0 p moves the caret, 0xF1 s n
// selects, 0xF2 selects everything. False when data[i] is none of them or its operands are missing; otherwise i
// moves past the operands and `last` names the operation.
inline bool CaretOperation(const uint8_t* data, size_t size, size_t& i, int length, int& selStart, int& selLength,
                           std::string& last) {
    const uint8_t op = data[i];
    if (op == 0xF0 && i + 1 < size) {
        selStart = data[++i] % (length + 1);
        selLength = 0;
        last = "caret move";
    } else if (op == 0xF1 && i + 2 < size) {
        selStart = data[++i] % (length + 1);
        selLength = data[++i] % (length - selStart + 1);
        last = "selection";
    } else if (op == 0xF2) {
        selStart = 0;
        selLength = length;
        last = "select all";
    } else {
        return false;
    }
    return true;
}

} // namespace fuzz

#define FUZZ_CHECK(cond, what)                                                                                        \
    do {                                                                                                               \
        if (!(cond)) ::fuzz::Fail(__FILE__, __LINE__, std::string(#cond) + ": " + (what));                            \
    } while (0)

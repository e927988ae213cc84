// Runs code that must raise a TException and hands the exception back, so
// that a test can check its texts.
#ifndef TESTS_SUPPORT_RAISED_H
#define TESTS_SUPPORT_RAISED_H

#include <gtest/gtest.h>

#include <string>

#include "KQmessage/Exception.h"

namespace TestSupport {

// Runs `f`, which must raise a TException, and returns it.
template <typename F>
TException Raised(F f) {
    try {
        f();
    } catch (const TException& e) {
        return e;
    }
    ADD_FAILURE() << "no TException raised";
    return TException();
}

// An exception text, absent ones as "<absent>".
inline std::string Text(const std::string* s) { return s ? *s : "<absent>"; }

}  // namespace TestSupport

#endif

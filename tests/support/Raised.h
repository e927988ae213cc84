// Runs code that must raise a TException and hands the exception back, so
// that a test can check its texts.
#ifndef TESTS_SUPPORT_RAISED_H
#define TESTS_SUPPORT_RAISED_H

#include <gtest/gtest.h>

#include <functional>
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

// The texts of the TException `f` raises as "message | category | location",
// an absent text as <none>; "no error" when nothing is raised.
inline std::string RaisedTexts(const std::function<void()>& f) {
    try {
        f();
    } catch (const TException& e) {
        auto text = [](const std::string* s) { return s ? *s : std::string("<none>"); };
        return text(e.Message()) + " | " + text(e.Category()) + " | " + text(e.Location());
    }
    return "no error";
}

// An exception text, absent ones as "<absent>".
inline std::string Text(const std::string* s) { return s ? *s : "<absent>"; }

}  // namespace TestSupport

#endif

// Edits a fixture text for a test case.
#ifndef TESTS_SUPPORT_EDITTEXT_H
#define TESTS_SUPPORT_EDITTEXT_H

#include <gtest/gtest.h>

#include <string>

namespace TestSupport {

// `text` with its first `from` replaced by `to`; a fixture without `from`
// fails the test.
inline std::string Replace(std::string text, const std::string& from, const std::string& to) {
    std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << "fixture lacks: " << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

}  // namespace TestSupport

#endif

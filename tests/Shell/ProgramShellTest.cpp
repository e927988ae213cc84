/*
 * Checks the shell wrapper around a program body. WriteReport prints chosen texts of an error
 * (message, category, location) one per line, as a Report selects. Run checks the argument count
 * against a Program description, calls the body, and turns each kind of thrown error into text on
 * the given stream with exit status 1. A stringstream takes the place of the error stream so the
 * exact output can be compared.
 */
#include "Shell/ProgramShell.h"

#include <gtest/gtest.h>

#include <new>
#include <sstream>
#include <stdexcept>

#include "FileHandler/FileTools.h"
#include "KQmessage/Exception.h"

namespace {

// One table row: a label shown when the row fails, the Report choice, the error to write and the
// exact text expected.
struct ReportCase {
    const char* name;
    Shell::Report report;
    TException error;
    const char* expected;
};

}  // namespace

TEST(ProgramShell, WritesTheChosenTextsUpToTheFirstAbsentOne) {
    TException full("msg", "cat", "Cls::Op", nullptr);
    TException emptyCategory("msg", "", "Cls::Op", nullptr);
    TException messageOnly("only message");
    // An empty but present category still gives an empty line. Writing stops at the first chosen
    // text the error lacks. When even the first chosen text is absent, the message is written, as
    // the kCategoryLocation row on a message-only error shows. A Report whose first field is true
    // puts an empty line first.
    const ReportCase cases[] = {
        {"all three", Shell::kMessageCategoryLocation, full, "msg\ncat\nCls::Op\n"},
        {"empty category is an empty line", Shell::kMessageCategoryLocation, emptyCategory, "msg\n\nCls::Op\n"},
        {"message only error", Shell::kMessageCategoryLocation, messageOnly, "only message\n"},
        {"category and location", Shell::kCategoryLocation, emptyCategory, "\nCls::Op\n"},
        {"category absent writes the message", Shell::kCategoryLocation, messageOnly, "only message\n"},
        {"message and location", Shell::kMessageLocation, full, "msg\nCls::Op\n"},
        {"message alone", Shell::kMessageOnly, full, "msg\n"},
        {"leading empty line", Shell::Report{true, {Shell::Text::Message, Shell::Text::Category, Shell::Text::Location}},
         messageOnly, "\nonly message\n"},
    };
    // Each row gets a fresh stream so outputs never mix, and the row name is added to any failure
    // message.
    for (const ReportCase& c : cases) {
        std::ostringstream err;
        Shell::WriteReport(err, c.error, c.report);
        EXPECT_EQ(err.str(), c.expected) << c.name;
    }
}

TEST(ProgramShell, ChecksTheArgumentCountAndReportsEveryFailureWithStatusOne) {
    // Both programs want two arguments after the program name. The exact one refuses any other
    // count, while the one with true in its second field also takes more.
    Shell::Program exact{2, false, "Usage: prog A B\n", Shell::kMessageCategoryLocation};
    Shell::Program atLeast{2, true, "Usage: prog A B [...]\n", Shell::kMessageCategoryLocation};
    char p[] = "prog", a[] = "a", b[] = "b", c[] = "c";
    // Each argv array ends in a null pointer, as a real argv does, and argc counts the program
    // name too.
    char* three[] = {p, a, b, c, nullptr};
    char* two[] = {p, a, b, nullptr};
    auto ok = [](char**) { return 0; };

    std::ostringstream err;
    EXPECT_EQ(Shell::Run(4, three, exact, ok, err), 1);
    EXPECT_EQ(err.str(), "Usage: prog A B\n");
    // str("") empties the stream so the next check sees only its own output.
    err.str("");
    EXPECT_EQ(Shell::Run(4, three, atLeast, ok, err), 0);
    EXPECT_EQ(Shell::Run(3, two, exact, ok, err), 0);
    EXPECT_EQ(err.str(), "");

    // A TException gives its three lines, because the report choice is kMessageCategoryLocation.
    // FileTools::Error, bad_alloc and other standard exceptions each give one line.
    auto throwsT = [](char**) -> int { throw TException("m", "c", "l", nullptr); };
    EXPECT_EQ(Shell::Run(3, two, exact, throwsT, err), 1);
    EXPECT_EQ(err.str(), "m\nc\nl\n");
    err.str("");
    auto throwsFileError = [](char**) -> int { throw FileTools::Error(nullptr, "Expected ']'"); };
    EXPECT_EQ(Shell::Run(3, two, exact, throwsFileError, err), 1);
    EXPECT_EQ(err.str(), "Expected ']'\n");
    err.str("");
    auto throwsAlloc = [](char**) -> int { throw std::bad_alloc(); };
    EXPECT_EQ(Shell::Run(3, two, exact, throwsAlloc, err), 1);
    EXPECT_EQ(err.str(), "Out of memory\n");
    err.str("");
    auto throwsStd = [](char**) -> int { throw std::runtime_error("boom"); };
    EXPECT_EQ(Shell::Run(3, two, exact, throwsStd, err), 1);
    EXPECT_EQ(err.str(), "boom\n");
}

/*
 * Checks Shell::WriteReport and Shell::Run against string streams. WriteReport writes the chosen
 * texts of a TException (message, category and location) one per line, and an empty text still
 * takes its line. Run compares the argument count with the Program's count and Count mode. On a
 * mismatch it writes the usage and returns 1; otherwise it returns the body's status. An exception
 * thrown by the body is reported on the error stream with status 1.
 */
#include "Programs/ProgramShell.h"

#include <gtest/gtest.h>

#include <new>
#include <sstream>
#include <stdexcept>

#include "FileHandler/FileTools.h"
#include "KQmessage/Exception.h"

namespace {

// One row of the table: a label shown when the comparison fails, the report choice, the error, and
// the exact text expected on the error stream.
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
    // Built from a message alone. The cases below show that it writes just the message, even under
    // a report that asks for more, or after a leading empty line.
    TException messageOnly("only message");
    const ReportCase cases[] = {
        {"all three", Shell::kMessageCategoryLocation, full, "msg\ncat\nCls::Op\n"},
        {"empty category is an empty line", Shell::kMessageCategoryLocation, emptyCategory, "msg\n\nCls::Op\n"},
        {"message only error", Shell::kMessageCategoryLocation, messageOnly, "only message\n"},
        {"category and location", Shell::kCategoryLocation, emptyCategory, "\nCls::Op\n"},
        {"category absent writes the message", Shell::kCategoryLocation, messageOnly, "only message\n"},
        {"message and location", Shell::kMessageLocation, full, "msg\nCls::Op\n"},
        {"message alone", Shell::kMessageOnly, full, "msg\n"},
        {"leading empty line", Shell::kEmptyLineMessageCategoryLocation, messageOnly, "\nonly message\n"},
    };
    for (const ReportCase& c : cases) {
        std::ostringstream err;
        Shell::WriteReport(err, c.error, c.report);
        EXPECT_EQ(err.str(), c.expected) << c.name;
    }
}

TEST(ProgramShell, ChecksTheArgumentCountAndReportsEveryFailureWithStatusOne) {
    // Builds a Program expecting two arguments. The usage text differs by mode, so the expected
    // text shows which mode was run.
    auto with = [](Shell::Count count, Shell::Body body) {
        return Shell::Program{2, count,
                              count == Shell::Count::Exactly ? "Usage: prog A B\n" : "Usage: prog A B [...]\n",
                              Shell::kMessageCategoryLocation, std::move(body)};
    };
    const Shell::Args three = {"prog", "a", "b", "c"};
    const Shell::Args two = {"prog", "a", "b"};
    auto ok = [](const Shell::Args&, std::ostream&, std::ostream&) { return 0; };
    std::ostringstream out;

    std::ostringstream err;
    // Three arguments follow the name: Exactly 2 refuses with the usage and status 1, while
    // AtLeast 2 accepts.
    EXPECT_EQ(Shell::Run(three, with(Shell::Count::Exactly, ok), out, err), 1);
    EXPECT_EQ(err.str(), "Usage: prog A B\n");
    // Clears the error stream so each check sees only the next run's writes.
    err.str("");
    EXPECT_EQ(Shell::Run(three, with(Shell::Count::AtLeast, ok), out, err), 0);
    EXPECT_EQ(Shell::Run(two, with(Shell::Count::Exactly, ok), out, err), 0);
    EXPECT_EQ(err.str(), "");

    auto writes = [](const Shell::Args& args, std::ostream& o, std::ostream& e) {
        o << args[1];
        e << args[2];
        return 3;
    };
    EXPECT_EQ(Shell::Run(two, with(Shell::Count::Exactly, writes), out, err), 3);
    // Nothing was written to out before this run, so the sum is the body's two writes, and its
    // status 3 passes through unchanged.
    EXPECT_EQ(out.str() + err.str(), "ab");
    err.str("");

    auto throwsT = [](const Shell::Args&, std::ostream&, std::ostream&) -> int {
        throw TException("m", "c", "l", nullptr);
    };
    EXPECT_EQ(Shell::Run(two, with(Shell::Count::Exactly, throwsT), out, err), 1);
    EXPECT_EQ(err.str(), "m\nc\nl\n");
    err.str("");
    auto throwsFileError = [](const Shell::Args&, std::ostream&, std::ostream&) -> int {
        // A FileTools::Error reports only its message line, with no category or location.
        throw FileTools::Error(nullptr, "Expected ']'");
    };
    EXPECT_EQ(Shell::Run(two, with(Shell::Count::Exactly, throwsFileError), out, err), 1);
    EXPECT_EQ(err.str(), "Expected ']'\n");
    err.str("");
    auto throwsAlloc = [](const Shell::Args&, std::ostream&, std::ostream&) -> int { throw std::bad_alloc(); };
    EXPECT_EQ(Shell::Run(two, with(Shell::Count::Exactly, throwsAlloc), out, err), 1);
    EXPECT_EQ(err.str(), "Out of memory\n");
    err.str("");
    auto throwsStd = [](const Shell::Args&, std::ostream&, std::ostream&) -> int { throw std::runtime_error("boom"); };
    EXPECT_EQ(Shell::Run(two, with(Shell::Count::Exactly, throwsStd), out, err), 1);
    EXPECT_EQ(err.str(), "boom\n");
}

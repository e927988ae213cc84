/*
 * Wraps every program's main. Run checks the argument count against the Program's rule, writes the
 * usage text on a mismatch, and otherwise calls the body. Whatever the body raises becomes one
 * report on the error stream, and the exit status is 1. WriteReport formats a TException using the
 * Report presets defined here.
 */
#include "Shell/ProgramShell.h"

#include <iostream>
#include <new>
#include <stdexcept>

#include "FileHandler/FileTools.h"
#include "KQmessage/Exception.h"

namespace Shell {

// The four presets differ only in which texts they print; none adds a leading empty line.
const Report kMessageCategoryLocation{false, {Text::Message, Text::Category, Text::Location}};
const Report kCategoryLocation{false, {Text::Category, Text::Location}};
const Report kMessageLocation{false, {Text::Message, Text::Location}};
const Report kMessageOnly{false, {Text::Message}};

// Example: with kMessageCategoryLocation and an exception that has a message and category but no
// location, two lines are written. If the message is also absent when nothing else was written,
// the output is empty.
void WriteReport(std::ostream& err, const TException& e, const Report& report) {
    std::string out;
    if (report.leadingEmptyLine) out += '\n';
    bool wrote = false;
    for (Text t : report.texts) {
        const std::string* s = t == Text::Message ? e.Message() : t == Text::Category ? e.Category() : e.Location();
        if (!s) break;
        out += *s;
        out += '\n';
        wrote = true;
    }
    if (!wrote && e.Message()) out += *e.Message() + '\n';
    err << out;
    err.flush();
}

// Reports go to std::cerr.
int Run(int argc, char** argv, const Program& program, const std::function<int(char** argv)>& body) {
    return Run(argc, argv, program, body, std::cerr);
}

int Run(int argc, char** argv, const Program& program, const std::function<int(char** argv)>& body,
        std::ostream& err) {
    int given = argc - 1;
    // Example: with arguments 1, two given arguments pass when atLeast is set and fail when it is
    // not.
    if (program.atLeast ? given < program.arguments : given != program.arguments) {
        err << program.usage;
        err.flush();
        return 1;
    }
    // std::bad_alloc is caught before std::exception, from which it derives, so it gets its own
    // text.
    try {
        return body(argv);
    } catch (const TException& e) {
        WriteReport(err, e, program.report);
    } catch (const FileTools::Error& e) {
        err << e.message << '\n';
    } catch (const std::bad_alloc&) {
        err << "Out of memory\n";
    } catch (const std::exception& e) {
        err << e.what() << '\n';
    }
    err.flush();
    return 1;
}

}  // namespace Shell

/*
 * Runs a program's body inside a common frame. The argc/argv Run first installs the output file's
 * signal handlers and then hands over to the stream Run. That Run checks the argument count, calls
 * the body and turns each kind of exception it catches into text on `err`, returning 1. Leftover
 * warnings from TOutputFile are written after a successful body and after any caught failure.
 * WriteReport formats a TException in the form a Report chooses.
 */
#include "Programs/ProgramShell.h"

#include <iostream>
#include <new>
#include <stdexcept>

#include "FileHandler/FileTools.h"
#include "FileHandler/OutputFile.h"
#include "KQmessage/Exception.h"

namespace Shell {

// The report forms programs choose from; each lists its texts in the order WriteReport writes
// them.
const Report kMessageCategoryLocation{Lead::None, {Text::Message, Text::Category, Text::Location}};
const Report kEmptyLineMessageCategoryLocation{Lead::EmptyLine, {Text::Message, Text::Category, Text::Location}};
const Report kCategoryLocation{Lead::None, {Text::Category, Text::Location}};
const Report kMessageLocation{Lead::None, {Text::Message, Text::Location}};
const Report kMessageOnly{Lead::None, {Text::Message}};

void WriteReport(std::ostream& err, const TException& e, const Report& report) {
    std::string out;
    if (report.lead == Lead::EmptyLine) out += '\n';
    bool wrote = false;
    for (Text t : report.texts) {
        const std::string* s = t == Text::Message ? e.Message() : t == Text::Category ? e.Category() : e.Location();
        // With kMessageCategoryLocation and no category, only the message line is written and the
        // location is dropped too.
        if (!s) break;
        out += *s;
        out += '\n';
        wrote = true;
    }
    // Covers an empty `texts` or an absent first text, so a present message is never left out.
    if (!wrote && e.Message()) out += *e.Message() + '\n';
    // Built whole and written in one go, then flushed.
    err << out;
    err.flush();
}

int Run(int argc, char** argv, const Program& program) {
    // From the start, so that a reader going away fails any write, also one
    // to standard output, as an error of the run instead of ending it.
    TOutputFile::InstallSignalHandlers();
    return Run(Args(argv, argv + argc), program, std::cout, std::cerr);
}

namespace {

// What a run's results left behind that the user must know, one warning a
// line.
void WriteLeftovers(std::ostream& err) {
    for (const std::string& leftover : TOutputFile::TakeLeftovers()) err << "!Warning: " << leftover << '\n';
    err.flush();
}

}  // namespace

int Run(const Args& args, const Program& program, std::ostream& out, std::ostream& err) {
    // Counts the arguments without args[0]: {"labeldump", "a.wgt"} gives 1, which Exactly 2
    // refuses.
    const long given = static_cast<long>(args.size()) - 1;
    if (program.count == Count::AtLeast ? given < program.arguments : given != program.arguments) {
        err << program.usage;
        err.flush();
        return 1;
    }
    try {
        const int status = program.body(args, out, err);
        WriteLeftovers(err);
        return status;
    } catch (const TException& e) {
        WriteReport(err, e, program.report);
    } catch (const FileTools::Error& e) {
        err << e.message << '\n';
    } catch (const std::bad_alloc&) {
        err << "Out of memory\n";
    } catch (const std::exception& e) {
        err << e.what() << '\n';
    }
    // Reached only after a caught exception; anything else propagates to the caller.
    WriteLeftovers(err);
    return 1;
}

}  // namespace Shell

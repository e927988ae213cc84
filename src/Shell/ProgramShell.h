// The frame every program's main runs in: the argument-count check with its
// usage text, and the one report of every failure.
#ifndef SHELL_PROGRAMSHELL_H
#define SHELL_PROGRAMSHELL_H

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

class TException;

namespace Shell {

enum class Text { Message, Category, Location };

// Which texts of a TException a program writes, in order, one per line.
struct Report {
    bool leadingEmptyLine = false;
    std::vector<Text> texts;
};

extern const Report kMessageCategoryLocation;
extern const Report kCategoryLocation;
extern const Report kMessageLocation;
extern const Report kMessageOnly;

struct Program {
    int arguments = 0;         // arguments after the program name
    bool atLeast = false;      // true: `arguments` or more (further ones ignored)
    std::string usage;         // written verbatim on a wrong argument count
    Report report;
};

// Writes the chosen texts, stopping at the first absent one; an empty text is
// an empty line. When that would write nothing at all, writes the message.
void WriteReport(std::ostream& err, const TException& e, const Report& report);

// Checks the argument count, runs `body` and reports whatever it raises.
// Returns the exit status: the body's on success, 1 on any failure.
int Run(int argc, char** argv, const Program& program, const std::function<int(char** argv)>& body);
int Run(int argc, char** argv, const Program& program, const std::function<int(char** argv)>& body,
        std::ostream& err);

}  // namespace Shell

#endif

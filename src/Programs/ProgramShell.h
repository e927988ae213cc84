// The frame every program runs in: the argument-count check with its usage
// text, and the one report of every failure. A program is a Program value
// whose body is a library function (tests call it in-process), and its main
// is one line:
//
//   int main(int argc, char** argv) { return Shell::Run(argc, argv, Programs::Netquery()); }
//
// A body gets the arguments (args[0] the program's name, then exactly or at
// least `arguments` more) and the streams it writes its results and its own
// messages to; it returns the exit status and raises on every failure.
#ifndef PROGRAMS_PROGRAMSHELL_H
#define PROGRAMS_PROGRAMSHELL_H

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

class TException;

namespace Shell {

enum class Text { Message, Category, Location };
enum class Lead { None, EmptyLine };

// Which texts of a TException a program writes, in order, one per line,
// after an empty line when `lead` says so.
struct Report {
    Lead lead = Lead::None;
    std::vector<Text> texts;
};

extern const Report kMessageCategoryLocation;
extern const Report kEmptyLineMessageCategoryLocation;
extern const Report kCategoryLocation;
extern const Report kMessageLocation;
extern const Report kMessageOnly;

enum class Count { Exactly, AtLeast };

using Args = std::vector<std::string>;
using Body = std::function<int(const Args& args, std::ostream& out, std::ostream& err)>;

struct Program {
    int arguments = 0;             // arguments after the program name
    Count count = Count::Exactly;  // AtLeast: further ones are ignored
    std::string usage;             // written verbatim on a wrong argument count
    Report report;
    Body body;
};

// Writes the chosen texts, stopping at the first absent one; an empty text is
// an empty line. When that would write nothing at all, writes the message.
void WriteReport(std::ostream& err, const TException& e, const Report& report);

// Checks the argument count, runs the body and reports whatever it raises.
// Returns the exit status: the body's on success, 1 on any failure.
int Run(const Args& args, const Program& program, std::ostream& out, std::ostream& err);
// The same on main's arguments, std::cout and std::cerr.
int Run(int argc, char** argv, const Program& program);

}  // namespace Shell

#endif

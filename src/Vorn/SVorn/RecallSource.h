// The recall source templates: a trained SVorn network as the source code of
// a self-contained class that recalls it (one-of-n, the "Default" distance)
// without the toolbox, in C++ (header and source), C#, Python, Java or PHP.
// The class keeps the weights as array literals written with six
// significant digits.
#ifndef VORN_SVORN_RECALLSOURCE_H
#define VORN_SVORN_RECALLSOURCE_H

#include <string>

class TBasicNetwork;

class TRecallSource {
public:
    enum Language { Cpp, CSharp, Python, Java, Php };

    // The generated files: the code file and, for C++ only, the header,
    // which is written first. File names are bare, for the current folder.
    struct Files {
        std::string HeaderFile;  // empty when there is no header
        std::string Header;
        std::string CodeFile;
        std::string Code;
    };

    TRecallSource() = delete;

    // "CPP", "CS", "PY", "JV" or "PHP", exactly; anything else raises the
    // message-only "Unknown language".
    static Language SelectLanguage(const std::string& code);
    // "cpp", "cs", "py", "java" or "php".
    static const char* Extension(Language language);
    // The names of the class's files, without their texts: "<class>.h" for
    // C++, and "<class>.<extension>".
    static Files FileNames(const std::string& className, Language language);
    // The class name becomes code and a file name, so it must be an
    // identifier ([A-Za-z_][A-Za-z0-9_]*) that `language` lets a class take:
    // none of its reserved words, nor a name the class's own code uses for
    // something else, nor one its compiler or interpreter already holds (a
    // macro or library type in C++, a built-in class in PHP, a built-in or
    // frozen module in Python, or one it has loaded at start-up); and the
    // current folder must take the name of each file the class gives (Java's
    // compiled "<class>.class" among them). Otherwise the message-only
    // "Invalid class name".
    static void CheckClassName(const std::string& className, Language language);
    // At least four layers and dense sets (fully connected or pruneable) from
    // layer 1 to 2 and from 2 to 3; otherwise "Invalid Network Type".
    static void CheckShape(const TBasicNetwork& network, const char* location);
    // The two weight literals, input to evolving and evolving to output, in
    // the form the language's template takes (in C++ an empty list holds
    // one 0, as C++ has no arrays of no elements). A weight that is not
    // finite has no literal in any language and raises.
    static void WeightLiterals(const TBasicNetwork& network, Language language, std::string& inputToEvolving,
                               std::string& evolvingToOutput);
    // The class's files for `network` (shape checked). `className` is taken
    // as it is; the program checks it with CheckClassName first.
    static Files Generate(const TBasicNetwork& network, const std::string& className, Language language);
};

#endif

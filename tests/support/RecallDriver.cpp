/*
 * Writes a small driver program for one target language into a test folder, then builds and runs
 * it with that language's installed tools and parses what it prints. RunRecallDriver picks one of
 * five writers by language. Each writer emits a driver that constructs each call's class, recalls
 * its input and prints the outputs as one line of nine-decimal numbers. Each writer also returns
 * the tools it needs, a build command (empty for Python and PHP) and a run command. A missing tool
 * marks the run skipped, and a failing build or run leaves ok false with the log; otherwise each
 * printed line becomes one list of doubles.
 */
#include "support/RecallDriver.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include <unistd.h>

#include "Portable/Portable.h"

namespace TestSupport {

namespace {

// Each class name followed by `extension`, each with a leading blank, so {"A", "B"} with ".cpp"
// gives " A.cpp B.cpp", ready to append to a compiler command line.
std::string Files(const std::vector<std::string>& classes, const char* extension) {
    std::string s;
    for (const std::string& c : classes) s += " " + c + extension;
    return s;
}

// The commands that build (may be empty) and run the driver, after writing it.
struct Commands {
    std::vector<std::string> tools;
    std::string build, run;
};

// Each call gets its own block with a static instance, and its `in` and `out` arrays are sized
// from the class's InputNodes and OutputNodes constants; Show prints exactly OutputNodes values
// with %.9f, blank-separated.
Commands WriteCpp(const TempDir& dir, const std::vector<std::string>& classes, const std::vector<RecallCall>& calls) {
    std::string driver = "#include <cstdio>\n";
    for (const std::string& c : classes) driver += "#include \"" + c + ".h\"\n";
    driver +=
        "static void Show ( const double* v, int n )\n{\n"
        "  for ( int k = 0; k < n; k++ ) std::printf ( k ? \" %.9f\" : \"%.9f\", v [ k ] );\n"
        "  std::printf ( \"\\n\" );\n}\nint main ()\n{\n";
    for (const RecallCall& c : calls) {
        // One spare element each, as a class may have no inputs or outputs.
        driver += "  { static " + c.className + " net; double in [ " + c.className + "::InputNodes + 1 ] = { " +
                  ListLiteral(c.input) + " }; double out [ " + c.className +
                  "::OutputNodes + 1 ]; net.Recall ( in, out ); Show ( out, " + c.className + "::OutputNodes ); }\n";
    }
    driver += "  return 0;\n}\n";
    WriteFile(dir.File("Driver.cpp"), driver);
    // The driver and every class's .cpp are compiled into one executable; with -Werror any warning
    // in the generated code fails the build, and the failure reaches the log.
    return {{"g++"},
            "g++ -O0 -pedantic-errors -Wall -Wextra -Werror -o driver Driver.cpp" + Files(classes, ".cpp"),
            "./driver"};
}

// The driver relies on Recall returning the output array; InvariantCulture keeps the decimal point
// a dot whatever the machine's locale, so the parser below can read the numbers.
Commands WriteCSharp(const TempDir& dir, const std::vector<std::string>& classes,
                     const std::vector<RecallCall>& calls) {
    std::string driver =
        "using System;\nusing System.Globalization;\npublic class Driver\n{\n"
        "  static void Show ( double [] v )\n  {\n"
        "    string [] s = new string [ v.Length ];\n"
        "    for ( int k = 0; k < v.Length; k++ ) s [ k ] = v [ k ].ToString ( \"F9\", CultureInfo.InvariantCulture );\n"
        "    Console.WriteLine ( String.Join ( \" \", s ) );\n  }\n"
        "  public static void Main ()\n  {\n";
    for (const RecallCall& c : calls)
        driver +=
            "    Show ( new " + c.className + " ().Recall ( new double [] { " + ListLiteral(c.input) + " } ) );\n";
    driver += "  }\n}\n";
    WriteFile(dir.File("Driver.cs"), driver);
    return {{"mcs", "mono"},
            "mcs -nologo -warnaserror -out:driver.exe Driver.cs" + Files(classes, ".cs"),
            "mono driver.exe"};
}

// Locale.ROOT in String.format keeps the decimal separator a dot regardless of the default locale,
// matching what the parser expects.
Commands WriteJava(const TempDir& dir, const std::vector<std::string>& classes, const std::vector<RecallCall>& calls) {
    std::string driver =
        "public class Driver\n{\n"
        "  static void Show ( double [] v )\n  {\n"
        "    StringBuilder s = new StringBuilder ();\n"
        "    for ( int k = 0; k < v.length; k++ )\n"
        "      s.append ( k > 0 ? \" \" : \"\" ).append ( String.format ( java.util.Locale.ROOT, \"%.9f\", v [ k ] ) );\n"
        "    System.out.println ( s );\n  }\n"
        "  public static void main ( String [] args )\n  {\n";
    for (const RecallCall& c : calls)
        driver +=
            "    Show ( new " + c.className + " ().Recall ( new double [] { " + ListLiteral(c.input) + " } ) );\n";
    driver += "  }\n}\n";
    WriteFile(dir.File("Driver.java"), driver);
    // javac compiles the driver together with each named class file; the run then finds all of
    // them on the class path ".".
    return {{"javac", "java"},
            "javac -Xlint:all -Werror Driver.java" + Files(classes, ".java"),
            "java -Xshare:auto -XX:TieredStopAtLevel=1 -cp . Driver"};
}

// Python needs no build step: each class is imported from the module of the same name, and the
// chosen interpreter is both the tool checked and the command run. -B stops bytecode files being
// written, and -W error turns warnings into exceptions, so a warning makes the run fail.
Commands WritePython(const TempDir& dir, const std::vector<std::string>& classes,
                     const std::vector<RecallCall>& calls) {
    std::string driver;
    for (const std::string& c : classes) driver += "from " + c + " import " + c + "\n";
    driver += "def Show ( v ):\n  print ( ' '.join ( '%.9f' % x for x in v ) )\n";
    for (const RecallCall& c : calls)
        driver += "Show ( " + c.className + " ().Recall ( [ " + ListLiteral(c.input) + " ] ) )\n";
    WriteFile(dir.File("driver.py"), driver);
    const std::string python = PythonInterpreter();
    return {{python}, "", python + " -B -W error driver.py"};
}

// PHP's '%.9F' ignores the locale, unlike '%.9f', so the decimal point stays a dot.
Commands WritePhp(const TempDir& dir, const std::vector<std::string>& classes, const std::vector<RecallCall>& calls) {
    std::string driver = "<?php\nerror_reporting ( E_ALL );\n";
    for (const std::string& c : classes) driver += "require_once '" + c + ".php';\n";
    driver +=
        "function Show ( $v )\n{\n  $s = array ();\n"
        "  foreach ( $v as $x ) $s [] = sprintf ( '%.9F', $x );\n  echo implode ( ' ', $s ), \"\\n\";\n}\n";
    for (const RecallCall& c : calls)
        driver += "Show ( ( new " + c.className + " () )->Recall ( array ( " + ListLiteral(c.input) + " ) ) );\n";
    WriteFile(dir.File("driver.php"), driver);
    // Warnings and deprecations go to the output, where they break the parse.
    // The extensions the installed php loads stay loaded, as they are for
    // the documented driver: their classes take names a class could clash
    // with.
    return {{"php"}, "", "php -d display_errors=stdout driver.php"};
}

}  // namespace

// `command -v` exits with status zero only when the shell can resolve the name to something
// runnable; its output is discarded, so only the status counts.
bool HaveTool(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

// popen runs the command through /bin/sh from `dir`, with standard error merged into the output.
// The output is read in 4096-byte chunks until end of file. `status` is pclose's raw wait status,
// so callers treat only zero as success.
ShellResult RunShell(const TempDir& dir, const std::string& command) {
    std::string full = "cd '" + dir.Path() + "' && " + command + " 2>&1";
    FILE* pipe = popen(full.c_str(), "r");
    if (!pipe) return {-1, "popen failed"};
    std::string out;
    char chunk[4096];
    std::size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, got);
    int status = pclose(pipe);
    return {status, out};
}

std::string PythonInterpreter() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

// Each value is appended with 17 as the digit count and separated by ", ", so {0.8, 1} gives both
// numbers in literal syntax; an empty vector gives an empty string and so an empty array literal.
std::string ListLiteral(const std::vector<double>& values) {
    std::string s;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) s += ", ";
        Portable::AppendGeneral(s, values[i], 17);
    }
    return s;
}

DriverRun RunRecallDriver(const TempDir& dir, TRecallSource::Language language, const std::vector<std::string>& classes,
                          const std::vector<RecallCall>& calls) {
    Commands commands;
    switch (language) {
        case TRecallSource::Cpp: commands = WriteCpp(dir, classes, calls); break;
        case TRecallSource::CSharp: commands = WriteCSharp(dir, classes, calls); break;
        case TRecallSource::Java: commands = WriteJava(dir, classes, calls); break;
        case TRecallSource::Python: commands = WritePython(dir, classes, calls); break;
        case TRecallSource::Php: commands = WritePhp(dir, classes, calls); break;
    }
    DriverRun result;
    // Tools are checked before anything runs, so a machine without them reports skipped with the
    // name of the first missing tool instead of a build failure.
    for (const std::string& tool : commands.tools) {
        if (!HaveTool(tool)) {
            result.skipped = true;
            result.log = tool + " is not installed";
            return result;
        }
    }
    if (!commands.build.empty()) {
        ShellResult build = RunShell(dir, commands.build);
        // A failed build returns with ok false and empty outputs; the log starts with the command
        // so the failing step is visible.
        if (build.status != 0) {
            result.log = commands.build + ":\n" + build.output;
            return result;
        }
    }
    ShellResult run = RunShell(dir, commands.run);
    result.log = run.output;
    // A nonzero exit from the driver keeps ok false; the log already holds its combined output.
    if (run.status != 0) return result;

    std::istringstream lines(run.output);
    std::string line;
    // Each line becomes one list, so a blank line yields an empty list. Any word that does not
    // scan as a double returns at once with ok false.
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<double> values;
        std::string word;
        while (words >> word) {
            double v = 0;
            if (Portable::ScanDouble(word, v) != Portable::ScanStatus::Ok) return result;  // not a number: log shows
            values.push_back(v);
        }
        result.outputs.push_back(values);
    }
    // The run succeeds only with one printed line per call; for example, two calls producing three
    // lines leaves ok false even though every line parsed.
    result.ok = result.outputs.size() == calls.size();
    return result;
}

}  // namespace TestSupport

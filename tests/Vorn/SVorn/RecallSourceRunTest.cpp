// The generated classes compiled and run by the real compilers and
// interpreters, warnings taken as errors: each recalls the same outputs in
// every language. A language whose tools are not installed is skipped.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "NeuralNets/BasicNetwork.h"
#include "Portable/Portable.h"
#include "Vorn/SVorn/RecallSource.h"
#include "support/RunProgram.h"

namespace {

struct Net {
    std::string name;
    long nI, nO;
    std::vector<std::vector<double>> exemplars, outputs;  // per evolving node
};

struct Case {
    std::string net;
    std::vector<double> input, expected;
};

const std::vector<Net>& Nets() {
    static const std::vector<Net> nets = {
        // The worked example.
        {"Example", 2, 1, {{0.2, 0.4}, {0.8, 0.8}}, {{0.5}, {1.0}}},
        // Sizes that all differ, so an exchanged index shows; node 3 ties
        // with node 2; outputs above 1.0 are capped, negative ones kept.
        {"Wide",
         3,
         2,
         {{0.1, 0.2, 0.3}, {0.9, 0.1, 0.5}, {0.4, 0.4, 0.4}, {0.4, 0.4, 0.4}},
         {{0.25, 1.5}, {0.75, -0.5}, {0.125, 0.6}, {0.9, 0.9}}},
        // Node 0 sums to 0 on the input (0, 0), node 1 on (0.5, 0.5).
        {"ZeroSum", 2, 1, {{0.0, 0.0}, {-0.5, -0.5}}, {{0.3}, {0.9}}},
        {"NoNodes", 2, 2, {}, {}},
    };
    return nets;
}

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"Example", {0.8, 0.8}, {1.0}},
        {"Example", {0.2, 0.8}, {10.0 / 13.0}},  // node 1, distance 0.6 / 2.6
        {"Example", {0.2, 0.4}, {0.5}},
        {"Wide", {0.9, 0.1, 0.5}, {0.75, -0.5}},
        {"Wide", {0.1, 0.2, 0.3}, {0.25, 1.0}},
        {"Wide", {0.4, 0.4, 0.4}, {0.125, 0.6}},
        {"ZeroSum", {0.0, 0.0}, {0.9}},
        {"ZeroSum", {0.5, 0.5}, {0.0}},
        {"NoNodes", {0.3, 0.7}, {0.0, 0.0}},
    };
    return cases;
}

std::unique_ptr<TConnectedNetwork> Build(const Net& n) {
    const long sizes[] = {0, n.nI, static_cast<long>(n.exemplars.size()), n.nO};
    auto net = std::make_unique<TConnectedNetwork>(4, sizes);
    net->Connect(1, 2);
    net->Connect(2, 3);
    for (long e = 0; e < sizes[2]; ++e) {
        for (long i = 0; i < n.nI; ++i) *net->NConnections(1, 2)->NWeight(i, e) = n.exemplars[e][i];
        for (long o = 0; o < n.nO; ++o) *net->NConnections(2, 3)->NWeight(e, o) = n.outputs[e][o];
    }
    return net;
}

// Writes every class's files for `language` into `dir`.
void WriteClasses(const TestSupport::TempDir& dir, TRecallSource::Language language) {
    for (const Net& n : Nets()) {
        auto files = TRecallSource::Generate(*Build(n), n.name, language);
        if (!files.HeaderFile.empty()) TestSupport::WriteFile(dir.File(files.HeaderFile), files.Header);
        TestSupport::WriteFile(dir.File(files.CodeFile), files.Code);
    }
}

// "a, b, c" in the syntax of an array literal.
std::string List(const std::vector<double>& values) {
    std::string s;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) s += ", ";
        Portable::AppendGeneral(s, values[i], 17);
    }
    return s;
}

bool Have(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

struct ShellResult {
    int status;
    std::string output;
};

// Runs a shell command in `dir`, standard error joined to the output.
ShellResult Shell(const TestSupport::TempDir& dir, const std::string& command) {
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

// The driver prints one line per case: the outputs with nine decimals.
void CheckOutputs(const std::string& output) {
    std::istringstream lines(output);
    std::string line;
    for (const Case& c : Cases()) {
        ASSERT_TRUE(std::getline(lines, line)) << "missing line for " << c.net << "\n" << output;
        std::istringstream values(line);
        std::vector<double> got;
        std::string word;
        while (values >> word) {
            double v = 0;
            ASSERT_EQ(Portable::ScanDouble(word, v), Portable::ScanStatus::Ok) << line;
            got.push_back(v);
        }
        ASSERT_EQ(got.size(), c.expected.size()) << c.net << ": " << line;
        for (std::size_t k = 0; k < got.size(); ++k)
            EXPECT_NEAR(got[k], c.expected[k], 1e-6) << c.net << " (" << List(c.input) << ") output " << k;
    }
    EXPECT_FALSE(std::getline(lines, line)) << "extra output: " << line;
}

TEST(RecallSourceRunTest, CppClassRecalls) {
    if (!Have("g++")) GTEST_SKIP() << "g++ is not installed";
    TestSupport::TempDir dir;
    WriteClasses(dir, TRecallSource::Cpp);
    std::string driver = "#include <cstdio>\n";
    for (const Net& n : Nets()) driver += "#include \"" + n.name + ".h\"\n";
    driver += "static void Show ( const double* v, int n )\n{\n"
              "  for ( int k = 0; k < n; k++ ) std::printf ( k ? \" %.9f\" : \"%.9f\", v [ k ] );\n"
              "  std::printf ( \"\\n\" );\n}\nint main ()\n{\n";
    int k = 0;
    for (const Case& c : Cases()) {
        std::string id = std::to_string(k++);
        driver += "  { static " + c.net + " net; double in [] = { " + List(c.input) + " }; double out [ " +
                  c.net + "::OutputNodes ]; net.Recall ( in, out ); Show ( out, " + c.net +
                  "::OutputNodes ); }\n";
    }
    driver += "  return 0;\n}\n";
    TestSupport::WriteFile(dir.File("Driver.cpp"), driver);
    ShellResult build =
        Shell(dir, "g++ -std=c++17 -O0 -Wall -Wextra -Werror -o driver Driver.cpp Example.cpp Wide.cpp ZeroSum.cpp "
                   "NoNodes.cpp");
    ASSERT_EQ(build.status, 0) << build.output;
    ShellResult run = Shell(dir, "./driver");
    ASSERT_EQ(run.status, 0) << run.output;
    CheckOutputs(run.output);
}

TEST(RecallSourceRunTest, CSharpClassRecalls) {
    if (!Have("mcs") || !Have("mono")) GTEST_SKIP() << "Mono (mcs, mono) is not installed";
    TestSupport::TempDir dir;
    WriteClasses(dir, TRecallSource::CSharp);
    std::string driver =
        "using System;\nusing System.Globalization;\npublic class Driver\n{\n"
        "  static void Show ( double [] v )\n  {\n"
        "    string [] s = new string [ v.Length ];\n"
        "    for ( int k = 0; k < v.Length; k++ ) s [ k ] = v [ k ].ToString ( \"F9\", CultureInfo.InvariantCulture );\n"
        "    Console.WriteLine ( String.Join ( \" \", s ) );\n  }\n"
        "  public static void Main ()\n  {\n";
    for (const Case& c : Cases())
        driver += "    Show ( new " + c.net + " ().Recall ( new double [] { " + List(c.input) + " } ) );\n";
    driver += "  }\n}\n";
    TestSupport::WriteFile(dir.File("Driver.cs"), driver);
    ShellResult build =
        Shell(dir, "mcs -nologo -warnaserror -out:driver.exe Driver.cs Example.cs Wide.cs ZeroSum.cs NoNodes.cs");
    ASSERT_EQ(build.status, 0) << build.output;
    ShellResult run = Shell(dir, "mono driver.exe");
    ASSERT_EQ(run.status, 0) << run.output;
    CheckOutputs(run.output);
}

TEST(RecallSourceRunTest, JavaClassRecalls) {
    if (!Have("javac") || !Have("java")) GTEST_SKIP() << "javac and java are not installed";
    TestSupport::TempDir dir;
    WriteClasses(dir, TRecallSource::Java);
    std::string driver =
        "public class Driver\n{\n"
        "  static void Show ( double [] v )\n  {\n"
        "    StringBuilder s = new StringBuilder ();\n"
        "    for ( int k = 0; k < v.length; k++ )\n"
        "      s.append ( k > 0 ? \" \" : \"\" ).append ( String.format ( java.util.Locale.ROOT, \"%.9f\", v [ k ] ) );\n"
        "    System.out.println ( s );\n  }\n"
        "  public static void main ( String [] args )\n  {\n";
    for (const Case& c : Cases())
        driver += "    Show ( new " + c.net + " ().Recall ( new double [] { " + List(c.input) + " } ) );\n";
    driver += "  }\n}\n";
    TestSupport::WriteFile(dir.File("Driver.java"), driver);
    ShellResult build =
        Shell(dir, "javac -Xlint:all -Werror Driver.java Example.java Wide.java ZeroSum.java NoNodes.java");
    ASSERT_EQ(build.status, 0) << build.output;
    ShellResult run = Shell(dir, "java -Xshare:auto -XX:TieredStopAtLevel=1 -cp . Driver");
    ASSERT_EQ(run.status, 0) << run.output;
    CheckOutputs(run.output);
}

TEST(RecallSourceRunTest, PythonClassRecalls) {
    if (!Have("python3")) GTEST_SKIP() << "python3 is not installed";
    TestSupport::TempDir dir;
    WriteClasses(dir, TRecallSource::Python);
    std::string driver;
    for (const Net& n : Nets()) driver += "from " + n.name + " import " + n.name + "\n";
    driver += "def Show ( v ):\n  print ( ' '.join ( '%.9f' % x for x in v ) )\n";
    for (const Case& c : Cases()) driver += "Show ( " + c.net + " ().Recall ( [ " + List(c.input) + " ] ) )\n";
    TestSupport::WriteFile(dir.File("driver.py"), driver);
    ShellResult run = Shell(dir, "python3 -B -W error driver.py");
    ASSERT_EQ(run.status, 0) << run.output;
    CheckOutputs(run.output);
}

TEST(RecallSourceRunTest, PhpClassRecalls) {
    if (!Have("php")) GTEST_SKIP() << "php is not installed";
    TestSupport::TempDir dir;
    WriteClasses(dir, TRecallSource::Php);
    std::string driver = "<?php\nerror_reporting ( E_ALL );\n";
    for (const Net& n : Nets()) driver += "require_once '" + n.name + ".php';\n";
    driver += "function Show ( $v )\n{\n  $s = array ();\n"
              "  foreach ( $v as $x ) $s [] = sprintf ( '%.9F', $x );\n  echo implode ( ' ', $s ), \"\\n\";\n}\n";
    for (const Case& c : Cases())
        driver += "Show ( ( new " + c.net + " () )->Recall ( array ( " + List(c.input) + " ) ) );\n";
    TestSupport::WriteFile(dir.File("driver.php"), driver);
    // Warnings and deprecations go to the output, where they break the check.
    ShellResult run = Shell(dir, "php -n -d display_errors=stdout driver.php");
    ASSERT_EQ(run.status, 0) << run.output;
    CheckOutputs(run.output);
}

}  // namespace

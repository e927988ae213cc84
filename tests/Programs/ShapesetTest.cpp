/*
 * Tests the shapeset program, which reads a parameter file naming a label file, an MF type and two
 * MF set files, and writes the input and output MF set files from the labels. Most runs go through
 * the program's main in this process, so status, standard output and standard error can be
 * compared exactly. A few runs use the built binary in a temporary folder. The tests check the
 * written files against golden data files and check that every failure leaves both MF set files as
 * they were. They also check the usage text and the refusal of runs whose result files alias an
 * input or each other.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "FileHandler/FuNNLabelFiler.h"
#include "FuNN/RuleExtraction/FuNNRule.h"
#include "Programs/ProgramShell.h"
#include "Programs/shapeset.h"
#include "Vorn/EFuNN/EFuNN.h"
#include "support/FileRoles.h"
#include "support/RunInProcess.h"
#include "support/RunProgram.h"

namespace {

using TestSupport::DataFile;
using TestSupport::ReadFile;
using TestSupport::RunInProcess;
using TestSupport::RunProgram;
using TestSupport::TempDir;
using TestSupport::WriteFile;

using Outcome = TestSupport::RunResult;

// The program in this process, as its main runs it.
Outcome Shapeset(const std::vector<std::string>& args) { return RunInProcess("shapeset", Programs::Shapeset(), args); }

// The help's example, in `dir`.
std::string HelpParameters(const TempDir& dir) {
    // Puts each key on its own line with absolute paths inside `dir`, so the run does not depend
    // on the working folder; the CR LF test rewrites this same text.
    return "LabelFile \"" + dir.File("iris.lbl") + "\"\nMFType \"Triangular\"\nInputMFSetFile \"" +
           dir.File("iris-in.mf") + "\"\nOutputMFSetFile \"" + dir.File("iris-out.mf") + "\"\n";
}

// Counts only the folder's direct entries, without recursing; tests use it to show that no stray
// or temporary file was created.
long FilesIn(const std::string& dir) {
    return std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator());
}

}  // namespace

// The label file labeldump writes for an EFuNN of the iris shape (four inputs
// of three MFs, three outputs of two) gives the golden MF set files.
TEST(ShapesetTest, WritesBothMFSetFilesFromALabelFile) {
    const long inMF[] = {3, 3, 3, 3};
    const long outMF[] = {2, 2, 2};
    std::ostringstream generated;
    // The golden label file must match what label generation gives for this shape, so a change in
    // naming fails here before shapeset is blamed for different MF set files.
    TFuNNLabelFiler::SaveLabels(generated, *TFuNNRule::GenerateNames(TEFuNN(4, inMF, 1, outMF, 3)));
    ASSERT_EQ(generated.str(), ReadFile(DataFile("labels_iris.lbl")));

    TempDir dir;
    WriteFile(dir.File("iris.lbl"), ReadFile(DataFile("labels_iris.lbl")));
    WriteFile(dir.File("iris-in.mf"), "old");  // replaced
    WriteFile(dir.File("shapeset.par"), HelpParameters(dir));
    Outcome r = Shapeset({dir.File("shapeset.par")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFile(dir.File("iris-in.mf")), ReadFile(DataFile("shapeset_iris_in.mf")));
    EXPECT_EQ(ReadFile(dir.File("iris-out.mf")), ReadFile(DataFile("shapeset_iris_out.mf")));
    // The 4 entries are the label file, the parameter file and the two MF set files.
    EXPECT_EQ(FilesIn(dir.Path()), 4);  // no temporary file left behind

    // CR LF line ends read alike.
    std::string crlf;
    // Every '\n' becomes "\r\n" in both the label and the parameter file, so both readers meet CR
    // LF in one run.
    for (char c : ReadFile(DataFile("labels_iris.lbl"))) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    WriteFile(dir.File("iris.lbl"), crlf);
    std::string par;
    for (char c : HelpParameters(dir)) par += c == '\n' ? std::string("\r\n") : std::string(1, c);
    WriteFile(dir.File("shapeset.par"), par);
    r = Shapeset({dir.File("shapeset.par")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFile(dir.File("iris-out.mf")), ReadFile(DataFile("shapeset_iris_out.mf")));
}

// Every failure writes its message (and location, when it has one), exits 1
// and leaves both MF set files as they were.
TEST(ShapesetTest, FailuresReportAndLeaveBothFilesAlone) {
    const std::string labels = ReadFile(DataFile("labels_iris.lbl"));
    std::string oneMF = labels;
    // "[Output=2 MF=2 ]" is 16 characters and the dropped action line is 20 with its newline, so
    // output 2 keeps one MF and one label and the labels still load. The error then comes from the
    // MF factory's need for at least 2 MFs.
    oneMF.replace(oneMF.find("[Output=2 MF=2 ]"), 16, "[Output=2 MF=1 ]");
    oneMF.replace(oneMF.find("[Action=5 Label=B ]\n"), 20, "");
    // Condition 4 named twice leaves condition 5 without a name.
    std::string unnamed = labels;
    // The 22 characters replaced are exactly "[Condition=5 Label=C ]".
    unnamed.replace(unnamed.find("[Condition=5 Label=C ]"), 22, "[Condition=4 Label=C ]");
    std::string alike = labels;
    // "b" differs from input 1's "B" only in case, and the label loader rejects that.
    alike.replace(alike.find("[Condition=5 Label=C ]"), 22, "[Condition=5 Label=b ]");
    struct Case {
        const char* name;
        std::string parameters;  // with @ for the folder
        std::string labels;      // the label file's content; none written when empty
        std::string err;         // with @ for the folder
    };
    // Leaves out OutputMFSetFile, so the first case fails on the missing key and the others append
    // their own output key.
    const std::string help = "LabelFile \"@/iris.lbl\"\nMFType \"Triangular\"\nInputMFSetFile \"@/iris-in.mf\"\n";
    const std::vector<Case> cases = {
        {"no output key", help, labels, "parameter OutputMFSetFile does not exist\n"},
        {"no label file", help + "OutputMFSetFile \"@/iris-out.mf\"\n", "", "Unable to open label file @/iris.lbl\n"},
        {"an output of one MF", help + "OutputMFSetFile \"@/iris-out.mf\"\n", oneMF,
         "Output 2 has 1 MF; evenly spaced MFs need at least 2\nTMFFactory::MakeOutputMFSet\n"},
        {"input file in no folder",
         "LabelFile \"@/iris.lbl\"\nMFType \"Triangular\"\nInputMFSetFile \"@/none/in.mf\"\n"
         "OutputMFSetFile \"@/iris-out.mf\"\n",
         labels, "unable to open input MF set list file for writing @/none/in.mf: No such file or directory\n"},
        {"output file in no folder", help + "OutputMFSetFile \"@/none/out.mf\"\n", labels,
         "unable to open output MF set list for writing @/none/out.mf: No such file or directory\n"},
        // Known before the input file would be replaced.
        {"output name too long", help + "OutputMFSetFile \"@/" + std::string(300, 'o') + "\"\n", labels,
         "unable to open output MF set list for writing @/" + std::string(300, 'o') + ": File name too long\n"},
        {"an MF without a name", help + "OutputMFSetFile \"@/iris-out.mf\"\n", unnamed,
         "MF 2 of MF set InputB has no name\nTFuzzyMFFiler::SaveMFList\n"},
        {"two MFs named alike", help + "OutputMFSetFile \"@/iris-out.mf\"\n", alike,
         "Condition labels \"B\" and \"b\" of input 1 are the same without regard to case\n"
         "TFuNNLabelFiler::LoadLabels\n"},
        {"a type of two words",
         "LabelFile \"@/iris.lbl\"\nMFType \"Tri angular\"\nInputMFSetFile \"@/iris-in.mf\"\n"
         "OutputMFSetFile \"@/iris-out.mf\"\n",
         labels, "MF set type is not a single word: \"Tri angular\"\nTFuzzyMFFiler::SaveMFList\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Swaps each '@' for the case's own temporary folder, in both the parameters and the
        // expected message, so the messages can name absolute paths.
        auto place = [&](std::string text) {
            for (std::string::size_type at; (at = text.find('@')) != std::string::npos;)
                text.replace(at, 1, dir.Path());
            return text;
        };
        // With no label text, no label file is written, so the folder holds 3 entries instead of 4
        // afterwards.
        if (!c.labels.empty()) WriteFile(dir.File("iris.lbl"), c.labels);
        WriteFile(dir.File("iris-in.mf"), "old input");
        WriteFile(dir.File("iris-out.mf"), "old output");
        WriteFile(dir.File("shapeset.par"), place(c.parameters));
        Outcome r = Shapeset({dir.File("shapeset.par")});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, place(c.err));
        // The "old" contents show that neither MF set file was truncated or partly written, even
        // when the failure comes after the input set was built.
        EXPECT_EQ(ReadFile(dir.File("iris-in.mf")), "old input");
        EXPECT_EQ(ReadFile(dir.File("iris-out.mf")), "old output");
        EXPECT_EQ(FilesIn(dir.Path()), c.labels.empty() ? 3 : 4);
    }

    TempDir dir;
    // With no parameter file, the run fails before anything else is read.
    Outcome r = Shapeset({dir.File("missing.par")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "unable to open parameter file " + dir.File("missing.par") + "\n");
}

TEST(ShapesetTest, TheBuiltProgramShowsItsUsage) {
    // The usage line, an empty line and the help text, line by line.
    const std::vector<std::string> lines = {
        "usage: shapeset parfile",
        "",
        "This tool is used to create fuzzy MF files from labels. The label file is produced using the labelseed "
        "tooll. The shapeset application takes a single argument, which is the name of a parameter file of the "
        "following format:",
        "",
        "LabelFile \"iris.lbl\"",
        "MFType \"Triangular\"",
        "InputMFSetFile \"iris-in.mf\"",
        "OutputMFSetFile \"iris-out.mf\"",
        "Where:",
        "",
        "LabelFile is a string argument specifying the name of the label file. The number of variables and the "
        "number of MF attached to each variable, as well as the labels for each variable and MF, are all inferred "
        "from this file.",
        "",
        "MFType is a string argument specifying the type of the MF to construct. Currently, the only option is "
        "\"Triangular\".",
        "",
        "InputMFSetFile is a string argument specifying the file to save the input MF set to.",
        "",
        "OutputMFSetFile is a string argument specifying the file to save the output MFset to.",
        "",
    };
    std::string usage;
    for (const std::string& line : lines) usage += line + "\n";
    // Each line, the empty ones included, ends in '\n', so the usage ends with a blank line.
    EXPECT_EQ(Programs::Shapeset().usage, usage);

    TempDir dir;
    // Two arguments is the wrong count; the empty folder shows the usage path creates no file.
    auto r = RunProgram("shapeset", {"a.par", "b.par"}, dir.Path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, usage);
    EXPECT_EQ(FilesIn(dir.Path()), 0);
}

namespace {

// Runs that name a result file the same file as an input or as another
// result are refused before anything is read or written.
std::string Shapes(const std::string& input, const std::string& output) {
    // Puts all four keys on one line separated by spaces, so the refusals below also show that the
    // parameter reader takes keys without line breaks.
    return "LabelFile \"labels.lab\" MFType \"Triangular\" InputMFSetFile \"" + input + "\" OutputMFSetFile \"" +
           output + "\"\n";
}

TEST(ShapesetTest, NoResultReplacesAnInputOrAnotherResult) {
    // "./x.mf" against "x.mf" shows that the files are compared as files, not as path text. In the
    // /proc/self/fd case, a label file named through a descriptor path is still recognised as
    // labels.lab when the output names it.
    TestSupport::ExpectRefusedBeforeAnything(
        Programs::Shapeset(),
        {
            {{{}, Shapes("labels.lab", "out.mf")}, "Input MF set file labels.lab is also the label file\n"},
            {{{}, Shapes("in.mf", "run.par")}, "Output MF set file run.par is also the parameter file\n"},
            {{{}, Shapes("x.mf", "x.mf")}, "Output MF set file x.mf is also the input MF set file\n"},
            {{{}, Shapes("x.mf", "./x.mf")}, "Output MF set file ./x.mf is also the input MF set file\n"},
            {{{},
              "LabelFile \"/proc/self/fd/$FD\" MFType \"Triangular\" InputMFSetFile \"in.mf\" "
              "OutputMFSetFile \"labels.lab\"\n",
              "labels.lab"},
             "Output MF set file labels.lab is also the label file\n"},
            // Descriptors the run does not hold: the other MF set file would
            // take their number and get both lists.
            {{{}, Shapes("in.mf", "/dev/fd/$FD"), TestSupport::kClosed},
             "unable to open output MF set list for writing /dev/fd/$FD: Bad file descriptor\n"},
            {{{}, Shapes("/dev/fd/$FD", "out.mf"), TestSupport::kClosed},
             "unable to open input MF set list file for writing /dev/fd/$FD: Bad file descriptor\n"},
        });
}

}  // namespace

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "FileHandler/ArffFiler.h"
#include "FileHandler/Filer.h"
#include "FileHandler/OutputFile.h"
#include "Portable/Portable.h"
#include "Programs/ProgramShell.h"
#include "Programs/tabexport.h"
#include "support/Documents.h"
#include "support/FileRoles.h"
#include "support/RunInProcess.h"
#include "support/RunProgram.h"

namespace {

using TestSupport::ReadFile;
using TestSupport::RunInProcess;
using TestSupport::RunProgram;
using TestSupport::TempDir;
using TestSupport::WriteFile;

using Outcome = TestSupport::RunResult;

// What a wrong argument count shows, written out here so that a changed
// line of the help text shows up as a failure.
const char kUsage[] =
    "Usage: tabexport parameter.file\n"
    "Converts DAT-format files to the ARFF format used by tools like WEKA. The argument to this application is a "
    "parameter file that must be of the following format:\n"
    "\n"
    "SourceFile \"iris.trn\"\n"
    "DestinationFile \"iris.arff\"\n"
    "RelationName \"Iris\"\n"
    "InputNames {sepallength,sepalwidth,petallength,petalwidth}\n"
    "OutputMasks {1:0:0,0:1:0,0:0:1}\n"
    "OutputTags {Iris-setosa,Iris-versicolor,Iris-virginica}\n"
    "\n"
    "\n"
    "Where:\n"
    "\n"
    "SourceFile is a string argument specifying the DAT file to convert.\n"
    "\n"
    "DestinationFile is a string argument specifying the ARFF file name.\n"
    "\n"
    "RelationName is a string argument that contains the contents of the @RELATION tag in the ARFF file.\n"
    "\n"
    "InputNames is an array of strings that specify the names of the input variables.\n"
    "\n"
    "OutputMasks is an array of strings that specify the output vectors that describe each class. There must be as "
    "many masks as there are output variables in the DAT file. Elements in the mask are delimited by colons. There "
    "must be as many elements in each mask as there are output variables in the DAT file.\n"
    "\n"
    "OutputTags is an array of strings that specify the name of each class. There must be as many elements in this "
    "array as there are output variables in the DAT file. Output tags will be selected by matching output vectors "
    "with the output masks. If no match is found an error will occur.\n"
    "\n"
    "\n";

// The program in this process, as its main runs it.
Outcome Tabexport(const std::vector<std::string>& args) {
    return RunInProcess("tabexport", Programs::Tabexport(), args);
}

const char kData[] =
    "[FormatVersion = 1.0]\r\n\r\n[DataSet]\r\n[Rows = 3]\r\n[Inputs = 4]\r\n[ExpectedOutputs = 3]\r\n"
    "[GeneratedOutputs = 0]\r\n[Error = 0]\r\n\r\n[Data]\r\n"
    "5.1 3.5 1.4 0.2   1 0 0 \r\n"
    "7 3.2 4.7 1.4   0 1 0 \r\n"
    "6.3 3.3 6 2.5   0 0 1 \r\n"
    "[~Data]\r\n\r\n[~DataSet]\r\n";

const char kHelpParameters[] =
    "SourceFile \"iris.trn\"\n"
    "DestinationFile \"iris.arff\"\n"
    "RelationName \"Iris\"\n"
    "InputNames {sepallength,sepalwidth,petallength,petalwidth}\n"
    "OutputMasks {1:0:0,0:1:0,0:0:1}\n"
    "OutputTags {Iris-setosa,Iris-versicolor,Iris-virginica}\n";

const char kArff[] =
    "@RELATION Iris\n\n"
    "@ATTRIBUTE sepallength REAL\n@ATTRIBUTE sepalwidth REAL\n@ATTRIBUTE petallength REAL\n"
    "@ATTRIBUTE petalwidth REAL\n@ATTRIBUTE class {Iris-setosa,Iris-versicolor,Iris-virginica}\n@DATA\n"
    "5.1,3.5,1.4,0.2,Iris-setosa\n7,3.2,4.7,1.4,Iris-versicolor\n6.3,3.3,6,2.5,Iris-virginica\n";

// A parameter file of the help's keys with the given lines in place of the
// ones that start with the same keyword ("-Key" drops the line).
std::string Parameters(const TempDir& dir, const std::vector<std::string>& changes) {
    std::istringstream lines(kHelpParameters);
    std::string line, out;
    while (std::getline(lines, line)) {
        std::string key = line.substr(0, line.find(' '));
        bool kept = true;
        for (const std::string& c : changes) {
            std::string changed = c[0] == '-' ? c.substr(1) : c.substr(0, c.find(' '));
            if (changed != key) continue;
            kept = false;
            if (c[0] != '-') out += c + "\n";
        }
        if (kept) out += line + "\n";
    }
    for (const std::string& c : changes) {
        std::string key = c[0] == '-' ? "" : c.substr(0, c.find(' '));
        if (!key.empty() && std::string(kHelpParameters).find(key + " ") == std::string::npos) out += c + "\n";
    }
    for (const char* name : {"iris.trn", "iris.arff"}) {
        std::string::size_type at;
        while ((at = out.find(std::string("\"") + name + "\"")) != std::string::npos)
            out.replace(at + 1, std::string(name).size(), dir.File(name));
    }
    const std::string file = dir.File("tabexport.par");
    WriteFile(file, out);
    return file;
}

long FilesIn(const std::string& dir) {
    return std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator());
}

TEST(TabexportTest, ConvertsTheHelpExample) {
    TempDir dir;
    WriteFile(dir.File("iris.trn"), kData);
    Outcome r = Tabexport({Parameters(dir, {})});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFile(dir.File("iris.arff")), kArff);
    EXPECT_EQ(FilesIn(dir.Path()), 3);  // no temporary file left behind

    // Without masks the tags are not read, and one output is the class. The
    // element " b" keeps its blank, bare.
    WriteFile(dir.File("iris.trn"),
              "[DataSet]\n[Rows = 1]\n[Inputs = 2]\n[ExpectedOutputs = 1]\n[GeneratedOutputs = 0]\n[Error = 0]\n"
              "[Data]\n0.125 3   0.333333333 \n[~Data]\n[~DataSet]\n");
    r = Tabexport({Parameters(dir, {"-OutputMasks", "InputNames {a, b}", "OutputTags broken"})});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFile(dir.File("iris.arff")),
              "@RELATION Iris\n\n@ATTRIBUTE a REAL\n@ATTRIBUTE  b REAL\n@ATTRIBUTE class REAL\n@DATA\n"
              "0.125,3,0.333333333\n");
}

TEST(TabexportTest, FileNamesKeepTheirBlanks) {
    TempDir dir;
    WriteFile(dir.File(" iris.trn"), kData);
    WriteFile(dir.File("tabexport.par"),
              std::string("SourceFile \" iris.trn\"\nDestinationFile \"iris.arff \"\n") +
                  std::string(kHelpParameters).substr(std::string(kHelpParameters).find("RelationName")));
    Outcome r = RunInProcess("tabexport", Programs::Tabexport(), {"tabexport.par"}, dir.Path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFile(dir.File("iris.arff ")), kArff);
    EXPECT_FALSE(std::filesystem::exists(dir.File("iris.arff")));
}

TEST(TabexportTest, FailuresReportTheirMessageAndLeaveTheArffFileAlone) {
    struct Case {
        std::vector<std::string> changes;
        std::string data;  // the source data file, when not kData
        std::string err;
    };
    const std::string oneOutput =
        "[DataSet]\n[Rows = 1]\n[Inputs = 4]\n[ExpectedOutputs = 2]\n[GeneratedOutputs = 0]\n[Error = 0]\n"
        "[Data]\n1 2 3 4   0 1 \n[~Data]\n[~DataSet]\n";
    const std::string labels =
        "[DataSet]\n[Rows = 1]\n[Inputs = 4]\n[ExpectedOutputs = Labels]\n[GeneratedOutputs = 0]\n[Error = 0]\n"
        "[Data]\n1 2 3 4   [a=1 ] \n[~Data]\n[~DataSet]\n";
    const std::string unmatched =
        "[DataSet]\n[Rows = 2]\n[Inputs = 4]\n[ExpectedOutputs = 3]\n[GeneratedOutputs = 0]\n[Error = 0]\n"
        "[Data]\n1 2 3 4   1 0 0 \n1 2 3 4   0.9999999 0 0 \n[~Data]\n[~DataSet]\n";
    const std::vector<Case> cases = {
        {{"-SourceFile"}, "", "parameter SourceFile does not exist\n"},
        {{"SourceFile \"missing.dat\""}, "", "Cannot load source data file\n"},
        // A data file whose content is broken reports the reader's error.
        {{}, "[DataSet]\n[Rows = 1]\n", "[DATA] expected\n"},
        {{"-DestinationFile"}, "", "parameter DestinationFile does not exist\n"},
        {{"RelationName Iris"}, "", "runaway string argument to parameter RelationName\n"},
        {{"-InputNames"}, "", "parameter InputNames does not exist\n"},
        // (The look-up takes the first brace anywhere after the keyword.)
        {{"InputNames none", "-OutputMasks", "-OutputTags"}, "", "argument of parameter InputNames is not an array\n"},
        {{"-OutputTags"}, "", "parameter OutputTags does not exist\n"},
        {{"OutputTags {a,b}"}, "", "Number of Masks does not match number of Tags\n"},
        {{"OutputMasks {1:0,0:1}", "OutputTags {a,b}"},
         "",
         "Number of output masks does not match number of outputs\n"},
        {{"OutputMasks {1:0:0,0:1,0:0:1}"},
         "",
         "Number of values in output mask 0:1 does not match number of outputs\n"},
        {{"-OutputMasks"}, "", "Cannot save more than one output\n"},
        {{"-OutputMasks"}, labels, "Source data file has no outputs\n"},
        {{"InputNames {a,b,c}"}, "", "Number of input names does not match number of inputs\n"},
        {{"InputNames {a,b,c,class}"}, "", "Duplicate attribute name class\n"},
        // liac-arff drops the quotes at a name's ends, and then refuses
        // the file of two names alike.
        {{"InputNames {a,b,c,\"class\"}"}, "", "Duplicate attribute name class\n"},
        {{"InputNames {q,b,\"q,d}"}, "", "Duplicate attribute name \"q\n"},
        {{"InputNames {a,,\",d}"}, "", "Duplicate attribute name \"\n"},
        {{"OutputTags {a,b,a}"}, "", "Duplicate output tag a\n"},
        {{"OutputTags {x,,z}"}, "", "Output tag 2 is empty or holds only blanks\n"},
        {{"InputNames {a,b\rc,d,e}"}, "", "Input name b\\x0dc holds a control character\n"},
        {{"OutputTags {x,y\x1b[0m,z}"}, "", "Output tag y\\x1b[0m holds a control character\n"},
        {{"RelationName \"\xe4pfel\""}, "", "Relation name \\xe4pfel is not UTF-8 text\n"},
        {{"OutputTags {x,y,  }"}, "", "Output tag 3 is empty or holds only blanks\n"},
        {{}, unmatched, "Unable to find output mask for class\n"},
        {{"OutputMasks {1:0,0:1}", "OutputTags {a,b}"}, oneOutput, ""},  // fits: the control case
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteFile(dir.File("iris.trn"), c.data.empty() ? kData : c.data);
        WriteFile(dir.File("iris.arff"), "precious");
        Outcome r = Tabexport({Parameters(dir, c.changes)});
        EXPECT_EQ(r.err, c.err);
        if (c.err.empty()) {
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(ReadFile(dir.File("iris.arff")).substr(0, 16), "@RELATION Iris\n\n");
        } else {
            EXPECT_EQ(r.status, 1) << c.err;
            EXPECT_EQ(ReadFile(dir.File("iris.arff")), "precious") << c.err;
        }
        EXPECT_EQ(FilesIn(dir.Path()), 3) << c.err;
    }

    // A parameter file that is not there, and an ARFF file that cannot be
    // created.
    TempDir dir;
    Outcome r = Tabexport({dir.File("none.par")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "unable to open parameter file " + dir.File("none.par") + "\n");
    WriteFile(dir.File("iris.trn"), kData);
    std::string par = Parameters(dir, {"DestinationFile \"" + dir.File("no/such/folder.arff") + "\""});
    r = Tabexport({par});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Unable to create file " + dir.File("no/such/folder.arff") + ": No such file or directory\n");
}

TEST(TabexportTest, TheBuiltProgramShowsItsUsageAndConverts) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"a.par", "b.par"}}) {
        TempDir dir;
        auto r = RunProgram("tabexport", args, dir.Path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, kUsage);
        EXPECT_EQ(FilesIn(dir.Path()), 0);
    }

    TempDir dir;
    WriteFile(dir.File("iris.trn"), kData);
    WriteFile(dir.File("tabexport.par"), kHelpParameters);
    auto r = RunProgram("tabexport", {"tabexport.par"}, dir.Path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFile(dir.File("iris.arff")), kArff);
}

// ----- Real ARFF readers -----

// Loads each ARFF file named on its command line with scipy.io.arff and with
// liac-arff and prints "file <path>", then per reader "reader <name>" and
// either "error <message>" or "relation <text>", one "attribute <name>" line
// per attribute, "values <v1>\t<v2>..." for a nominal class and one line per
// row, its values separated by tabs (reals as the reader prints them, a
// missing value as <missing>). Backslashes, tabs and line breaks in texts are
// printed as \\, \t and \n.
const char kReaderScript[] = R"(
import sys

def esc(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")

def value(v):
    if v is None:
        return "<missing>"
    if isinstance(v, bytes):
        return esc(v.decode())
    if isinstance(v, str):
        return esc(v)
    return repr(float(v))

def show(reader, load, path):
    print("reader " + reader)
    try:
        relation, names, values, rows = load(path)
    except Exception as e:
        print("error " + esc(type(e).__name__ + ": " + str(e)))
        return
    print("relation " + esc(relation))
    for name in names:
        print("attribute " + esc(name))
    if values is not None:
        print("values " + "\t".join(esc(v) for v in values))
    for row in rows:
        print("\t".join(value(v) for v in row))

def scipy_load(path):
    from scipy.io import arff
    data, meta = arff.loadarff(path)
    kind, values = meta[meta.names()[-1]]
    return meta.name, meta.names(), values if kind == "nominal" else None, [list(row) for row in data]

def liac_load(path):
    import arff
    with open(path, encoding="utf-8") as f:
        loaded = arff.load(f)
    kind = loaded["attributes"][-1][1]
    return (loaded["relation"], [a[0] for a in loaded["attributes"]], kind if isinstance(kind, list) else None,
            loaded["data"])

for path in sys.argv[1:]:
    print("file " + esc(path))
    show("scipy", scipy_load, path)
    show("liac", liac_load, path)
)";

// The same for WEKA, run as a single-file Java program.
const char kWekaReader[] = R"(
import java.io.BufferedReader;
import java.io.FileReader;
import weka.core.Attribute;
import weka.core.Instance;
import weka.core.Instances;

public class ReadArff {
    static String esc(String s) {
        return s.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n");
    }

    public static void main(String[] args) {
        for (String path : args) {
            System.out.println("file " + esc(path));
            System.out.println("reader weka");
            Instances data;
            try (BufferedReader in = new BufferedReader(new FileReader(path))) {
                data = new Instances(in);
            } catch (Exception e) {
                System.out.println("error " + esc(String.valueOf(e.getMessage())));
                continue;
            }
            System.out.println("relation " + esc(data.relationName()));
            for (int i = 0; i < data.numAttributes(); i++) System.out.println("attribute " + esc(data.attribute(i).name()));
            Attribute last = data.attribute(data.numAttributes() - 1);
            if (last.isNominal()) {
                StringBuilder line = new StringBuilder("values");
                for (int k = 0; k < last.numValues(); k++) line.append(k == 0 ? " " : "\t").append(esc(last.value(k)));
                System.out.println(line);
            }
            for (int r = 0; r < data.numInstances(); r++) {
                Instance row = data.instance(r);
                StringBuilder line = new StringBuilder();
                for (int i = 0; i < data.numAttributes(); i++) {
                    if (i > 0) line.append("\t");
                    if (row.isMissing(i)) line.append("<missing>");
                    else if (data.attribute(i).isNominal()) line.append(esc(row.stringValue(i)));
                    else line.append(Double.toString(row.value(i)));
                }
                System.out.println(line);
            }
        }
    }
}
)";

const char kWekaJar[] = "/usr/share/java/weka.jar";

struct ReaderView {
    std::string reader;
    std::string error;  // empty when the reader loaded the file
    std::string relation;
    std::vector<std::string> attributes;
    std::vector<std::string> values;  // a nominal class's, as the class line gives them
    std::vector<std::vector<std::string>> rows;
};

bool ReadersAvailable() { return std::system("/usr/bin/python3 -c 'import scipy.io.arff, arff' >/dev/null 2>&1") == 0; }

// WEKA, where Debian's package is installed and java can run a source file.
bool WekaAvailable() {
    static const bool available =
        std::filesystem::exists(kWekaJar) &&
        std::system("java --list-modules 2>/dev/null | grep -q '^jdk.compiler@' >/dev/null 2>&1") == 0;
    return available;
}

// A printed text with its \\, \t and \n read back.
std::string Unescaped(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        out += c == 't' ? '\t' : c == 'n' ? '\n' : c;
    }
    return out;
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::string::size_type start = 0, tab;
    while ((tab = line.find('\t', start)) != std::string::npos) {
        fields.push_back(Unescaped(line.substr(start, tab - start)));
        start = tab + 1;
    }
    fields.push_back(Unescaped(line.substr(start)));
    return fields;
}

// Runs a command whose output lands in <dir>/<name>.out and reads what it
// printed into views, one list per file, in the order of the files.
void RunReader(const TempDir& dir, const std::string& name, const std::string& command,
               std::vector<std::vector<ReaderView>>& views) {
    const std::string out = dir.File(name + ".out"), err = dir.File(name + ".err");
    const int status = std::system((command + " > '" + out + "' 2> '" + err + "'").c_str());
    EXPECT_EQ(status, 0) << name << ": " << ReadFile(err);
    std::istringstream lines(ReadFile(out));
    std::string line;
    std::size_t file = 0;
    bool started = false;
    while (std::getline(lines, line)) {
        if (line.rfind("file ", 0) == 0) {
            file = started ? file + 1 : 0;
            started = true;
        } else if (!started || file >= views.size()) {
            ADD_FAILURE() << name << ": " << line;
        } else if (line.rfind("reader ", 0) == 0) {
            views[file].emplace_back();
            views[file].back().reader = line.substr(7);
        } else if (views[file].empty()) {
            ADD_FAILURE() << name << ": " << line;
        } else if (line.rfind("error ", 0) == 0) {
            views[file].back().error = Unescaped(line.substr(6));
        } else if (line.rfind("relation ", 0) == 0) {
            views[file].back().relation = Unescaped(line.substr(9));
        } else if (line.rfind("attribute ", 0) == 0) {
            views[file].back().attributes.push_back(Unescaped(line.substr(10)));
        } else if (line.rfind("values ", 0) == 0) {
            views[file].back().values = Fields(line.substr(7));
        } else {
            views[file].back().rows.push_back(Fields(line));
        }
    }
}

// What each reader read of each file: scipy's, liac-arff's, then WEKA's where
// it is installed.
std::vector<std::vector<ReaderView>> ReadWithReaders(const TempDir& dir, const std::vector<std::string>& arffFiles) {
    std::string files;
    for (const std::string& file : arffFiles) files += " '" + file + "'";
    std::vector<std::vector<ReaderView>> views(arffFiles.size());
    WriteFile(dir.File("read.py"), kReaderScript);
    RunReader(dir, "python", "/usr/bin/python3 '" + dir.File("read.py") + "'" + files, views);
    if (WekaAvailable()) {
        WriteFile(dir.File("ReadArff.java"), kWekaReader);
        // WEKA reads a file in Java's default charset, UTF-8 only from Java 18
        // on or in a UTF-8 locale.
        RunReader(dir, "weka",
                  std::string("java -Dfile.encoding=UTF-8 -cp ") + kWekaJar + " '" + dir.File("ReadArff.java") + "'" +
                      files,
                  views);
    }
    for (const auto& file : views) EXPECT_EQ(file.size(), WekaAvailable() ? 3u : 2u);
    return views;
}

std::vector<ReaderView> ReadWithReaders(const TempDir& dir, const std::string& arffFile) {
    return ReadWithReaders(dir, std::vector<std::string>{arffFile}).front();
}

double Real(const std::string& text) {
    double v = 0;
    std::size_t used = 0;
    EXPECT_EQ(Portable::ScanDouble(text, v, &used), Portable::ScanStatus::Ok) << text;
    EXPECT_EQ(used, text.size()) << text;
    return v;
}

// Checks that a reader read back the data file's values and, through
// `classOf(label, outputs, reader, row)`, each row's class.
template <typename ClassOf>
void ExpectRowsOf(const ReaderView& view, const std::string& dataFile, ClassOf classOf) {
    const std::string& reader = view.reader;
    ASSERT_EQ(view.error, "") << reader;
    std::unique_ptr<Data> data;
    ASSERT_EQ(Filer().LoadData(dataFile, data), Filer::SUCCESS);
    const long nIn = data->GetNumInputs(), nOut = data->GetNumOutputs();
    ASSERT_EQ(static_cast<long>(view.rows.size()), data->GetNumDataRows()) << reader;
    std::vector<double> in(static_cast<std::size_t>(nIn)), out(static_cast<std::size_t>(nOut));
    data->Cue();
    for (std::size_t r = 0; r < view.rows.size(); ++r) {
        data->GetNextRow(in.data(), out.data(), nullptr);
        const auto& row = view.rows[r];
        ASSERT_EQ(static_cast<long>(row.size()), nIn + 1) << reader << " row " << r;
        for (long i = 0; i < nIn; ++i)
            EXPECT_EQ(Real(row[static_cast<std::size_t>(i)]), in[static_cast<std::size_t>(i)])
                << reader << " row " << r;
        classOf(row.back(), out, reader, r);
    }
}

// A class check for one-hot outputs: the tag of the output that is 1.
auto OneHotClass(const std::vector<std::string>& tags) {
    return
        [&tags](const std::string& label, const std::vector<double>& out, const std::string& reader, std::size_t row) {
            std::size_t k = 0;
            while (k < out.size() && out[k] != 1) ++k;
            ASSERT_LT(k, tags.size());
            EXPECT_EQ(label, tags[k]) << reader << " row " << row;
        };
}

TEST(TabexportReaderTest, RealReadersReadTheIrisExample) {
    if (!ReadersAvailable()) GTEST_SKIP() << "scipy.io.arff or liac-arff cannot be imported by /usr/bin/python3";
    const std::string example = std::string(TOOLBOX_SOURCE_DIR) + "/examples/iris";
    TempDir dir;
    WriteFile(dir.File("iris.par"),
              "SourceFile \"" + example + "/iris.dat\"\nDestinationFile \"" + dir.File("iris.arff") + "\"\n" +
                  std::string(kHelpParameters).substr(std::string(kHelpParameters).find("RelationName")));
    Outcome r = Tabexport({dir.File("iris.par")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> tags = {"Iris-setosa", "Iris-versicolor", "Iris-virginica"};
    for (const ReaderView& view : ReadWithReaders(dir, dir.File("iris.arff"))) {
        EXPECT_EQ(view.relation, "Iris") << view.reader;
        EXPECT_EQ(view.attributes,
                  (std::vector<std::string>{"sepallength", "sepalwidth", "petallength", "petalwidth", "class"}))
            << view.reader;
        EXPECT_EQ(view.values, tags) << view.reader;
        ExpectRowsOf(view, example + "/iris.dat", OneHotClass(tags));
    }
}

TEST(TabexportReaderTest, RealReadersReadARealClassAndQuotedNames) {
    if (!ReadersAvailable()) GTEST_SKIP() << "scipy.io.arff or liac-arff cannot be imported by /usr/bin/python3";
    TempDir dir;
    // One output as a real class.
    WriteFile(dir.File("one.dat"),
              "[DataSet]\n[Rows = 5]\n[Inputs = 2]\n[ExpectedOutputs = 1]\n[GeneratedOutputs = 0]\n[Error = 0]\n"
              "[Data]\n0.125 -3   0.5 \n1e-05 123456   -7.25 \n0 2.5e+20   1 \n"
              // Six digits would make these two rows one.
              "123456789 0.1234561   0.30000000000000004 \n123456701 0.1234564   0.1234564 \n[~Data]\n[~DataSet]\n");
    WriteFile(dir.File("one.par"), "SourceFile \"" + dir.File("one.dat") + "\" DestinationFile \"" +
                                       dir.File("one.arff") + "\" RelationName \"one\" InputNames { a,b}\n");
    Outcome r = Tabexport({dir.File("one.par")});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const ReaderView& view : ReadWithReaders(dir, dir.File("one.arff"))) {
        // The leading blank is written bare, and every reader drops it.
        EXPECT_EQ(view.attributes, (std::vector<std::string>{"a", "b", "class"})) << view.reader;
        ExpectRowsOf(view, dir.File("one.dat"),
                     [](const std::string& label, const std::vector<double>& out, const std::string& reader,
                        std::size_t row) { EXPECT_EQ(Real(label), out[0]) << reader << " row " << row; });
    }

    // Names and tags that must be quoted: blanks inside, commas, '%' and
    // braces. The first row's tag needs no quotes but has them, as scipy
    // reads every row with the quoting of the first.
    WriteFile(dir.File("three.dat"),
              "[DataSet]\n[Rows = 3]\n[Inputs = 3]\n[ExpectedOutputs = 3]\n[GeneratedOutputs = 0]\n[Error = 0]\n"
              "[Data]\n1 2 3   0 0 1 \n4 5 6   0 1 0 \n7 8 9   1 0 0 \n[~Data]\n[~DataSet]\n");
    WriteFile(dir.File("three.par"),
              "SourceFile \"" + dir.File("three.dat") + "\" DestinationFile \"" + dir.File("three.arff") +
                  "\" RelationName \"iris data\" InputNames {sepal length,a\\,b,50% {x\\}}\n"
                  "OutputMasks {1:0:0,0:1:0,0:0:1} OutputTags {Iris setosa,ver\\,si%co,virginica}\n");
    r = Tabexport({dir.File("three.par")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> tags = {"Iris setosa", "ver,si%co", "virginica"};
    for (const ReaderView& view : ReadWithReaders(dir, dir.File("three.arff"))) {
        // scipy takes the relation's first word as it stands.
        EXPECT_EQ(view.relation, view.reader == "scipy" ? "'iris" : "iris data") << view.reader;
        EXPECT_EQ(view.attributes, (std::vector<std::string>{"sepal length", "a,b", "50% {x}", "class"}))
            << view.reader;
        EXPECT_EQ(view.values, tags) << view.reader;
        ExpectRowsOf(view, dir.File("three.dat"), OneHotClass(tags));
    }
}

TEST(TabexportReaderTest, RealReadersReadNamesAndTagsGivenWithBlanksBesideTheCommas) {
    if (!ReadersAvailable()) GTEST_SKIP() << "scipy.io.arff or liac-arff cannot be imported by /usr/bin/python3";
    TempDir dir;
    WriteFile(dir.File("two.dat"),
              "[DataSet]\n[Rows = 3]\n[Inputs = 2]\n[ExpectedOutputs = 2]\n[GeneratedOutputs = 0]\n[Error = 0]\n"
              "[Data]\n1 2   1 0 \n3 4   0 1 \n5 6   0 1 \n[~Data]\n[~DataSet]\n");
    WriteFile(dir.File("two.par"), "SourceFile \"" + dir.File("two.dat") + "\" DestinationFile \"" +
                                       dir.File("two.arff") +
                                       "\" RelationName \"two\" InputNames {a, b}\n"
                                       "OutputMasks {1:0, 0:1} OutputTags {x ,y}\n");
    Outcome r = Tabexport({dir.File("two.par")});
    ASSERT_EQ(r.status, 0) << r.err;
    // The name keeps its blank, bare; the tag loses it in the class line and
    // the rows alike (scipy reads {x ,y} as 'x ' and 'y', and a row's x as 'x').
    EXPECT_EQ(ReadFile(dir.File("two.arff")),
              "@RELATION two\n\n@ATTRIBUTE a REAL\n@ATTRIBUTE  b REAL\n@ATTRIBUTE class {x,y}\n@DATA\n"
              "1,2,x\n3,4,y\n5,6,y\n");
    const std::vector<std::string> tags = {"x", "y"};
    for (const ReaderView& view : ReadWithReaders(dir, dir.File("two.arff"))) {
        EXPECT_EQ(view.attributes, (std::vector<std::string>{"a", "b", "class"})) << view.reader;
        EXPECT_EQ(view.values, tags) << view.reader;
        ExpectRowsOf(view, dir.File("two.dat"), OneHotClass(tags));
    }
}

// What each reader reads back of a name or tag written by TArffFiler, as
// docs/examples.md states it. "!" stands for a reader that refuses the file.
struct ReadBack {
    TArffFiler::Field field;
    std::string given;
    std::string scipy, liac, weka;
    bool firstRow = true;  // for a tag: whether the first row holds it
};

// A file of one case: the relation, the one input's name, or the first of
// the tags {tag, z} with a row of each, the tag's first unless `firstRow` is
// false.
void WriteCase(const ReadBack& c, const std::string& file) {
    using Field = TArffFiler::Field;
    TArffSettings s;
    s.relationName = c.field == Field::Relation ? c.given : "r";
    s.inputNames = {c.field == Field::Attribute ? c.given : "a"};
    // Rows of one input, then the outputs: two one-hot ones for tags, else
    // one real class.
    const bool tag = c.field == Field::Tag;
    const std::vector<double> tagRow = {1, 1, 0}, zRow = {2, 0, 1};
    Data data(tag ? 2 : 1, 1, tag ? 2 : 1, false);
    if (tag) {
        s.masks = true;
        s.outputMasks = {"1:0", "0:1"};
        s.outputTags = {c.given, "z"};
        for (const auto* row : c.firstRow ? std::vector{&tagRow, &zRow} : std::vector{&zRow, &tagRow})
            data.AppendRow(row->data(), row->data() + 1, nullptr);
    } else {
        data.AppendRow(tagRow.data(), tagRow.data() + 1, nullptr);
    }
    TArffFiler filer(data, s);
    TOutputFile::Write(file, [&](std::ostream& out) { filer.Write(out); });
}

TEST(TabexportReaderTest, ReadersReadNamesAndTagsAsTheReadmeSays) {
    if (!ReadersAvailable()) GTEST_SKIP() << "scipy.io.arff or liac-arff cannot be imported by /usr/bin/python3";
    using Field = TArffFiler::Field;
    const std::vector<ReadBack> cases = {
        // Blanks at a name's edges, bare: every reader drops them.
        {Field::Attribute, " b", "b", "b", "b"},
        {Field::Attribute, "c\t ", "c", "c", "c"},
        {Field::Attribute, " d e\t", "d e", "d e", "d e"},
        {Field::Attribute, "\t50% {x}", "50% {x}", "50% {x}", "50% {x}"},
        {Field::Relation, " r\t", "r", "r", "r"},
        // A tag loses them in the class line and the rows alike.
        {Field::Tag, "x ", "x", "x", "x"},
        {Field::Tag, " y", "y", "y", "y"},
        {Field::Tag, "\tv w ", "v w", "v w", "v w"},
        {Field::Tag, " ?", "?", "?", "?"},
        // A quote or a backslash: WEKA alone reads them all back. scipy keeps
        // the escapes (the tag 'x' reads as \x\''), and refuses the tag a';
        // liac-arff reads a tag right but keeps the escapes of a name and
        // drops the quotes at its ends.
        {Field::Attribute, "a'", "a\\'", "a\\", "a'"},
        {Field::Attribute, "it's", "it\\'s", "it\\'s", "it's"},
        {Field::Attribute, "a\\b", "a\\\\b", "a\\\\b", "a\\b"},
        {Field::Attribute, "\"q\"", "\"q\"", "q", "\"q\""},
        {Field::Relation, "it's", "'it\\'s'", "it\\'s", "it's"},
        {Field::Tag, "it's", "it\\s'", "it's", "it's"},
        {Field::Tag, "a'", "!", "a'", "a'"},
        {Field::Tag, "'x'", "\\x\\''", "'x'", "'x'"},
        {Field::Tag, "a\\b", "a\\\\b", "a\\b", "a\\b"},
        {Field::Tag, "\"q\"", "\"q\"", "\"q\"", "\"q\""},
        // scipy reads every row with the quoting of the first, so one tag that
        // needs quotes quotes them all. scipy takes a relation's first word as
        // it stands.
        {Field::Tag, "v w", "v w", "v w", "v w", false},
        {Field::Tag, "?", "?", "?", "?", false},
        {Field::Relation, "my data", "'my", "my data", "my data"},
        // scipy keeps the quotes around a quoted name of one character or
        // none, reads one of blanks alone as empty, or refuses it when it is
        // one blank.
        {Field::Attribute, ",", "','", ",", ","},
        {Field::Attribute, "", "''", "", ""},
        {Field::Attribute, "   ", "", "   ", "   "},
        {Field::Attribute, " ", "!", " ", " "},
        // UTF-8 names read back, but scipy refuses a tag that is not ASCII.
        {Field::Attribute, "\u00e9t\u00e9", "\u00e9t\u00e9", "\u00e9t\u00e9", "\u00e9t\u00e9"},
        {Field::Relation, "\u00e9t\u00e9", "\u00e9t\u00e9", "\u00e9t\u00e9", "\u00e9t\u00e9"},
        {Field::Tag, "\u00e9t\u00e9", "!", "\u00e9t\u00e9", "\u00e9t\u00e9"},
        // A blank beyond ASCII (here a no-break space) is quoted: Python's
        // readers would split a bare name there. scipy drops one at the edge
        // of a quoted name.
        {Field::Attribute, "a\u00a0b", "a\u00a0b", "a\u00a0b", "a\u00a0b"},
        {Field::Attribute, "\u00a0a", "a", "\u00a0a", "\u00a0a"},
    };

    TempDir dir;
    std::vector<std::string> files;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        files.push_back(dir.File("case" + std::to_string(k) + ".arff"));
        WriteCase(cases[k], files.back());
    }
    const std::vector<std::vector<ReaderView>> views = ReadWithReaders(dir, files);
    ASSERT_EQ(views.size(), cases.size());
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const ReadBack& c = cases[k];
        for (const ReaderView& view : views[k]) {
            const std::string& read = view.reader == "scipy" ? c.scipy : view.reader == "liac" ? c.liac : c.weka;
            const std::string what = view.reader + " reads '" + c.given + "'";
            if (read == "!") {
                EXPECT_NE(view.error, "") << what;
                continue;
            }
            ASSERT_EQ(view.error, "") << what;
            if (c.field == Field::Relation) {
                EXPECT_EQ(view.relation, read) << what;
            } else if (c.field == Field::Attribute) {
                EXPECT_EQ(view.attributes, (std::vector<std::string>{read, "class"})) << what;
            } else {
                // The class line and the rows read alike.
                EXPECT_EQ(view.values, (std::vector<std::string>{read, "z"})) << what;
                ASSERT_EQ(view.rows.size(), 2u) << what;
                EXPECT_EQ(view.rows[0].back(), c.firstRow ? read : "z") << what;
                EXPECT_EQ(view.rows[1].back(), c.firstRow ? "z" : read) << what;
            }
        }
    }
}

TEST(TabexportReaderTest, ReadersRefuseTheFormsOfNamesThatAreRefused) {
    if (!ReadersAvailable()) GTEST_SKIP() << "scipy.io.arff or liac-arff cannot be imported by /usr/bin/python3";
    // A CR inside quotes, in a name and in a tag, and a Latin-1 name: what
    // would be written if such names were taken. A bare tag in the first row
    // and a quoted one later, as written when not every tag is quoted. Two
    // names that liac-arff reads alike. "!"
    // stands for a reader that refuses the file.
    struct Case {
        std::string arff;
        std::string scipy, liac, weka;  // what each reads of the first name, or of the last row's tag
    };
    const std::string head = "@RELATION r\n\n@ATTRIBUTE ";
    const std::vector<Case> cases = {
        {head + "'a\rb' REAL\n@ATTRIBUTE class REAL\n@DATA\n1,2\n", "!", "!", "!"},
        {head + "a REAL\n@ATTRIBUTE class {'x\ry','z'}\n@DATA\n1,'x\ry'\n", "!", "!", "!"},
        {head + "\xe4pfel REAL\n@ATTRIBUTE class REAL\n@DATA\n1,2\n", "!", "!", "\ufffdpfel"},
        {head + "a REAL\n@ATTRIBUTE class {x,'v w'}\n@DATA\n1,x\n2,'v w'\n", "!", "v w", "v w"},
        // Names alike but for the quotes at their ends, which liac-arff drops.
        {head + "q REAL\n@ATTRIBUTE '\"q\"' REAL\n@ATTRIBUTE class REAL\n@DATA\n1,2,3\n", "q", "!", "q"},
    };
    TempDir dir;
    std::vector<std::string> files;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        files.push_back(dir.File("refused" + std::to_string(k) + ".arff"));
        WriteFile(files.back(), cases[k].arff);
    }
    const std::vector<std::vector<ReaderView>> views = ReadWithReaders(dir, files);
    for (std::size_t k = 0; k < cases.size(); ++k) {
        for (const ReaderView& view : views[k]) {
            const Case& c = cases[k];
            const std::string& read = view.reader == "scipy" ? c.scipy : view.reader == "liac" ? c.liac : c.weka;
            if (read == "!") {
                EXPECT_NE(view.error, "") << view.reader << " file " << k;
            } else {
                ASSERT_EQ(view.error, "") << view.reader << " file " << k;
                ASSERT_FALSE(view.rows.empty()) << view.reader << " file " << k;
                EXPECT_EQ(view.values.empty() ? view.attributes.front() : view.rows.back().back(), read)
                    << view.reader << " file " << k;
            }
        }
    }
}

TEST(TabexportTest, TheReadmeTypesNamesWithTheParameterFileEscapes) {
    const std::string parameters =
        TestSupport::DocumentBlockAfter("docs/examples.md", "three inputs and one output, the parameter file");
    const std::string arff = TestSupport::DocumentBlockAfter("docs/examples.md", "`50% {x}`, and writes them as");
    ASSERT_NE(parameters.find("InputNames"), std::string::npos) << parameters;
    ASSERT_NE(arff.find("@DATA"), std::string::npos) << arff;
    TempDir dir;
    WriteFile(dir.File("names.dat"),
              "[DataSet]\n[Rows = 1]\n[Inputs = 3]\n[ExpectedOutputs = 1]\n[GeneratedOutputs = 0]\n[Error = 0]\n"
              "[Data]\n1 2 3   4 \n[~Data]\n[~DataSet]\n");
    WriteFile(dir.File("names.par"), parameters);
    Outcome r = RunInProcess("tabexport", Programs::Tabexport(), {"names.par"}, dir.Path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(dir.File("names.arff")), arff + "1,2,3,4\n");
}

// Runs that name a result file the same file as an input or as another
// result are refused before anything is read or written.
std::string Export(const std::string& destination) {
    return "SourceFile \"data.dat\" DestinationFile \"" + destination +
           "\" RelationName \"r\" InputNames {\"a\", \"b\"}\n";
}

TEST(TabexportTest, NoResultReplacesAnInputOrAnotherResult) {
    TestSupport::ExpectRefusedBeforeAnything(
        Programs::Tabexport(),
        {
            {{{}, Export("data.dat")}, "Destination file data.dat is also the source file\n"},
            {{{}, Export("./run.par")}, "Destination file ./run.par is also the parameter file\n"},
            {{{}, Export("/dev/fd/$FD"), "data.dat"}, "Destination file /dev/fd/$FD is also the source file\n"},
            {{{}, Export("/dev/fd/$FD"), TestSupport::kClosed},
             "Unable to create file /dev/fd/$FD: Bad file descriptor\n"},
        });
}

}  // namespace

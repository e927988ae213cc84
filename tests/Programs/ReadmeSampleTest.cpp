// The samples and the reports that the README and the documents beside it
// show, run as written: each is taken from the document that shows it and
// run on the vote example's files (or, for inputs that cannot be read, on
// small fixtures), so that the documents and the programs cannot drift
// apart.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Programs/netlearn.h"
#include "Programs/netquery.h"
#include "Programs/simplenew.h"
#include "Tessel4/ParseFunctions/ParFileLoader.h"
#include "support/Documents.h"
#include "support/RunInProcess.h"
#include "support/RunProgram.h"

namespace {

using TestSupport::FileExists;
using TestSupport::ReadFile;
using TestSupport::TempDir;
using TestSupport::WriteFile;

// The documents that show them: the file formats, the worked examples.
const char* const kFormats = "docs/formats.md";
const char* const kExamples = "docs/examples.md";

// The documents introduce each sample, table or report with one of these
// sentences (wrapped anywhere) and show it after that paragraph: the
// recalled data file in the worked examples, the others in the formats.
const char* const kNetlearnSentence = "this parameter file of `netlearn` works as written";
const char* const kNetquerySentence = "and this one of `netquery` then recalls the held-out records";
const char* const kRecalledSentence = "what `netquery` wrote, is a data file without inputs";
const char* const kNumberErrorsSentence = "edited at a time, `netquery netquery.par` reports:";
const char* const kParameterErrorsSentence = "`netlearn` on the sample above, with one line in place";
const char* const kEscapesSentence = "takes that quote into the value, which then runs on:";
const char* const kAggregationKeysSentence = "With these lines added to the `netlearn` sample above,";
const char* const kAggregationLogSentence = "Its first merge is at row 21:";
const char* const kUnreadableInputSentence = "with one input at a time missing, a folder or unreadable";

// The document's lines after the paragraph that holds `sentence`; none when
// there is no such sentence.
std::vector<std::string> LinesAfter(const std::string& document, const std::string& sentence) {
    std::string pattern;
    std::istringstream words(sentence);
    for (std::string word; words >> word;) {
        if (!pattern.empty()) pattern += "\\s+";
        for (char c : word) {
            if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) pattern += '\\';
            pattern += c;
        }
    }
    std::smatch found;
    if (!std::regex_search(document, found, std::regex(pattern))) return {};
    std::istringstream rest(document.substr(static_cast<std::size_t>(found.position(0) + found.length(0))));
    std::string line;
    std::getline(rest, line);  // the rest of the sentence's own line
    while (std::getline(rest, line) && !line.empty()) {
    }
    std::vector<std::string> lines;
    while (std::getline(rest, line)) lines.push_back(line);
    return lines;
}

// The indented block after the paragraph that holds `sentence`, without its
// indentation and with the empty lines inside it; empty when there is none.
std::string SampleAfter(const std::string& document, const std::string& sentence) {
    std::string sample, gap;
    for (const std::string& line : LinesAfter(document, sentence)) {
        if (line.empty()) {
            gap += "\n";
        } else if (line.rfind("    ", 0) == 0) {
            sample += gap + line.substr(4) + "\n";
            gap.clear();
        } else {
            break;
        }
    }
    return sample;
}

// The code spans of a table cell, in order.
std::vector<std::string> Spans(const std::string& cell) {
    std::vector<std::string> spans;
    for (std::size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open)) {
        const std::size_t close = cell.find('`', open + 1);
        if (close == std::string::npos) break;
        spans.push_back(cell.substr(open + 1, close - open - 1));
        open = close + 1;
    }
    return spans;
}

// The body rows of the table after the paragraph that holds `sentence`, each
// as the text of its cells; a failure when there is none.
std::vector<std::vector<std::string>> TableTextAfter(const std::string& document, const std::string& sentence) {
    std::vector<std::vector<std::string>> rows;
    long seen = 0;
    for (const std::string& line : LinesAfter(document, sentence)) {
        if (line.rfind('|', 0) != 0) break;
        if (++seen <= 2) continue;  // the header and its rule
        std::vector<std::string> cells;
        std::istringstream split(line.substr(1));
        for (std::string cell; std::getline(split, cell, '|');) cells.push_back(cell);
        rows.push_back(cells);
    }
    if (rows.empty()) ADD_FAILURE() << "no table after \"" << sentence << "\"";
    return rows;
}

// The same rows, each as the code spans of its cells.
std::vector<std::vector<std::vector<std::string>>> TableAfter(const std::string& document,
                                                              const std::string& sentence) {
    std::vector<std::vector<std::vector<std::string>>> rows;
    for (const auto& text : TableTextAfter(document, sentence)) {
        std::vector<std::vector<std::string>> cells;
        for (const std::string& cell : text) cells.push_back(Spans(cell));
        rows.push_back(cells);
    }
    return rows;
}

// The sample's lines, trailing blanks dropped, up to a line "..." (a
// shortened sample) or its end.
std::vector<std::string> ShownLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line) && line != "...";) {
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(line);
    }
    return lines;
}

long Count(const std::string& text, const std::string& what) {
    long n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// `text` with the first `from` replaced by `to`; fails the test when there
// is none.
std::string Edited(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << "no \"" << from << "\" to edit";
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// A folder holding the vote example's files, the two parameter samples of
// the formats (learn.par, query.par) and their results, as `run.sh` leaves
// them.
class ReadmeSampleTest : public ::testing::Test {
protected:
    void SetUp() override {
        formats = TestSupport::Document(kFormats);
        learn = SampleAfter(formats, kNetlearnSentence);
        query = SampleAfter(formats, kNetquerySentence);
        ASSERT_NE(learn, "") << "no indented sample after \"" << kNetlearnSentence << "\" in " << kFormats;
        ASSERT_NE(query, "") << "no indented sample after \"" << kNetquerySentence << "\" in " << kFormats;
        const std::string example = std::string(TOOLBOX_SOURCE_DIR) + "/examples/vote/";
        for (const char* name : {"vote_initial.nvn", "vote_train.dat", "vote_test.dat", "netquery.par"})
            std::filesystem::copy_file(example + name, dir.File(name));
        std::filesystem::create_directory(dir.File("results"));
        WriteFile(dir.File("learn.par"), learn);
        WriteFile(dir.File("query.par"), query);
    }

    TestSupport::RunResult Learn(const std::string& par = "learn.par") {
        return TestSupport::RunInProcess("netlearn", Programs::Netlearn(), {par}, dir.Path());
    }
    TestSupport::RunResult Query(const std::string& par = "query.par") {
        return TestSupport::RunInProcess("netquery", Programs::Netquery(), {par}, dir.Path());
    }

    std::string formats, learn, query;
    TempDir dir;
};

TEST_F(ReadmeSampleTest, TheParameterFileSamplesTrainAndRecallTheVoteExample) {
    auto trained = Learn();
    ASSERT_EQ(trained.status, 0) << trained.err << "\nThe sample:\n" << learn;
    EXPECT_EQ(trained.err, "");
    // One log line per training record, written to the sample's log file
    // or, without one, to standard output.
    const std::string log = trained.out.empty() ? ReadFile(dir.File("results/vote_train.log")) : trained.out;
    EXPECT_EQ(Count(log, "\n"), 290) << learn;
    EXPECT_EQ(Count(log, "Pattern "), 290) << learn;

    auto recalled = Query();
    ASSERT_EQ(recalled.status, 0) << recalled.err << "\nThe sample:\n" << query;
    EXPECT_EQ(recalled.err, "");
    EXPECT_NE(ReadFile(dir.File("results/vote_recalled.dat")).find("[Rows = 145]"), std::string::npos) << query;
}

TEST_F(ReadmeSampleTest, TheRecalledDataFileBeginsAsShown) {
    const std::vector<std::string> shown = ShownLines(SampleAfter(TestSupport::Document(kExamples), kRecalledSentence));
    ASSERT_GT(shown.size(), 10u) << "no sample after \"" << kRecalledSentence << "\" in " << kExamples;
    ASSERT_EQ(Learn().status, 0);
    ASSERT_EQ(Query().status, 0);
    std::vector<std::string> written = ShownLines(ReadFile(dir.File("results/vote_recalled.dat")));
    ASSERT_GE(written.size(), shown.size());
    written.resize(shown.size());
    EXPECT_EQ(written, shown);
}

// The log of the aggregation sample holds the lines shown, and its first
// merge is the last of them.
TEST_F(ReadmeSampleTest, TheAggregationSampleLogsTheMergeShown) {
    const std::string keys = SampleAfter(formats, kAggregationKeysSentence);
    const std::vector<std::string> shown = ShownLines(SampleAfter(formats, kAggregationLogSentence));
    ASSERT_NE(keys, "") << "no sample after \"" << kAggregationKeysSentence << "\" in " << kFormats;
    ASSERT_FALSE(shown.empty()) << "no sample after \"" << kAggregationLogSentence << "\" in " << kFormats;
    WriteFile(dir.File("learn.par"), learn + keys);
    auto trained = Learn();
    ASSERT_EQ(trained.status, 0) << trained.err;
    const std::vector<std::string> log = ShownLines(ReadFile(dir.File("results/vote_train.log")));
    for (const std::string& line : shown)
        EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << "not in the log: " << line;
    const auto firstMerge = std::find_if(log.begin(), log.end(), [](const std::string& line) {
        return line.find("AggregateNode") != std::string::npos;
    });
    ASSERT_NE(firstMerge, log.end());
    EXPECT_EQ(*firstMerge, shown.back());
}

// Each row: the file, the text and what it is edited to; standard output;
// standard error. netquery (the example's netquery.par) and netlearn (the
// sample, trained on the same files) report alike, netlearn after an empty
// line; neither writes its output.
TEST_F(ReadmeSampleTest, AFileNumberThatIsNoneIsReportedAsShown) {
    const auto rows = TableAfter(formats, kNumberErrorsSentence);
    if (rows.empty()) return;
    ASSERT_EQ(Learn().status, 0);
    const std::string learnEdited = Edited(Edited(learn, "\"vote_initial.nvn\"", "\"results/vote_trained.nvn\""),
                                           "\"vote_train.dat\"", "\"vote_test.dat\"");
    WriteFile(dir.File("learn-edited.par"), learnEdited);
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 3u);
        ASSERT_EQ(row[0].size(), 3u) << "file, text and edited text expected";
        ASSERT_EQ(row[2].size(), 1u);
        const std::string stdoutShown = row[1].empty() ? "" : row[1][0] + "\n";
        const std::string stderrShown = row[2][0] + "\n";
        const std::string& file = row[0][0];
        SCOPED_TRACE(file + ": " + row[0][1] + " to " + row[0][2]);
        const std::string original = ReadFile(dir.File(file));
        WriteFile(dir.File(file), Edited(original, row[0][1], row[0][2]));
        std::filesystem::remove(dir.File("results/vote_recalled.dat"));

        // As processes: the reader writes "p=" to the real standard output.
        auto recalled = TestSupport::RunProgram("netquery", {"netquery.par"}, dir.Path());
        EXPECT_EQ(recalled.status, 1);
        EXPECT_EQ(recalled.out, stdoutShown);
        EXPECT_EQ(recalled.err, stderrShown);
        EXPECT_FALSE(FileExists(dir.File("results/vote_recalled.dat")));
        auto trained = TestSupport::RunProgram("netlearn", {"learn-edited.par"}, dir.Path());
        EXPECT_EQ(trained.status, 1);
        EXPECT_EQ(trained.out, stdoutShown);
        EXPECT_EQ(trained.err, "\n" + stderrShown);
        WriteFile(dir.File(file), original);
    }
}

// Each row: a line put in place of the netlearn sample's line for its key
// (or added at the end), and netlearn's report after its empty line.
TEST_F(ReadmeSampleTest, AParameterFileErrorIsReportedAsShown) {
    const auto rows = TableAfter(formats, kParameterErrorsSentence);
    if (rows.empty()) return;
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 2u);
        ASSERT_EQ(row[0].size(), 1u);
        ASSERT_EQ(row[1].size(), 1u);
        const std::string& changed = row[0][0];
        SCOPED_TRACE(changed);
        const std::string key = changed.substr(0, changed.find(' '));
        std::string par;
        std::istringstream lines(learn);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind(key + " ", 0) != 0) par += line + "\n";
        WriteFile(dir.File("changed.par"), par + changed + "\n");
        auto run = Learn("changed.par");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "\n" + row[1][0] + "\n");
        EXPECT_FALSE(FileExists(dir.File("results/vote_trained.nvn")));
    }
}

// Each row: a parameter line and the value it is read as. A file name is
// run through simplenew, which names its network so; an array is read as
// every program reads one.
TEST_F(ReadmeSampleTest, EscapesReadAsShown) {
    const auto rows = TableAfter(formats, kEscapesSentence);
    if (rows.empty()) return;
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 2u);
        ASSERT_EQ(row[0].size(), 1u);
        ASSERT_FALSE(row[1].empty());
        const std::string& typed = row[0][0];
        const std::string& readAs = row[1].back();
        SCOPED_TRACE(typed);
        const std::string key = typed.substr(0, typed.find(' '));
        if (typed.find('{') != std::string::npos) {
            WriteFile(dir.File("array.par"), typed + "\n");
            EXPECT_EQ(TParFileLoader(dir.File("array.par")).RequireTexts(key), std::vector<std::string>{readAs});
        } else {
            ASSERT_EQ(key, "FileName");
            WriteFile(dir.File("new.par"), "Inputs 1\nHidden 1\nOutputs 1\n" + typed + "\n");
            auto made = TestSupport::RunInProcess("simplenew", Programs::Simplenew(), {"new.par"}, dir.Path());
            EXPECT_EQ(made.status, 0) << made.err;
            EXPECT_TRUE(FileExists(dir.File(readAs)));
        }
    }
}

// What a cell of standard error shows, line by line: its code spans, and an
// empty line where it says "an empty line", in the order written.
std::string ShownReport(const std::string& cell) {
    const std::string emptyLine = "an empty line";
    std::string report;
    for (std::size_t at = 0;;) {
        const std::size_t span = cell.find('`', at), empty = cell.find(emptyLine, at);
        if (span == std::string::npos && empty == std::string::npos) return report;
        if (span < empty) {
            const std::size_t close = cell.find('`', span + 1);
            if (close == std::string::npos) return report;
            report += cell.substr(span + 1, close - span - 1) + "\n";
            at = close + 1;
        } else {
            report += "\n";
            at = empty + emptyLine.size();
        }
    }
}

// The inputs the table's runs name, and parameter files that name them; each
// run succeeds on them.
void PutReadableInputs(const TempDir& dir) {
    const std::map<std::string, std::string> copies = {
        {"net.efn", "efunn_2in_1out.efn"},      {"labels.lab", "labels_2in_1out.lab"},
        {"net.svn", "svorn_3nodes.svn"},        {"net.nvn", "nvorn_small.nvn"},
        {"train.dat", "nvorn_small_train.dat"}, {"recall.dat", "nvorn_small_recall.dat"},
        {"rules.rul", "rulemine_2in_1out.rul"}, {"data.dat", "data_two_inputs_one_output.dat"},
    };
    for (const auto& [name, fixture] : copies)
        std::filesystem::copy_file(TestSupport::DataFile(fixture), dir.File(name));
    WriteFile(dir.File("fuzzynew.par"), "Inputs 2 InputMF {3,3} Rules 1 OutputMF {2} Outputs 1 FileName \"out.efn\"\n");
    WriteFile(dir.File("shapeset.par"),
              "LabelFile \"labels.lab\" MFType \"Triangular\" InputMFSetFile \"in.mf\" OutputMFSetFile \"out.mf\"\n");
    WriteFile(dir.File("simplenew.par"), "Inputs 2 Hidden 2 Outputs 1 FileName \"out.svn\"\n");
    WriteFile(dir.File("netlearn.par"),
              "WeightFile \"net.nvn\" DestinationFile \"out.nvn\" TrainingFile \"train.dat\" LogFile \"out.log\"\n"
              "Epochs 1 RecallMethod \"OneOfN\" SensitivityThreshold 0.5 ErrorThreshold 0.3\n"
              "LearningRateOne 0.5 LearningRateTwo 0.5 RuleClustering \"Linear\"\n");
    WriteFile(dir.File("netquery.par"), "WeightFile \"net.nvn\" RecallFile \"recall.dat\" OutputFile \"out.dat\"\n");
    WriteFile(dir.File("tabexport.par"),
              "SourceFile \"data.dat\" DestinationFile \"out.arff\" RelationName \"r\" InputNames {a,b}\n");
}

std::set<std::string> Names(const TempDir& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        names.insert(entry.path().filename().string());
    return names;
}

// Root reads every file: a file without read permission is tried as
// "nobody", with copies of the programs where that user may run them (the
// build folder may lie in a folder only its owner may enter).
const char* const kAsNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";

const std::string& NobodysPrograms() {
    static const TempDir bin;
    static const bool copied = [] {
        for (const auto& entry : std::filesystem::directory_iterator(TOOLBOX_BIN_DIR))
            std::filesystem::copy_file(entry.path(), bin.File(entry.path().filename().string()));
        std::filesystem::permissions(bin.Path(), std::filesystem::perms(0755));
        return true;
    }();
    (void)copied;
    return bin.Path();
}

std::string AsNobody(const std::string& script) { return "PATH=" + NobodysPrograms() + ":$PATH " + kAsNobody + script; }

bool NobodyRunsPrograms() {
    static const bool runs = [] {
        TempDir dir;
        const auto usage = TestSupport::RunScript(AsNobody("protolist"), dir.Path());
        return usage.status == 1 && usage.err.rfind("Usage: protolist", 0) == 0;
    }();
    return runs;
}

// Each row: a run, the input that cannot be read, and what the run writes to
// standard error. A missing input, a folder in its place and a file that may
// not be read give that report alone, exit status 1 and no file made.
TEST(ReadmeInputTest, AnInputThatCannotBeReadIsReportedAsShown) {
    const auto rows = TableTextAfter(TestSupport::Document(kFormats), kUnreadableInputSentence);
    const bool root = geteuid() == 0;
    if (root && !NobodyRunsPrograms()) std::cout << "[ SKIPPED  ] files without read permission: root reads them\n";
    std::set<std::string> programs;
    for (const auto& row : rows) {
        ASSERT_GE(row.size(), 3u);
        const std::vector<std::string> run = Spans(row[0]), input = Spans(row[1]);
        ASSERT_EQ(run.size(), 1u);
        ASSERT_FALSE(input.empty());
        const std::string report = ShownReport(row[2]);
        programs.insert(run[0].substr(0, run[0].find(' ')));
        SCOPED_TRACE(run[0] + " without " + input[0]);
        {
            TempDir dir;
            PutReadableInputs(dir);
            const auto readable = TestSupport::RunScript(run[0], dir.Path());
            ASSERT_EQ(readable.status, 0) << readable.err;
        }
        for (const std::string how : {"missing", "a folder", "without read permission"}) {
            SCOPED_TRACE(how);
            TempDir dir;
            PutReadableInputs(dir);
            const std::string file = dir.File(input[0]);
            std::string script = run[0];
            if (how == "missing") {
                std::filesystem::remove(file);
            } else if (how == "a folder") {
                std::filesystem::remove(file);
                std::filesystem::create_directory(file);
            } else {
                if (root && !NobodyRunsPrograms()) continue;
                std::filesystem::permissions(file, std::filesystem::perms::none);
                if (root) {
                    std::filesystem::permissions(dir.Path(), std::filesystem::perms::all);
                    script = AsNobody(script);
                }
            }
            const std::set<std::string> before = Names(dir);
            const auto failed = TestSupport::RunScript(script, dir.Path());
            EXPECT_EQ(failed.status, 1);
            EXPECT_EQ(failed.out, "");
            EXPECT_EQ(failed.err, report);
            EXPECT_EQ(Names(dir), before);
        }
    }
    EXPECT_EQ(programs,
              (std::set<std::string>{"fuzzynew", "labeldump", "rulemine", "shapeset", "ruleinsert", "simplenew",
                                     "protolist", "netemit", "netlearn", "netquery", "protopairs", "tabexport"}))
        << "the table should show every program";
}

// The README's path for one's own data introduces what its lines print with
// this sentence.
const char* const kOwnDataResultSentence = "which prints, as `examples/vote/run.sh` does for the same records:";

// The indented blocks of `text`, each after an empty line, without their
// indentation and with the empty lines inside them, as SampleAfter gives
// one.
std::vector<std::string> IndentedBlocks(const std::string& text) {
    std::vector<std::string> blocks;
    std::string block, gap, previous = "";
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line); previous = line) {
        if (line.rfind("    ", 0) == 0 && (!block.empty() || previous.empty())) {
            block += gap + line.substr(4) + "\n";
            gap.clear();
        } else if (line.empty() && !block.empty()) {
            gap += "\n";
        } else if (!block.empty()) {
            blocks.push_back(block);
            block.clear();
            gap.clear();
        }
    }
    if (!block.empty()) blocks.push_back(block);
    return blocks;
}

// The README's lines for one's own data, run as written from the top folder
// (the built programs in build/bin, the vote example beside them), print the
// count the README shows, and the training log ends with the number of nodes
// it names.
TEST(ReadmeOwnDataTest, TheLinesRunAsWrittenAndPrintWhatIsShown) {
    const std::string readme = TestSupport::Document("README.md");
    const std::size_t from = readme.find("\n## Your own data\n");
    ASSERT_NE(from, std::string::npos) << "no section \"Your own data\" in README.md";
    const std::string section = readme.substr(from, readme.find("\n## ", from + 1) - from);
    const std::string shown = SampleAfter(section, kOwnDataResultSentence);
    ASSERT_NE(shown, "") << "no sample after \"" << kOwnDataResultSentence << "\" in README.md";
    std::smatch nodes;
    ASSERT_TRUE(std::regex_search(section, nodes, std::regex(R"(\((\d+) here\))"))) << "no node count in README.md";

    std::string script = "set -e\n";
    for (const std::string& block : IndentedBlocks(section))
        if (block != shown) script += block;
    TempDir dir;
    std::filesystem::create_directory(dir.File("build"));
    std::filesystem::create_directory_symlink(TOOLBOX_BIN_DIR, dir.File("build/bin"));
    std::filesystem::create_directories(dir.File("examples/vote"));
    for (const char* name : {"vote.arff", "vote_initial.nvn"})
        std::filesystem::copy_file(std::string(TOOLBOX_SOURCE_DIR) + "/examples/vote/" + name,
                                   dir.File(std::string("examples/vote/") + name));
    const TestSupport::RunResult run = TestSupport::RunScript(script, dir.Path());
    ASSERT_EQ(run.status, 0) << script << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, shown) << script;
    const std::vector<std::string> log = ShownLines(ReadFile(dir.File("mine/train.log")));
    ASSERT_FALSE(log.empty());
    const std::string last = " Nodes " + nodes[1].str();
    EXPECT_EQ(log.back().substr(log.back().size() - std::min(log.back().size(), last.size())), last) << log.back();
}

}  // namespace

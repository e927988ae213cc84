#include "FileHandler/ArffFiler.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/Raised.h"

namespace {

using TestSupport::Raised;
using TestSupport::Text;

// A data set of the given rows, each inputs then outputs.
std::unique_ptr<Data> MakeData(long inputs, long outputs, const std::vector<std::vector<double>>& rows) {
    auto data = std::make_unique<Data>(static_cast<long>(rows.size()), inputs, outputs, false);
    for (const auto& row : rows) data->AppendRow(row.data(), row.data() + inputs, nullptr);
    return data;
}

TArffSettings IrisSettings() {
    TArffSettings s;
    s.relationName = "Iris";
    s.inputNames = {"sepallength", "sepalwidth", "petallength", "petalwidth"};
    s.masks = true;
    s.outputMasks = {"1:0:0", "0:1:0", "0:0:1"};
    s.outputTags = {"Iris-setosa", "Iris-versicolor", "Iris-virginica"};
    return s;
}

// Relation "r" of the given input names, with masks and tags when `masks`.
TArffSettings Settings(std::vector<std::string> names, bool masks = false, std::vector<std::string> maskTexts = {},
                       std::vector<std::string> tags = {}) {
    TArffSettings s;
    s.relationName = "r";
    s.inputNames = std::move(names);
    s.masks = masks;
    s.outputMasks = std::move(maskTexts);
    s.outputTags = std::move(tags);
    return s;
}

std::string Written(Data& data, TArffSettings settings) {
    TArffFiler filer(data, std::move(settings));
    std::ostringstream out;
    filer.Write(out);
    return out.str();
}

TEST(ArffFilerTest, WritesTheHelpExampleWithNominalClasses) {
    auto data = MakeData(
        4, 3,
        {{5.1, 3.5, 1.4, 0.2, 1, 0, 0}, {7.0, 3.2, 4.7, 1.4, 0, 1, 0}, {1.0 / 3, -0.25, 1234567, 0.00001, 0, 0, 1}});
    EXPECT_EQ(Written(*data, IrisSettings()),
              "@RELATION Iris\n"
              "\n"
              "@ATTRIBUTE sepallength REAL\n"
              "@ATTRIBUTE sepalwidth REAL\n"
              "@ATTRIBUTE petallength REAL\n"
              "@ATTRIBUTE petalwidth REAL\n"
              "@ATTRIBUTE class {Iris-setosa,Iris-versicolor,Iris-virginica}\n"
              "@DATA\n"
              "5.1,3.5,1.4,0.2,Iris-setosa\n"
              "7,3.2,4.7,1.4,Iris-versicolor\n"
              "0.3333333333333333,-0.25,1234567,1e-05,Iris-virginica\n");
}

TEST(ArffFilerTest, ValuesKeepTheDigitsThatReadBackAsTheSameValue) {
    // At six digits both rows would be 1.23457e+08,0.123456; values that six
    // digits hold are written as %.6g writes them.
    auto data = MakeData(2, 1,
                         {{123456789, 0.1234561, 0.1 + 0.2},
                          {123456701, 0.1234564, 1.0 / 3},
                          {1.23457e+08, 0.123456, 2.5e-300},
                          {-0.0, 1e-05, 100}});
    EXPECT_EQ(Written(*data, Settings({"a", "b"})),
              "@RELATION r\n\n@ATTRIBUTE a REAL\n@ATTRIBUTE b REAL\n@ATTRIBUTE class REAL\n@DATA\n"
              "123456789,0.1234561,0.30000000000000004\n"
              "123456701,0.1234564,0.3333333333333333\n"
              "1.23457e+08,0.123456,2.5e-300\n"
              "-0,1e-05,100\n");
}

TEST(ArffFilerTest, SingleOutputIsARealClassAndNamesKeepTheBlanksAtTheirEdgesBare) {
    // '@ATTRIBUTE  b REAL': the element keeps its blank, and every reader
    // drops it.
    auto data = MakeData(2, 1, {{1, 2, 0.5}, {3, 4, -7}});
    EXPECT_EQ(Written(*data, Settings({"a", " b"})),
              "@RELATION r\n\n@ATTRIBUTE a REAL\n@ATTRIBUTE  b REAL\n@ATTRIBUTE class REAL\n@DATA\n"
              "1,2,0.5\n3,4,-7\n");
}

TEST(ArffFilerTest, TheLastEqualMaskNamesTheClassAndOnlyExactlyEqualOutputsMatch) {
    // Empty pieces drop out: '1::0' is the mask 1, 0.
    const TArffSettings s = Settings({"x"}, true, {"1:0", ":1::0:"}, {"first", "second"});
    auto same = MakeData(1, 2, {{0.5, 1, 0}});
    EXPECT_EQ(Written(*same, s),
              "@RELATION r\n\n@ATTRIBUTE x REAL\n@ATTRIBUTE class {first,second}\n@DATA\n"
              "0.5,second\n");

    auto near = MakeData(1, 2, {{0.5, 1, 0}, {0.5, 0.9999999, 0}});
    TArffFiler filer(*near, s);
    std::ostringstream out;
    EXPECT_EQ(Text(Raised([&] { filer.Write(out); }).Message()), "Unable to find output mask for class");
    EXPECT_EQ(out.str(), "");  // every row is classified before a line is written
}

TEST(ArffFilerTest, NamesAReaderCannotTakeBareAreQuoted) {
    using Field = TArffFiler::Field;
    const Field all[] = {Field::Relation, Field::Attribute, Field::Tag};
    // Quoted, or bare, wherever they stand.
    const std::vector<std::pair<std::string, std::string>> everywhere = {
        {"sepallength", "sepallength"},
        {"Iris-setosa", "Iris-setosa"},
        {"a?", "a?"},
        {"a b", "'a b'"},
        {"a,b", "'a,b'"},
        {"it's", "'it\\'s'"},
        {"a\\b", "'a\\\\b'"},
        {"\"q\"", "'\"q\"'"},
        {"50%", "'50%'"},
        {"{x", "'{x'"},
        {"x}", "'x}'"},
        {"", "''"},
        {"   ", "'   '"},
        // Python's readers split a bare name at blanks beyond ASCII too.
        {"\u00e9t\u00e9", "\u00e9t\u00e9"},
        {"a\u00a0b", "'a\u00a0b'"},  // no-break space
        {"\u3000a", "'\u3000a'"},    // ideographic space
        {"a\u2028", "'a\u2028'"},    // line separator
    };
    for (const auto& [name, written] : everywhere)
        for (Field field : all) EXPECT_EQ(TArffFiler::Name(name, field), written) << name;

    // The blanks at a name's edges stay bare, outside any quotes, and a tag
    // drops them; a bare '?' value is missing, so the tag '?' is quoted.
    struct Case {
        std::string name;
        Field field;
        std::string written;
    };
    const std::vector<Case> cases = {
        {"  b", Field::Attribute, "  b"},
        {"b\t ", Field::Attribute, "b\t "},
        {"  b", Field::Relation, "  b"},
        {"  b", Field::Tag, "b"},
        {"b\t ", Field::Tag, "b"},
        {" a\tb", Field::Attribute, " 'a\tb'"},
        {" a\tb", Field::Relation, " 'a\tb'"},
        {" a\tb", Field::Tag, "'a\tb'"},
        {"\tit's ", Field::Attribute, "\t'it\\'s' "},
        {"\tit's ", Field::Tag, "'it\\'s'"},
        {"?", Field::Tag, "'?'"},
        {" ?\t", Field::Tag, "'?'"},
        {"?", Field::Attribute, "?"},
        {"?", Field::Relation, "?"},
        {" ? ", Field::Attribute, " ? "},
    };
    for (const Case& c : cases) EXPECT_EQ(TArffFiler::Name(c.name, c.field), c.written) << c.name;

    auto data = MakeData(1, 2, {{1, 0, 1}});
    TArffSettings s = Settings({"a,b"}, true, {"1:0", "0:1"}, {"x y", "z"});
    s.relationName = "my data";
    EXPECT_EQ(Written(*data, s),
              "@RELATION 'my data'\n\n@ATTRIBUTE 'a,b' REAL\n@ATTRIBUTE class {'x y','z'}\n@DATA\n1,'z'\n");
}

TEST(ArffFilerTest, TagsLoseTheBlanksAtTheirEdgesInTheClassLineAndTheRowsAlike) {
    // scipy reads {x ,y} as 'x ' and 'y' but a row's x as 'x'. One tag that
    // needs quotes quotes them all, for scipy reads every row with the
    // quoting of the first.
    auto data = MakeData(
        1, 5, {{1, 1, 0, 0, 0, 0}, {2, 0, 1, 0, 0, 0}, {3, 0, 0, 1, 0, 0}, {4, 0, 0, 0, 1, 0}, {5, 0, 0, 0, 0, 1}});
    EXPECT_EQ(Written(*data, Settings({"a"}, true, {"1:0:0:0:0", "0:1:0:0:0", "0:0:1:0:0", "0:0:0:1:0", "0:0:0:0:1"},
                                      {"yes", " no\t", "x ", " a b", "?"})),
              "@RELATION r\n\n@ATTRIBUTE a REAL\n@ATTRIBUTE class {'yes','no','x','a b','?'}\n@DATA\n"
              "1,'yes'\n2,'no'\n3,'x'\n4,'a b'\n5,'?'\n");
}

TEST(ArffFilerTest, NamesAndTagsThatAreNotTextAreRefused) {
    // No reader takes a line break inside a name, and ARFF has no form of a
    // control character or of bytes that are not UTF-8 that all read back.
    // The message shows each such byte as \xHH.
    enum Where { Relation, Input, Tag };
    struct Case {
        Where where;
        std::string text, message;
    };
    const std::vector<Case> cases = {
        {Input, "a\rb", "Input name a\\x0db holds a control character"},
        {Input, "a\n", "Input name a\\x0a holds a control character"},
        {Input, "\x01", "Input name \\x01 holds a control character"},
        {Input, "a\x7f", "Input name a\\x7f holds a control character"},
        {Input, "a\u0085b", "Input name a\\xc2\\x85b holds a control character"},  // U+0085
        {Relation, "r\x1b[31m", "Relation name r\\x1b[31m holds a control character"},
        {Tag, " x\ry", "Output tag  x\\x0dy holds a control character"},
        {Tag, "\f", "Output tag \\x0c holds a control character"},
        {Input, "\xe4pfel", "Input name \\xe4pfel is not UTF-8 text"},      // Latin-1
        {Relation, "caf\xe9", "Relation name caf\\xe9 is not UTF-8 text"},  // Latin-1
        {Tag, "\xe9t\xe9", "Output tag \\xe9t\\xe9 is not UTF-8 text"},
        {Input, "a\x80", "Input name a\\x80 is not UTF-8 text"},                           // stray continuation
        {Input, "\xc0\xaf", "Input name \\xc0\\xaf is not UTF-8 text"},                    // overlong '/'
        {Input, "\xed\xa0\x80", "Input name \\xed\\xa0\\x80 is not UTF-8 text"},           // a surrogate
        {Input, "\xf4\x90\x80\x80", "Input name \\xf4\\x90\\x80\\x80 is not UTF-8 text"},  // past U+10FFFF
        {Input, "ab\xe2\x82", "Input name ab\\xe2\\x82 is not UTF-8 text"},                // cut short
    };
    for (const Case& c : cases) {
        TArffSettings s = Settings({"a", "b"}, true, {"1:0", "0:1"}, {"x", "y"});
        if (c.where == Relation) s.relationName = c.text;
        if (c.where == Input) s.inputNames[1] = c.text;
        if (c.where == Tag) s.outputTags[0] = c.text;
        Data data(1, 2, 2, false);
        TException e = Raised([&] { TArffFiler filer(data, s); });
        EXPECT_EQ(Text(e.Message()), c.message);
        EXPECT_EQ(e.Category(), nullptr) << c.message;
    }

    // A tab, and UTF-8 text of every length, are fine.
    auto data = MakeData(2, 2, {{1, 2, 1, 0}});
    TArffSettings s = Settings({"\u00e9t\u00e9", "a\tb"}, true, {"1:0", "0:1"}, {"\u20ac", "\U0001f34e"});
    s.relationName = "caf\u00e9";
    EXPECT_EQ(Written(*data, s),
              "@RELATION caf\u00e9\n\n@ATTRIBUTE \u00e9t\u00e9 REAL\n@ATTRIBUTE 'a\tb' REAL\n"
              "@ATTRIBUTE class {\u20ac,\U0001f34e}\n@DATA\n1,2,\u20ac\n");
}

TEST(ArffFilerTest, ManyOutputsWithShortMasksAreRefusedWithoutRoomForEveryMask) {
    // Room for 200,000 masks of 200,000 values would be 320 GB; these
    // masks hold one value each.
    const long outputs = 200000;
    Data data(1, 1, outputs, false);
    const std::vector<std::string> masks(static_cast<std::size_t>(outputs), "1");
    const std::vector<std::string> tags(static_cast<std::size_t>(outputs), "t");
    EXPECT_EQ(Text(Raised([&] { TArffFiler filer(data, Settings({"a"}, true, masks, tags)); }).Message()),
              "Number of values in output mask 1 does not match number of outputs");
}

TEST(ArffFilerTest, SettingsThatDoNotFitTheDataAreRefused) {
    struct Case {
        long inputs, outputs;
        std::vector<std::string> names;
        bool masks;
        std::vector<std::string> maskTexts, tags;
        std::string message;
    };
    const std::vector<std::string> ab = {"a", "b"};
    const std::vector<Case> cases = {
        {2, 0, ab, false, {}, {}, "Source data file has no outputs"},
        {2, 0, ab, true, {"1"}, {"t"}, "Source data file has no outputs"},
        {2, 2, ab, true, {"1:0", "0:1"}, {"t"}, "Number of Masks does not match number of Tags"},
        {2, 3, ab, true, {"1:0:0", "0:1:0"}, {"t", "u"}, "Number of output masks does not match number of outputs"},
        {2,
         2,
         ab,
         true,
         {"1:0", "1"},
         {"t", "u"},
         "Number of values in output mask 1 does not match number of outputs"},
        {2,
         2,
         ab,
         true,
         {"1:0", "0:1:0"},
         {"t", "u"},
         "Number of values in output mask 0:1:0 does not match number of outputs"},
        {2, 2, ab, true, {"1:x", "0:1"}, {"t", "u"}, "Output mask 1:x holds a value that is not a number"},
        {2, 2, ab, true, {"1:0", "0:1e"}, {"t", "u"}, "Output mask 0:1e holds a value that is not a number"},
        {2, 2, ab, false, {}, {}, "Cannot save more than one output"},
        {2, 1, {"a"}, false, {}, {}, "Number of input names does not match number of inputs"},
        {2, 1, {"a", "b", "c"}, false, {}, {}, "Number of input names does not match number of inputs"},
        // Readers drop the blanks at the edges of a name.
        {2, 1, {"a", " a"}, false, {}, {}, "Duplicate attribute name  a"},
        {2, 1, {"a b", "a b\t"}, false, {}, {}, "Duplicate attribute name a b\t"},
        {2, 1, {" class", "b"}, false, {}, {}, "Duplicate attribute name class"},
        {2, 1, {"class", "b"}, false, {}, {}, "Duplicate attribute name class"},
        {2, 2, ab, true, {"1:0", "0:1"}, {"t", "t "}, "Duplicate output tag t "},
        {2, 2, ab, true, {"1:0", "0:1"}, {"?", " ?"}, "Duplicate output tag  ?"},
        {2, 2, ab, true, {"1:0", "0:1"}, {"a b", "\ta b "}, "Duplicate output tag \ta b "},
        // scipy also drops blanks beyond ASCII at the edges of a quoted name.
        {2, 1, {"a", "a\u00a0"}, false, {}, {}, "Duplicate attribute name a\u00a0"},
        {2, 2, ab, true, {"1:0", "0:1"}, {"t", "\u3000t"}, "Duplicate output tag \u3000t"},
        {2, 3, ab, true, {"1:0:0", "0:1:0", "0:0:1"}, {"x", "", "z"}, "Output tag 2 is empty or holds only blanks"},
        {2, 2, ab, true, {"1:0", "0:1"}, {"x", " \u00a0"}, "Output tag 2 is empty or holds only blanks"},
        {2, 2, ab, true, {"1:0", "0:1"}, {" \t", "x"}, "Output tag 1 is empty or holds only blanks"},
    };
    for (const Case& c : cases) {
        Data data(1, c.inputs, c.outputs, false);
        const TArffSettings s = Settings(c.names, c.masks, c.maskTexts, c.tags);
        TException e = Raised([&] { TArffFiler filer(data, s); });
        EXPECT_EQ(Text(e.Message()), c.message);
        EXPECT_EQ(e.Category(), nullptr) << c.message;
    }

    // Blanks around mask values, a quoted name that differs from a bare
    // one, 'Class', and tags that differ inside are all fine.
    Data data(1, 2, 4, false);
    EXPECT_NO_THROW(
        TArffFiler(data, Settings({"Class", "'a'"}, true, {" 1 : 0 : 0 : 0", "0:1:0:0", "0:0:1:0", "0:0:0:1"},
                                  {"a b", "a  b", "?", " ?x"})));
}

}  // namespace

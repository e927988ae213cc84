// ARFF files, the attribute-relation text format of machine-learning
// workbenches such as WEKA, written from a data set:
//
//   @RELATION Iris
//
//   @ATTRIBUTE sepallength REAL
//   ...
//   @ATTRIBUTE class {Iris-setosa,Iris-versicolor,Iris-virginica}
//   @DATA
//   5.1,3.5,1.4,0.2,Iris-setosa
//
// Every input is a real attribute. The outputs become the one class
// attribute: the single output as a real, or, through output masks, a
// nominal class whose value is the tag of the mask that equals the row's
// outputs. Numbers are written with six significant digits, or as many more as
// the value needs to read back the same.
//
// Names are written as given, blanks at their edges included, and tags
// without the blanks at their edges, in the class line and in the rows alike
// (readers drop such blanks from a bare name). A name or tag an ARFF reader
// could not read bare (holding a comma, quote, backslash, '%', '{' or '}', a
// blank inside it, a blank beyond ASCII such as a no-break space anywhere, or
// nothing but blanks; a tag '?') is written in single quotes with its quotes
// and backslashes escaped; the blanks at its edges stay outside the quotes.
// When one tag is quoted, every tag is, in the class line and in the rows.
#ifndef FILEHANDLER_ARFFFILER_H
#define FILEHANDLER_ARFFFILER_H

#include <iosfwd>
#include <string>
#include <vector>

#include "DataObject/Data.h"

// What the conversion needs besides the data set.
struct TArffSettings {
    std::string relationName;
    std::vector<std::string> inputNames;   // one per input
    bool masks = false;                    // false: the class is the single output, a real
    std::vector<std::string> outputMasks;  // colon-separated output values, one per class
    std::vector<std::string> outputTags;   // the class names, tag k for mask k
};

class TArffFiler {
public:
    // Checks the settings against the data set and reads the masks. Every
    // error is a TException with its message alone:
    //   "Source data file has no outputs"
    //   "Number of Masks does not match number of Tags"
    //   "Number of output masks does not match number of outputs"
    //   "Number of values in output mask <mask> does not match number of outputs"
    //   "Output mask <mask> holds a value that is not a number"
    //   "Cannot save more than one output"
    //   "Number of input names does not match number of inputs"
    //   "Relation name <name> holds a control character" (any but tab; so
    //   too "Input name <name> ..." and "Output tag <tag> ...")
    //   "Relation name <name> is not UTF-8 text" (and the same for an input
    //   name or a tag); such a name shows its bad bytes as \xHH
    //   "Duplicate attribute name <name>" (an input named class included;
    //   names that differ only in the blanks at their edges are the same,
    //   and so are names that differ only in the quotes at their ends,
    //   "class" and class among them)
    //   "Output tag <k> is empty or holds only blanks" (k counts from 1)
    //   "Duplicate output tag <tag>" (tags alike once the blanks at their
    //   edges are dropped)
    // Blanks here are ASCII's and the wider ones, such as a no-break space,
    // that scipy drops too.
    TArffFiler(Data& data, TArffSettings settings);

    // Finds every row's class, so that a row that matches no mask ("Unable
    // to find output mask for class") is found before anything is written.
    // Write calls it when it has not run.
    void Classify();

    // The whole file. Leaves the data set's cursor after its newest row.
    void Write(std::ostream& out);

    // Where a text stands in the file; readers read each place differently.
    enum class Field { Relation, Attribute, Tag };
    // The text as the file holds it there: bare, or quoted when a reader
    // needs it; a tag without the blanks at its edges.
    static std::string Name(const std::string& text, Field field);

private:
    // The name or tag as a reader reads it back, for finding duplicates.
    static std::string ReadBack(const std::string& text);
    // An attribute name as liac-arff reads it back.
    static std::string LiacReadBack(const std::string& name);
    std::vector<double> ReadMask(const std::string& mask) const;

    Data& data_;
    TArffSettings settings_;
    long nIn_ = 0;
    long nOut_ = 0;
    std::vector<double> maskValues_;  // mask k's values at k * nOut_
    std::vector<long> classes_;       // each row's mask, oldest row first
    bool classified_ = false;
};

#endif

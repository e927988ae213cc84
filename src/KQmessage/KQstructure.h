// A message structure in the manner of KQML: a keyword and an ordered table of
// tag/value pairs whose values are structures in their turn. It carries the
// settings of training and recall and the details of an error.
//
// Text form: an atom is its keyword alone; otherwise
//   (keyword :tag1 value1 :tag2 value2)
#ifndef KQMESSAGE_KQSTRUCTURE_H
#define KQMESSAGE_KQSTRUCTURE_H

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "KQmessage/Exception.h"

class TKQstructure {
public:
    TKQstructure();  // keyword "unknown"
    explicit TKQstructure(const char* keyword);
    explicit TKQstructure(std::string keyword);
    TKQstructure(const TKQstructure& other);  // deep copy; capacity = number of tags
    TKQstructure& operator=(const TKQstructure& other);
    ~TKQstructure();

    const std::string& GetKeyword() const { return keyword; }
    // Tag of entry i in insertion order; an index outside the table raises
    // "Bad Parameter".
    const std::string& GetTag(long i) const;
    const TKQstructure& GetValue(long i) const;
    long GetNumTags() const { return static_cast<long>(tagTable.size()); }
    long GetCapacity() const { return tagCapacity; }

    // Replace-or-append: an existing tag (case-insensitive) keeps its place and
    // first spelling and gets the new value; otherwise a new entry is appended.
    void AssignRef(const char* tag, std::unique_ptr<TKQstructure> value);
    void AssignRef(const char* tag, TKQstructure* value);  // takes ownership
    void AssignRef(const char* tag, const char* text);
    void AssignRef(const char* tag, const std::string& text);
    void AssignRef(const char* tag, long n);  // "%ld"
    void AssignRef(const char* tag, int n) { AssignRef(tag, static_cast<long>(n)); }
    void AssignRef(const char* tag, double x);  // "%f": six decimals
    void AssignRef(const char* tag, bool b);    // "true" / "false"

    TKQstructure* DerefNull(const char* tag) const;
    TKQstructure& DerefAssert(const char* tag) const;
    TKQstructure& DerefThrow(const char* tag) const;
    bool DerefBoolThrow(const char* tag) const;
    double DerefDoubleThrow(const char* tag) const;
    long DerefLongThrow(const char* tag) const;
    void CheckMessage(const char* tag, const char* expected) const;
    void remove(const char* tag);

    static std::unique_ptr<TKQstructure> ErrorMessage(const char* type);
    // Reads one structure from its text form; `text` is advanced past it.
    // Malformed text raises "Bad Parameter" (location "TKQstructure::Parse").
    static std::unique_ptr<TKQstructure> Parse(const char*& text);
    static std::unique_ptr<TKQstructure> ParseAux(const char*& text);
    static void CheckNonSpecial(char c);

    void Print() const;  // text form, a line break, to stdout
    void PrintAux(std::ostream& out) const;
    std::string ToString() const;  // the text form

private:
    struct Entry {
        std::string tag;
        std::unique_ptr<TKQstructure> value;
    };
    Entry* Find(const char* tag) const;

    std::string keyword;
    std::vector<Entry> tagTable;
    long tagCapacity = 16;
};

// Integer / real of a text, read as "%ld" / "%lf" read (a number prefix is
// enough); a text without a number raises the error with details.
long str2longThrow(const char* text);
double str2doubleThrow(const char* text);
long str2longAssert(const char* text);
double str2doubleAssert(const char* text);

// The next token of the text form as a new text; "" at the end.
std::string GetToken(const char*& text, const char* specials);

// Arguments 1 .. argc-1, each followed by one blank.
std::string ConcatCmdArgs(long argc, char** argv);

#endif

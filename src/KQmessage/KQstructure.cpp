/*
 * Builds, reads and writes a keyword-and-tags tree, and converts tag values to numbers or
 * booleans, raising TException with an error structure as details when input is wrong. Each node
 * owns its children through unique_ptr in an ordered table, and lookups by tag are
 * case-insensitive. Parsing, printing, copying and destruction all walk the tree with heap-held
 * stacks rather than recursion. Parse drives ParseAux, which pulls tokens through GetToken and
 * checks each with CheckNonSpecial. The Deref family builds on DerefNull and DerefThrow, and every
 * error report is built with ErrorMessage.
 */
#include "KQmessage/KQstructure.h"

#include <cstring>
#include <iostream>
#include <sstream>
#include <utility>

#include "Portable/Portable.h"

namespace {

// Used both as the reserve size of a new table and as the smallest capacity AssignRef grows to.
const long kInitialCapacity = 16;

// Space and control characters fall outside this range, so GetToken skips them as separators.
bool IsPrintable(char c) { return c >= '!' && c <= '~'; }

std::unique_ptr<TKQstructure> Atom(std::string text) { return std::make_unique<TKQstructure>(std::move(text)); }

// Every parse failure carries category "Bad Parameter" and no details.
[[noreturn]] void ParseError(const char* message, const char* location) {
    throw TException(message, "Bad Parameter", location, nullptr);
}

}  // namespace

TKQstructure::TKQstructure() : keyword("unknown") { tagTable.reserve(kInitialCapacity); }

// A null keyword becomes the empty text instead of being dereferenced.
TKQstructure::TKQstructure(const char* kw) : keyword(kw ? kw : "") { tagTable.reserve(kInitialCapacity); }

TKQstructure::TKQstructure(std::string kw) : keyword(std::move(kw)) { tagTable.reserve(kInitialCapacity); }

// Deep copies and destruction walk the tree with an explicit stack, so a
// structure nested a million deep (from hostile text) costs heap, not stack.
TKQstructure::TKQstructure(const TKQstructure& other) : keyword(other.keyword) {
    // Each work item pairs a fresh node with the node it copies; children are created with the
    // keyword only, and their tables are filled when their item is popped.
    std::vector<std::pair<TKQstructure*, const TKQstructure*>> work;
    work.emplace_back(this, &other);
    while (!work.empty()) {
        auto [dst, src] = work.back();
        work.pop_back();
        dst->tagTable.clear();
        dst->tagTable.reserve(src->tagTable.size());
        dst->tagCapacity = static_cast<long>(src->tagTable.size());
        for (const Entry& e : src->tagTable) {
            auto value = std::make_unique<TKQstructure>(e.value->keyword);
            TKQstructure* raw = value.get();
            dst->tagTable.push_back(Entry{e.tag, std::move(value)});
            work.emplace_back(raw, e.value.get());
        }
    }
}

// Copy first, then swap, so the old table leaves with `copy` and is freed by the iterative
// destructor.
TKQstructure& TKQstructure::operator=(const TKQstructure& other) {
    if (this == &other) return *this;
    TKQstructure copy(other);
    keyword = std::move(copy.keyword);
    std::swap(tagTable, copy.tagTable);
    tagCapacity = copy.tagCapacity;
    return *this;
}

// Children are moved into `doomed` before the node holding them dies, so each node is destroyed
// with an already empty table and no destructor recurses.
TKQstructure::~TKQstructure() {
    std::vector<std::unique_ptr<TKQstructure>> doomed;
    for (Entry& e : tagTable) doomed.push_back(std::move(e.value));
    tagTable.clear();
    while (!doomed.empty()) {
        std::unique_ptr<TKQstructure> s = std::move(doomed.back());
        doomed.pop_back();
        for (Entry& e : s->tagTable) doomed.push_back(std::move(e.value));
        s->tagTable.clear();
    }
}

const std::string& TKQstructure::GetTag(long i) const {
    if (i < 0 || i >= GetNumTags())
        throw TException("Tag index out of range", "Bad Parameter", "TKQstructure::GetTag", nullptr);
    return tagTable[static_cast<std::size_t>(i)].tag;
}

const TKQstructure& TKQstructure::GetValue(long i) const {
    if (i < 0 || i >= GetNumTags())
        throw TException("Tag index out of range", "Bad Parameter", "TKQstructure::GetValue", nullptr);
    return *tagTable[static_cast<std::size_t>(i)].value;
}

// Searches from the last entry back and returns a mutable entry from a const method, so AssignRef
// can replace the value in place.
TKQstructure::Entry* TKQstructure::Find(const char* tag) const {
    for (std::size_t i = tagTable.size(); i-- > 0;)
        if (Portable::EqualNoCase(tagTable[i].tag, tag)) return const_cast<Entry*>(&tagTable[i]);
    return nullptr;
}

// A replaced value is freed when the new one is moved into its entry.
void TKQstructure::AssignRef(const char* tag, std::unique_ptr<TKQstructure> value) {
    if (!value) throw TException("value expected", "Bad Parameter", "TKQstructure::AssignRef", nullptr);
    if (Entry* e = Find(tag)) {
        e->value = std::move(value);
        return;
    }
    // Growth is tracked in tagCapacity, not read from the vector. For example, a copy with 3 tags
    // has capacity 3, so a fourth tag makes it 3*2=6, which is below 16 and is raised to 16; a
    // table of 16 full tags grows to 32.
    if (static_cast<long>(tagTable.size()) == tagCapacity) {
        tagCapacity = tagCapacity * 2 < kInitialCapacity ? kInitialCapacity : tagCapacity * 2;
        tagTable.reserve(static_cast<std::size_t>(tagCapacity));
    }
    tagTable.push_back(Entry{tag, std::move(value)});
}

void TKQstructure::AssignRef(const char* tag, TKQstructure* value) {
    // Assigning the structure a tag already holds must not free it.
    if (Entry* e = Find(tag); e && e->value.get() == value) return;
    // Any other raw pointer is adopted, and a null one ends in the "value expected" error.
    AssignRef(tag, std::unique_ptr<TKQstructure>(value));
}

void TKQstructure::AssignRef(const char* tag, const char* text) { AssignRef(tag, Atom(text ? text : "")); }

void TKQstructure::AssignRef(const char* tag, const std::string& text) { AssignRef(tag, Atom(text)); }

void TKQstructure::AssignRef(const char* tag, long n) { AssignRef(tag, Atom(Portable::FormatLong(n))); }

// For example, 2.5 is stored as the atom "2.500000".
void TKQstructure::AssignRef(const char* tag, double x) { AssignRef(tag, Atom(Portable::FormatFixed(x, 6))); }

void TKQstructure::AssignRef(const char* tag, bool b) { AssignRef(tag, Atom(b ? "true" : "false")); }

// A missing tag yields null; no error is raised.
TKQstructure* TKQstructure::DerefNull(const char* tag) const {
    Entry* e = Find(tag);
    return e ? e->value.get() : nullptr;
}

TKQstructure& TKQstructure::DerefAssert(const char* tag) const {
    // No input may stop the program: a missing tag is reported like DerefThrow.
    return DerefThrow(tag);
}

// The details are (error :type invalid-message :expected tag), and the category is the empty text,
// not absent.
TKQstructure& TKQstructure::DerefThrow(const char* tag) const {
    if (TKQstructure* v = DerefNull(tag)) return *v;
    auto details = ErrorMessage("invalid-message");
    details->AssignRef("expected", tag);
    throw TException(std::string("cannot find keyword ") + tag, "", "TKQstructure::DerefThrow", std::move(details));
}

// The comparison ignores case, so "True" and "FALSE" both pass; any other keyword, including a
// numeric one, raises a type-error.
bool TKQstructure::DerefBoolThrow(const char* tag) const {
    const std::string& kw = DerefThrow(tag).keyword;
    if (Portable::EqualNoCase(kw, "TRUE")) return true;
    if (Portable::EqualNoCase(kw, "FALSE")) return false;
    auto details = ErrorMessage("type-error");
    details->AssignRef("expected", "boolean");
    throw TException("boolean field expected", "", "TKQstructure::DerefBoolThrow", std::move(details));
}

// Only the value's keyword is read, so a value that has tags of its own converts by its keyword
// alone.
double TKQstructure::DerefDoubleThrow(const char* tag) const {
    return str2doubleThrow(DerefThrow(tag).keyword.c_str());
}

long TKQstructure::DerefLongThrow(const char* tag) const { return str2longThrow(DerefThrow(tag).keyword.c_str()); }

// Raises when the tag is missing, or when `expected` is non-empty and the value's keyword differs
// from it, ignoring case.
void TKQstructure::CheckMessage(const char* tag, const char* expected) const {
    TKQstructure* v = DerefNull(tag);
    if (!v) {
        auto details = ErrorMessage("invalid-message");
        details->AssignRef("expected", tag);
        throw TException(std::string("invalid message: expected ") + tag, "", "TKQstructure::CheckMessage",
                         std::move(details));
    }
    // An empty `expected` checks only that the tag is present.
    if (expected[0] == '\0' || Portable::EqualNoCase(v->keyword, expected)) return;
    auto details = ErrorMessage("invalid-message");
    details->AssignRef("tag", tag);
    details->AssignRef("expected-value", expected);
    throw TException(std::string("invalid message: expected value ") + expected, "", "TKQstructure::CheckMessage",
                     std::move(details));
}

// The last entry is moved into the freed slot, so the remaining tags change order; a missing tag
// leaves the table unchanged.
void TKQstructure::remove(const char* tag) {
    for (std::size_t i = 0; i < tagTable.size(); ++i) {
        if (Portable::EqualNoCase(tagTable[i].tag, tag)) {
            if (i + 1 != tagTable.size()) tagTable[i] = std::move(tagTable.back());
            tagTable.pop_back();
            return;
        }
    }
}

// The result has the form (error :type <type>); callers add further tags to it.
std::unique_ptr<TKQstructure> TKQstructure::ErrorMessage(const char* type) {
    auto s = std::make_unique<TKQstructure>("error");
    s->AssignRef("type", type);
    return s;
}

void TKQstructure::CheckNonSpecial(char c) {
    // '\0' is what callers pass for an empty token, meaning the text ended where a word was due.
    if (c == '\0' || c == '(' || c == ')' || c == ':') {
        std::cerr << "special character unexpected\n";
        ParseError("special character unexpected", "TKQstructure::CheckNonSpecial");
    }
}

std::unique_ptr<TKQstructure> TKQstructure::Parse(const char*& text) {
    auto result = ParseAux(text);
    // GetToken with no specials returns any leftover printable run, so trailing whitespace is
    // allowed but trailing words are not.
    if (!GetToken(text, "").empty()) ParseError("text after message structure", "TKQstructure::Parse");
    return result;
}

// One structure, read with an explicit stack of open structures.
std::unique_ptr<TKQstructure> TKQstructure::ParseAux(const char*& text) {
    // Trace for "(k :x 1)": "(" pushes frame k, ":" sets tag x, the atom 1 is assigned to k under
    // x, and ")" pops k; with no frame left open, k is returned.
    struct Frame {
        std::unique_ptr<TKQstructure> s;
        std::string tag;
    };
    std::vector<Frame> open;
    for (;;) {
        // A value is due.
        std::unique_ptr<TKQstructure> value;
        std::string tok = GetToken(text, "():");
        if (tok != "(") {
            // A word is due here, so an empty token, ")" or ":" is rejected.
            CheckNonSpecial(tok.empty() ? '\0' : tok[0]);
            value = Atom(std::move(tok));
        } else {
            std::string kw = GetToken(text, "():");
            CheckNonSpecial(kw.empty() ? '\0' : kw[0]);
            open.push_back(Frame{Atom(std::move(kw)), std::string()});
        }
        // Deliver finished values and read items until another value is due.
        for (;;) {
            if (value) {
                // Only an outermost value returns; nested ones go to the tag most recently set on
                // the open frame.
                if (open.empty()) return value;
                open.back().s->AssignRef(open.back().tag.c_str(), std::move(value));
            }
            std::string item = GetToken(text, "():");
            // A closed frame becomes the value to deliver to its parent, or the result when no
            // parent is open.
            if (item == ")") {
                value = std::move(open.back().s);
                open.pop_back();
                continue;
            }
            if (item != ":") ParseError("':' or ')' expected", "TKQstructure::ParseAux");
            std::string tag = GetToken(text, "():");
            CheckNonSpecial(tag.empty() ? '\0' : tag[0]);
            open.back().tag = std::move(tag);
            break;
        }
    }
}

// A node without tags prints as its bare keyword, so "(k)" parses to a node that prints back as
// "k".
void TKQstructure::PrintAux(std::ostream& out) const {
    struct Frame {
        const TKQstructure* s;
        std::size_t next;
    };
    std::vector<Frame> work;
    auto begin = [&](const TKQstructure* s) {
        if (s->tagTable.empty()) {
            out << s->keyword;
            return;
        }
        out << '(' << s->keyword;
        work.push_back(Frame{s, 0});
    };
    begin(this);
    while (!work.empty()) {
        Frame& f = work.back();
        if (f.next == f.s->tagTable.size()) {
            out << ')';
            work.pop_back();
            continue;
        }
        // The entry index advances before the child starts, so the frame resumes at the next tag
        // once the child's frame is closed.
        const Entry& e = f.s->tagTable[f.next++];
        out << " :" << e.tag << ' ';
        begin(e.value.get());
    }
}

std::string TKQstructure::ToString() const {
    std::ostringstream s;
    PrintAux(s);
    return s.str();
}

// Flushed so the line appears even if the program ends abnormally afterwards.
void TKQstructure::Print() const {
    PrintAux(std::cout);
    std::cout << '\n';
    std::cout.flush();
}

namespace {

// The number the whole text gives; otherwise an error without a category
// whose details name what was expected (`expected`: "integer-expected").
template <class T, class Scan>
T NumberOrRaise(const char* text, Scan scan, const char* expected, const char* what, const char* location) {
    T v = 0;
    // Any status other than Ok raises an error whose details hold the offending text under the
    // `expected` tag, with a message such as "abc is not a long".
    if (scan(text, v) == Portable::ScanStatus::Ok) return v;
    auto details = TKQstructure::ErrorMessage("invalid-message");
    details->AssignRef(expected, text);
    throw TException(std::string(text) + " is not a " + what, "", location, std::move(details));
}

}  // namespace

long str2longThrow(const char* text) {
    return NumberOrRaise<long>(
        text, [](const char* t, long& v) { return Portable::ScanLong(t, v); }, "integer-expected", "long",
        "str2longThrow");
}

double str2doubleThrow(const char* text) {
    return NumberOrRaise<double>(
        text, [](const char* t, double& v) { return Portable::ScanDouble(t, v); }, "number-expected", "double",
        "str2doubleThrow");
}

// The checking twins report bad text like the throwing ones: no input may
// stop a program.
long str2longAssert(const char* text) { return str2longThrow(text); }
double str2doubleAssert(const char* text) { return str2doubleThrow(text); }

std::string GetToken(const char*& text, const char* specials) {
    while (*text != '\0' && !IsPrintable(*text)) ++text;
    // Reached when only separators remain; Parse and ParseAux treat this empty result as the end
    // of the text.
    if (*text == '\0') return std::string();
    if (std::strchr(specials, *text)) return std::string(1, *text++);
    // A ':' inside a word does not end it, so "a:b" is one token, while a leading ':' is returned
    // alone; "(k :x 1)" therefore reads as "(", "k", ":", "x", "1", ")".
    const char* start = text;
    while (*text != '\0' && IsPrintable(*text) && (*text == ':' || !std::strchr(specials, *text))) ++text;
    return std::string(start, text);
}

// argv[0] is skipped; with argc of 1 or less the result is the empty text.
std::string ConcatCmdArgs(long argc, char** argv) {
    std::string s;
    for (long i = 1; i < argc; ++i) {
        s += argv[i];
        s += ' ';
    }
    return s;
}

#include "FileHandler/FuzzyMFFiler.h"

#include <cassert>
#include <fstream>
#include <istream>
#include <ostream>
#include <string_view>
#include <utility>
#include <vector>

#include "FileHandler/FileTools.h"
#include "FileHandler/OutputFile.h"
#include "KQmessage/Exception.h"
#include "KQmessage/KQstructure.h"
#include "Portable/Portable.h"

namespace {

using Portable::EqualNoCase;

constexpr long kDecimals = 7;
// The location text that stored error reports carry, spelling included.
constexpr const char* kLoadLocation = "TFuzzyMFFIler::LoadMFlist";

// ---- shapes -------------------------------------------------------------

using Values = std::vector<double>;
using MFPointer = std::unique_ptr<TBasicMF>;

// A shape the file holds: its type text, the tags of its parameters in the
// file's order, how an MF of the shape is made from their values and what
// the values of one are. One parameter stands in a statement of its own,
// several in one bracket group. Reader and writer both go by this table, so
// that every shape is written as it is read.
struct Shape {
    const char* type;
    std::vector<const char*> tags;
    MFPointer (*make)(std::string name, const Values& v);
    Values (*values)(const TBasicMF& mf);
};

template <class MF, std::size_t... I>
MFPointer MakeFrom(std::string name, const Values& v, std::index_sequence<I...>) {
    return std::make_unique<MF>(std::move(name), v[I]...);
}

// The entry of shape class MF, whose constructor takes the label and then
// the values of `Getters`, in the order of `tags`.
template <class MF, auto... Getters>
Shape Entry(const char* type, std::vector<const char*> tags) {
    assert(tags.size() == sizeof...(Getters));
    return {type, std::move(tags),
            [](std::string name, const Values& v) {
                return MakeFrom<MF>(std::move(name), v, std::make_index_sequence<sizeof...(Getters)>());
            },
            [](const TBasicMF& mf) {
                const auto& shape = static_cast<const MF&>(mf);  // the type text names its class
                return Values{(shape.*Getters)()...};
            }};
}

const std::vector<Shape>& Shapes() {
    static const std::vector<Shape> shapes = {
        Entry<TSingletonMF, &TSingletonMF::Centre>(TBasicMF::kSingleton, {"Centre"}),
        Entry<TTriangularMF, &TTriangularMF::LeftBound, &TTriangularMF::Centre, &TTriangularMF::RightBound>(
            TBasicMF::kTriangular, {"LeftBound", "Centre", "RightBound"}),
        Entry<TRectangularMF, &TRectangularMF::LeftBound, &TRectangularMF::RightBound>(TBasicMF::kRectangular,
                                                                                       {"LeftBound", "RightBound"}),
        Entry<TLShoulderTriangularMF, &TLShoulderTriangularMF::Centre, &TLShoulderTriangularMF::RightBound>(
            TBasicMF::kLShoulderTriangular, {"Centre", "RightBound"}),
        Entry<TRShoulderTriangularMF, &TRShoulderTriangularMF::LeftBound, &TRShoulderTriangularMF::Centre>(
            TBasicMF::kRShoulderTriangular, {"LeftBound", "Centre"}),
        Entry<TGaussianMF, &TGaussianMF::Centre, &TGaussianMF::Width>(TBasicMF::kGaussian, {"Centre", "Width"}),
        Entry<TSMF, &TSMF::LeftBound, &TSMF::Centre, &TSMF::RightBound>(TBasicMF::kS,
                                                                        {"LeftBound", "Centre", "RightBound"}),
        Entry<TZMF, &TZMF::LeftBound, &TZMF::Centre, &TZMF::RightBound>(TBasicMF::kZ,
                                                                        {"LeftBound", "Centre", "RightBound"}),
    };
    return shapes;
}

// The shape of a type text (any case); null for a shape the file cannot hold.
const Shape* FindShape(const std::string& type) {
    for (const Shape& shape : Shapes())
        if (EqualNoCase(type, shape.type)) return &shape;
    return nullptr;
}

// ---- writing ------------------------------------------------------------

// A text written as a value must read back as the same single word.
void CheckWord(const std::string* text, const char* what, const char* location) {
    if (text && !FileTools::IsWord(*text))
        throw TException(std::string(what) + " is not a single word: \"" + *text + "\"", "Bad Parameter", location);
}

[[noreturn]] void Unwritable(const std::string& message, const char* location) {
    throw TException(message, "Bad Parameter", location);
}

// The reader wants every name and type, and one MF block for every slot, of
// a shape it knows: anything else would be refused, or read back as an empty
// slot. Such a set is refused before anything is written, naming the set
// (by its position when it has no name) and the MF.
void CheckSet(const TBasicMFSet& set, long index, const char* location) {
    CheckWord(set.Name(), "MF set name", location);
    if (!set.Name()) Unwritable("MF set " + Portable::FormatLong(index) + " has no name", location);
    const std::string& name = *set.Name();
    CheckWord(set.Type(), "MF set type", location);
    if (!set.Type()) Unwritable("MF set " + name + " has no type", location);
    for (long j = 0; j < set.NumberOfMF(); ++j) {
        const TBasicMF* mf = set.GetMF(j);
        const std::string which = "MF " + Portable::FormatLong(j) + " of MF set " + name;
        if (!mf) Unwritable(which + " is missing", location);
        CheckWord(mf->Name(), "MF name", location);
        CheckWord(&mf->Type(), "MF type", location);
        if (!mf->Name()) Unwritable(which + " has no name", location);
        if (!FindShape(mf->Type())) Unwritable(which + " is of a shape the file cannot hold: " + mf->Type(), location);
    }
}

void PutReal(std::ostream& out, std::string_view tag, double x) {
    FileTools::PutStateTagVal(out, tag, x, kDecimals, false);
}

void OpenGroup(std::ostream& out) { FileTools::PutStateOpenBracket(out, true); }
void CloseGroup(std::ostream& out) { FileTools::PutStateCloseBracket(out, true, true); }

// The parameters of an MF, as its shape's entry says. CheckSet refuses
// every shape without one.
void PutParameters(std::ostream& out, const TBasicMF& mf) {
    const Shape* shape = FindShape(mf.Type());
    if (!shape) return;
    const Values values = shape->values(mf);
    if (values.size() == 1) {
        FileTools::PutStateTagVal(out, shape->tags[0], values[0], kDecimals, true);
        return;
    }
    OpenGroup(out);
    for (std::size_t i = 0; i < values.size(); ++i) PutReal(out, shape->tags[i], values[i]);
    CloseGroup(out);
}

void WriteSet(std::ostream& out, const TBasicMFSet& set, long index) {
    FileTools::PutStateBegin(out, "MFSet", true);
    FileTools::PutBlankLine(out);
    FileTools::PutStateBegin(out, "MFSetInfo", true);
    OpenGroup(out);
    FileTools::PutStateTagVal(out, "Name", *set.Name(), false);
    FileTools::PutStateTagVal(out, "Index", index, false);
    FileTools::PutStateTagVal(out, "Type", *set.Type(), false);
    CloseGroup(out);
    OpenGroup(out);
    PutReal(out, "LowerBound", set.LowerBound());
    PutReal(out, "UpperBound", set.UpperBound());
    CloseGroup(out);
    FileTools::PutStateTagVal(out, "NumberOfMF", set.NumberOfMF(), true);
    FileTools::PutStateEnd(out, "MFSetInfo");
    FileTools::PutBlankLine(out);

    for (long j = 0; j < set.NumberOfMF(); ++j) {
        const TBasicMF& mf = *set.GetMF(j);
        FileTools::PutStateBegin(out, "MF", true);
        OpenGroup(out);
        FileTools::PutStateTagVal(out, "Name", *mf.Name(), false);
        FileTools::PutStateTagVal(out, "Index", j, false);
        FileTools::PutStateTagVal(out, "Type", mf.Type(), false);
        CloseGroup(out);
        PutParameters(out, mf);
        FileTools::PutStateEnd(out, "MF");
        FileTools::PutBlankLine(out);
    }

    FileTools::PutStateEnd(out, "MFSet");
    FileTools::PutBlankLine(out);
}

// ---- reading ------------------------------------------------------------

[[noreturn]] void BadData(const char* message) { throw TException(message, "Bad File Data", kLoadLocation); }

class Reader {
public:
    Reader(std::istream& in, const TInputEnd& end) : in(in), end(end) {}

    void Read(std::unique_ptr<TMFSetList>& list);

private:
    // A statement that must stand in brackets of its own.
    TStatement Single(std::string_view block) { return Closed(tools.GetStatement(block, in, false)); }
    // Where a pair stands in its group of two or more.
    enum class InGroup { First, Inner, Last };
    // The pairs of a group: the first read as a statement (taking the "["),
    // the others bare; the bracket must close after the last one. A bracket
    // closed early is refused only once the whole group is read, so that the
    // format's own errors (a "[" where a bare pair belongs) come first.
    TStatement Pair(std::string_view block, InGroup at) {
        TStatement s = tools.GetStatement(block, in, at != InGroup::First);
        if (at != InGroup::Last && !s.open) closedEarly = true;
        return s;
    }
    void EndGroup(const TStatement& last) {
        Closed(last);
        if (closedEarly) {
            closedEarly = false;
            FileTools::BadFile("Unexpected ']'", kLoadLocation);
        }
    }
    const TStatement& Closed(const TStatement& s) {
        if (s.open) FileTools::BadFile("Expected ']'", kLoadLocation);
        return s;
    }

    std::string Text(TStatement s, const char* tag) { return FileTools::GetStateTagValString(std::move(s), in, tag); }
    long Long(const TStatement& s, const char* tag) { return FileTools::GetStateTagValLong(s, in, tag); }
    double Real(const TStatement& s, const char* tag) { return FileTools::GetStateTagValDouble(s, in, tag); }
    void Begin(TStatement s, const char* name) { FileTools::GetStateBegin(std::move(s), in, name); }
    void End(std::string_view block) { FileTools::GetStateEnd(tools.GetStatement(block, in, false), in); }

    std::unique_ptr<TBasicMFSet> ReadSet();
    // Reads one MF block of a set of `count` slots and adds its MF, if its
    // shape is known, with its Index to `mfs`.
    void ReadMF(long count, std::vector<std::pair<long, std::unique_ptr<TBasicMF>>>& mfs);
    // The values of a shape's parameters, in the order of their tags.
    Values ReadParameters(const std::vector<const char*>& tags);

    // The least a set's or an MF's block takes ("[MFSet]", "[MF]" and their
    // ends and items), and whether `count` such blocks cannot follow.
    static constexpr long kSetBytes = 16;
    static constexpr long kMFBytes = 10;
    bool Unbacked(long count, long bytes) {
        const std::optional<long> rest = end.BytesLeft(in);
        return rest && count > *rest / bytes;
    }

    FileTools tools;
    std::istream& in;
    const TInputEnd end;
    bool closedEarly = false;
};

void Reader::Read(std::unique_ptr<TMFSetList>& list) {
    Begin(Single({}), "MFList");
    Begin(Single("MFList"), "MFListInfo");
    const long variables = Long(Single("MFListInfo"), "VariablesRepresented");
    std::string name = Text(Single("MFListInfo"), "ListName");
    End("MFListInfo");
    if (variables < 0) BadData("VariablesRepresented must not be negative");
    // Every set is a block of its own in the file: a count the rest of the
    // file cannot hold reserves nothing.
    if (Unbacked(variables, kSetBytes)) BadData("VariablesRepresented larger than the file");

    list = std::make_unique<TMFSetList>(variables, std::move(name));
    for (long i = 0; i < variables; ++i) list->SetMFSet(i, ReadSet());  // the file's Index is not used
    End("MFList");
}

std::unique_ptr<TBasicMFSet> Reader::ReadSet() {
    Begin(Single("MFList"), "MFSet");
    Begin(Single("MFSet"), "MFSetInfo");
    std::string name = Text(Pair("MFSetInfo", InGroup::First), "Name");
    Long(Pair("MFSetInfo", InGroup::Inner), "Index");
    TStatement last = Pair("MFSetInfo", InGroup::Last);
    std::string type = Text(last, "Type");
    EndGroup(last);
    const double lower = Real(Pair("MFSetInfo", InGroup::First), "LowerBound");
    last = Pair("MFSetInfo", InGroup::Last);
    const double upper = Real(last, "UpperBound");
    EndGroup(last);
    const long count = Long(Single("MFSetInfo"), "NumberOfMF");
    End("MFSetInfo");
    if (lower > upper) BadData("UpperBound must be > LowerBound");
    if (count < 0) BadData("NumberOfMF must not be negative");
    if (Unbacked(count, kMFBytes)) BadData("NumberOfMF larger than the file");

    // The MFs are gathered as they are read and the set is made after them,
    // so a declared count costs nothing before its blocks have come (through
    // a pipe, whose size is not known beforehand).
    std::vector<std::pair<long, std::unique_ptr<TBasicMF>>> mfs;
    for (long j = 0; j < count; ++j) ReadMF(count, mfs);
    End("MFSet");
    auto set = std::make_unique<TBasicMFSet>(std::move(type), std::move(name), count, lower, upper);
    for (auto& [index, mf] : mfs) set->SetMF(index, std::move(mf));  // a later MF of an Index takes its slot
    return set;
}

void Reader::ReadMF(long count, std::vector<std::pair<long, std::unique_ptr<TBasicMF>>>& mfs) {
    Begin(Single("MFSet"), "MF");
    std::string name = Text(Pair("MF", InGroup::First), "Name");
    const long index = Long(Pair("MF", InGroup::Inner), "Index");
    TStatement last = Pair("MF", InGroup::Last);
    const std::string type = Text(last, "Type");
    EndGroup(last);

    std::unique_ptr<TBasicMF> mf;
    if (const Shape* shape = FindShape(type)) mf = shape->make(std::move(name), ReadParameters(shape->tags));
    // An unknown shape reads no parameters and leaves its slot as it was. An
    // Index outside the slots fails here with the set's own error.
    if (mf) {
        if (index < 0 || index >= count) throw TException("Bad MF Number", "Invalid Parameter", "TBasicMFSet::SetMF");
        mfs.emplace_back(index, std::move(mf));
    }
    End("MF");
}

Values Reader::ReadParameters(const std::vector<const char*>& tags) {
    if (tags.size() == 1) return {Real(Single("MF"), tags[0])};
    Values values;
    for (std::size_t k = 0; k < tags.size(); ++k) {
        const bool isLast = k + 1 == tags.size();
        TStatement s = Pair("MF", k == 0 ? InGroup::First : isLast ? InGroup::Last : InGroup::Inner);
        values.push_back(Real(s, tags[k]));
        if (isLast) EndGroup(s);
    }
    return values;
}

}  // namespace

// ------------------------------------------------------------ TFuzzyMFFiler

void TFuzzyMFFiler::SaveMFList(std::ostream& out, const TMFSetList& list) {
    const char* location = "TFuzzyMFFiler::SaveMFList";
    CheckWord(list.ListName(), "MF list name", location);
    if (!list.ListName()) Unwritable("MF list has no name", location);
    for (long i = 0; i < list.VariablesRepresented(); ++i) {
        const TBasicMFSet* set = list.GetMFSet(i);
        if (!set) Unwritable("MF set " + Portable::FormatLong(i) + " is missing", location);
        CheckSet(*set, i, location);
    }

    FileTools::PutStateBegin(out, "MFList", true);
    FileTools::PutBlankLine(out);
    FileTools::PutStateBegin(out, "MFListInfo", true);
    FileTools::PutStateTagVal(out, "VariablesRepresented", list.VariablesRepresented(), true);
    FileTools::PutStateTagVal(out, "ListName", *list.ListName(), true);
    FileTools::PutStateEnd(out, "MFListInfo");
    FileTools::PutBlankLine(out);
    for (long i = 0; i < list.VariablesRepresented(); ++i) WriteSet(out, *list.GetMFSet(i), i);
    FileTools::PutStateEnd(out, "MFList");
    FileTools::PutBlankLine(out);
    out.flush();
}

void TFuzzyMFFiler::SaveMF(std::ostream& out, const TBasicMFSet& set, long index) {
    CheckSet(set, index, "TFuzzyMFFiler::SaveMF");
    WriteSet(out, set, index);
    out.flush();
}

void TFuzzyMFFiler::LoadMFList(std::istream& in, std::unique_ptr<TMFSetList>& list) {
    // A stream that could not be put back is read as one of unknown size.
    LoadMFList(in, list, TInputEnd::Measure(in).value_or(TInputEnd()));
}

void TFuzzyMFFiler::LoadMFList(std::istream& in, std::unique_ptr<TMFSetList>& list, const TInputEnd& end) {
    Reader(in, end).Read(list);
}

void TFuzzyMFFiler::SaveMFList(const std::string& fileName, const TMFSetList& list) {
    TOutputFile::Write(fileName, [&](std::ostream& out) { SaveMFList(out, list); });
}

std::unique_ptr<TMFSetList> TFuzzyMFFiler::LoadMFList(const std::string& fileName) {
    std::ifstream in;
    TInputEnd end;
    if (!FileTools::OpenInput(in, fileName, end)) throw TException("Unable to open file " + fileName);
    std::unique_ptr<TMFSetList> list;
    LoadMFList(in, list, end);
    // A file holds one list and nothing after it.
    FileTools::GetStateEnd(FileTools().GetStatement(std::string_view(), in, false), in);
    return list;
}

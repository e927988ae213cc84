#include "FileHandler/FuNNLabelFiler.h"

#include <climits>
#include <fstream>
#include <optional>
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

const char* const kSave = "TFuNNLabelFiler::SaveLabels";
const char* const kLoad = "TFuNNLabelFiler::LoadLabels";

using Getter = const std::string* (TFuNNLabel::*)(long) const;
using Setter = void (TFuNNLabel::*)(long, const std::string&);

// One name block of the file: its tag, the tag of its groups' index, and
// how the label set counts, reads and sets its names.
struct NameBlock {
    const char* block;
    const char* tag;
    long (TFuNNLabel::*count)() const;
    Getter get;
    Setter set;
};

const NameBlock kNameBlocks[] = {
    {"InputLabels", "Input", &TFuNNLabel::Inputs, &TFuNNLabel::GetInputName, &TFuNNLabel::SetInputName},
    {"InputMFLabels", "Condition", &TFuNNLabel::TotalInputMF, &TFuNNLabel::GetConditionName,
     &TFuNNLabel::SetConditionName},
    {"OutputLabels", "Output", &TFuNNLabel::Outputs, &TFuNNLabel::GetOutputName, &TFuNNLabel::SetOutputName},
    {"OutputMFLabels", "Action", &TFuNNLabel::TotalOutputMF, &TFuNNLabel::GetActionName, &TFuNNLabel::SetActionName},
};

// Names are looked up without regard to case wherever they are used (rule
// files name variables and MFs), so two inputs, two outputs, or two MFs of
// one variable, whose labels differ only in case would resolve to one of
// them. The text of the first such pair, or none.
std::optional<std::string> NamesAlike(const TFuNNLabel& labels) {
    auto describe = [](const char* kind, const std::string& a, const std::string& b, const std::string& of) {
        return std::string(kind) + " labels \"" + a + "\" and \"" + b + "\"" + of +
               " are the same without regard to case";
    };
    // One side: its variables, then the MFs of each variable.
    auto side = [&](const char* kind, const char* mfKind, const char* variable, long n, Getter name,
                    const std::vector<long>& counts, Getter mfName) -> std::optional<std::string> {
        auto nameOf = [&](long i) { return (labels.*name)(i); };
        if (auto pair = FileTools::SameWithoutCase(n, nameOf))
            return describe(kind, *nameOf(pair->first), *nameOf(pair->second), "");
        long first = 0;
        for (long i = 0; i < static_cast<long>(counts.size()); ++i) {
            auto mfOf = [&](long j) { return (labels.*mfName)(first + j); };
            if (auto pair = FileTools::SameWithoutCase(counts[i], mfOf))
                return describe(mfKind, *mfOf(pair->first), *mfOf(pair->second),
                                std::string(" of ") + variable + " " + Portable::FormatLong(i));
            first += counts[i];
        }
        return std::nullopt;
    };
    if (auto text = side("Input", "Condition", "input", labels.Inputs(), &TFuNNLabel::GetInputName, labels.InputMF(),
                         &TFuNNLabel::GetConditionName))
        return text;
    return side("Output", "Action", "output", labels.Outputs(), &TFuNNLabel::GetOutputName, labels.OutputMF(),
                &TFuNNLabel::GetActionName);
}

// ---- writing ------------------------------------------------------------

// A name that is unset or not one word would give a file that does not
// read back; such a label set is refused before anything is written.
void CheckNames(const TFuNNLabel& labels) {
    for (const NameBlock& b : kNameBlocks) {
        const long n = (labels.*b.count)();
        for (long i = 0; i < n; ++i) {
            const std::string* name = (labels.*b.get)(i);
            std::string which = std::string(b.tag) + " " + Portable::FormatLong(i);
            if (!name) throw TException("Label of " + which + " not set", "Bad Parameter", kSave);
            if (!FileTools::IsWord(*name))
                throw TException("Label of " + which + " is not one word: " + *name, "Bad Parameter", kSave);
        }
    }
    if (auto same = NamesAlike(labels)) throw TException(*same, "Bad Parameter", kSave);
}

// [tag=index second=value ]
template <class V>
void PutGroup(std::ostream& out, const char* tag, long index, const char* second, V value) {
    FileTools::PutStateOpenBracket(out, true);
    FileTools::PutStateTagVal(out, tag, index, false);
    FileTools::PutStateTagVal(out, second, value, false);
    FileTools::PutStateCloseBracket(out, true, true);
}

void PutCounts(std::ostream& out, const char* block, const char* tag, long n, const std::vector<long>& counts) {
    FileTools::PutStateBegin(out, block, true);
    for (long i = 0; i < n; ++i) PutGroup(out, tag, i, "MF", counts.empty() ? 0L : counts[i]);
    FileTools::PutStateEnd(out, block);
    FileTools::PutBlankLine(out);
}

// ---- reading ------------------------------------------------------------

[[noreturn]] void BadCounts(const std::string& message) { FileTools::BadFile(message, kLoad); }

// The groups [tag=i MF=k ] of a count block whose begin has been read, up
// to and including its end: one MF count for each of the n variables.
std::vector<long> ReadCounts(FileTools& tools, std::istream& in, const char* block, const char* tag, long n) {
    // Gathered as read, so that a bogus variable count costs nothing
    // before its groups are actually there.
    std::vector<std::pair<long, long>> groups;
    long total = 0;
    for (long k = 0; k < n; ++k) {
        long i = FileTools::GetStateTagValLong(tools.GetStatement(block, in, false), in, tag);
        long count = FileTools::GetStateTagValLong(tools.GetStatement(block, in, true), in, "MF");
        std::string where = std::string(" in ") + block;
        if (i < 0 || i >= n)
            BadCounts(std::string(tag) + " number " + Portable::FormatLong(i) + " out of bounds" + where);
        if (count < 0) BadCounts("Negative MF count" + where);
        if (count > LONG_MAX - total) BadCounts("Too many MFs" + where);
        total += count;
        groups.emplace_back(i, count);
    }
    FileTools::GetStateEnd(tools.GetStatement(block, in, false), in);
    // n distinct indices in 0 .. n - 1 leave none without a count.
    std::vector<long> counts(n, -1);
    for (const auto& [i, count] : groups) {
        if (counts[i] >= 0)
            BadCounts(std::string(tag) + " number " + Portable::FormatLong(i) + " given twice in " + block);
        counts[i] = count;
    }
    return counts;
}

long ReadVariableCount(FileTools& tools, std::istream& in, const char* tag) {
    long n = FileTools::GetStateTagValLong(tools.GetStatement("StructureInfo", in, false), in, tag);
    if (n < 0) BadCounts(std::string("Negative number of ") + (tag[0] == 'I' ? "inputs" : "outputs"));
    return n;
}

}  // namespace

std::ostream& TFuNNLabelFiler::SaveLabels(std::ostream& out, const TFuNNLabel& labels) {
    CheckNames(labels);
    FileTools::PutStateBegin(out, "FuNNLabels", true);
    FileTools::PutBlankLine(out);
    FileTools::PutStateBegin(out, "StructureInfo", true);
    FileTools::PutBlankLine(out);
    FileTools::PutStateTagVal(out, "Inputs", labels.Inputs(), true);
    PutCounts(out, "InputMF", "Input", labels.Inputs(), labels.InputMF());
    FileTools::PutStateTagVal(out, "Outputs", labels.Outputs(), true);
    PutCounts(out, "OutputMF", "Output", labels.Outputs(), labels.OutputMF());
    FileTools::PutStateEnd(out, "StructureInfo");
    FileTools::PutBlankLine(out);
    for (const NameBlock& b : kNameBlocks) {
        FileTools::PutStateBegin(out, b.block, true);
        const long n = (labels.*b.count)();
        for (long i = 0; i < n; ++i) PutGroup(out, b.tag, i, "Label", std::string_view(*(labels.*b.get)(i)));
        FileTools::PutStateEnd(out, b.block);
        FileTools::PutBlankLine(out);
    }
    FileTools::PutStateEnd(out, "FuNNLabels");
    out.flush();
    return out;
}

void TFuNNLabelFiler::SaveLabels(const std::string& file, const TFuNNLabel& labels) {
    CheckNames(labels);  // before the file is created
    TOutputFile::Write(file, [&](std::ostream& out) { SaveLabels(out, labels); });
}

void TFuNNLabelFiler::LoadLabels(std::istream& in, std::unique_ptr<TFuNNLabel>& labels) {
    labels.reset();
    FileTools tools;
    FileTools::GetStateBegin(tools.GetStatement("", in, false), in, "FuNNLabels");
    FileTools::GetStateBegin(tools.GetStatement("FuNNLabels", in, false), in, "StructureInfo");

    const long n = ReadVariableCount(tools, in, "Inputs");
    FileTools::GetStateBegin(tools.GetStatement("StructureInfo", in, false), in, "InputMF");
    std::vector<long> inputMF = ReadCounts(tools, in, "InputMF", "Input", n);
    const long m = ReadVariableCount(tools, in, "Outputs");
    FileTools::GetStateBegin(tools.GetStatement("StructureInfo", in, false), in, "OutputMF");
    std::vector<long> outputMF = ReadCounts(tools, in, "OutputMF", "Output", m);
    FileTools::GetStateEnd(tools.GetStatement("StructureInfo", in, false), in);

    // The counts were read, so the label set has them even with no variables.
    static const long none = 0;
    labels = std::make_unique<TFuNNLabel>(n, n ? inputMF.data() : &none, m, m ? outputMF.data() : &none);

    for (const NameBlock& b : kNameBlocks) {
        FileTools::GetStateBegin(tools.GetStatement("FuNNLabels", in, false), in, b.block);
        const long count = (labels.get()->*b.count)();
        for (long k = 0; k < count; ++k) {
            long i = FileTools::GetStateTagValLong(tools.GetStatement(b.block, in, false), in, b.tag);
            std::string name = FileTools::GetStateTagValString(tools.GetStatement(b.block, in, true), in, "Label");
            (labels.get()->*b.set)(i, name);
        }
        FileTools::GetStateEnd(tools.GetStatement(b.block, in, false), in);
    }
    FileTools::GetStateEnd(tools.GetStatement("FuNNLabels", in, false), in);
    if (auto same = NamesAlike(*labels)) FileTools::BadFile(*same, kLoad);
}

void TFuNNLabelFiler::LoadLabels(const std::string& file, std::unique_ptr<TFuNNLabel>& labels) {
    labels.reset();
    std::ifstream in;
    if (!FileTools::OpenInput(in, file)) throw TException("Unable to open label file " + file);
    LoadLabels(in, labels);
}

// The structured-text tokenizer that every bracketed format is read with
// (FileTools over a file opened with OpenInput), as a generic reader: blocks
// are followed by their end tags, groups item by item. What it reads is
// written back with FileTools' writers, and must read back as the same
// statements; the tokens alone, written with a blank between, must read back
// as the same tokens.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FileHandler/FileTools.h"
#include "FuzzSupport.h"

namespace {

struct Item {
    TStatement s;
    bool bare = false;  // an item of a group
    std::string block;  // for an end tag: the block it ends
    bool operator==(const Item& o) const {
        return s.type == o.s.type && s.tag == o.s.tag && s.value == o.s.value && s.open == o.s.open && bare == o.bare &&
               block == o.block;
    }
};

std::ifstream Open(const std::string& file) {
    std::ifstream in;
    if (!FileTools::OpenInput(in, file)) Fuzz::Fail("cannot open the in-memory file", file);
    return in;
}

// Every statement up to the end of the input outside any block.
std::vector<Item> ReadStatements(const std::string& file) {
    std::ifstream in = Open(file);
    FileTools tools;
    std::vector<std::string> blocks;
    std::vector<Item> items;
    for (;;) {
        const std::string block = blocks.empty() ? std::string() : blocks.back();
        Item item{tools.GetStatement(block, in, false), false, {}};
        if (item.s.type == StateEnd) {
            if (blocks.empty()) return items;
            item.block = block;
            blocks.pop_back();
        } else if (item.s.type == StateBegin && !item.s.open) {
            blocks.push_back(*item.s.tag);
        }
        bool open = item.s.open;
        items.push_back(std::move(item));
        while (open) {
            Item part{tools.GetStatement(block, in, true), true, {}};
            // Only outside any block may the input end inside a group.
            if (part.s.type == StateEnd) return items;
            open = part.s.open;
            items.push_back(std::move(part));
        }
    }
}

std::string WriteStatements(const std::vector<Item>& items) {
    std::ostringstream out;
    for (const Item& item : items) {
        const TStatement& s = item.s;
        if (item.bare) {
            FileTools::PutStatement(s, out, false);
            if (!s.open) FileTools::PutStateCloseBracket(out, true, true);
        } else if (s.type == StateEnd) {
            FileTools::PutStateEnd(out, item.block);
        } else if (s.open) {
            // A group's first tag stands right after its bracket, as a
            // bracketed tag does: "[~" would read back as an end tag.
            if (s.tag->rfind('~', 0) == 0) throw TException("a group's tag begins with '~'", "Bad Parameter");
            FileTools::PutStateOpenBracket(out, true);
            FileTools::PutStatement(s, out, false);
        } else {
            FileTools::PutStatement(s, out, true);
        }
    }
    return out.str();
}

std::vector<std::string> ReadTokens(const std::string& file) {
    std::ifstream in = Open(file);
    FileTools tools;
    std::vector<std::string> tokens;
    for (std::string token = tools.GetToken(in); !token.empty(); token = tools.GetToken(in)) tokens.push_back(token);
    return tokens;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& file = Fuzz::AsFile(data, size);
    if (auto items = Fuzz::Accepted([&] { return ReadStatements(file); })) {
        if (auto written = Fuzz::Accepted([&] { return WriteStatements(*items); })) {
            auto again = Fuzz::Accepted([&] { return ReadStatements(Fuzz::AsFile(*written, 1)); });
            if (!again) Fuzz::Fail("the statements written do not read back", *written);
            if (*again != *items) Fuzz::Fail("the statements written read back otherwise", *written);
        }
    }
    if (auto tokens = Fuzz::Accepted([&] { return ReadTokens(file); })) {
        std::string joined;
        for (const std::string& token : *tokens) joined += token + ' ';
        auto again = Fuzz::Accepted([&] { return ReadTokens(Fuzz::AsFile(joined, 1)); });
        if (!again || *again != *tokens) Fuzz::Fail("tokens written with blanks between read back otherwise", joined);
    }
    return 0;
}

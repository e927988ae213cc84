// The text of the README and the documents beside it, for tests that check
// what they show against what the programs do.
#ifndef TESTS_SUPPORT_DOCUMENTS_H
#define TESTS_SUPPORT_DOCUMENTS_H

#include <cstddef>
#include <sstream>
#include <string>

#include "support/RunProgram.h"

namespace TestSupport {

// A document of the source tree, by its path there: "README.md",
// "docs/examples.md".
inline std::string Document(const std::string& name) { return ReadFile(std::string(TOOLBOX_SOURCE_DIR) + "/" + name); }

// The block indented by `indent` blanks after the first line of `document`
// that holds `line`, without its indentation, up to the next line that is
// not indented so or empty.
inline std::string DocumentBlockAfter(const std::string& document, const std::string& line, std::size_t indent = 4) {
    std::istringstream text(Document(document));
    const std::string blanks(indent, ' ');
    std::string each, block;
    while (std::getline(text, each) && each.find(line) == std::string::npos) {
    }
    while (std::getline(text, each) && each.empty()) {
    }
    do {
        if (!each.empty() && each.rfind(blanks, 0) != 0) break;
        block += (each.empty() ? "" : each.substr(indent)) + "\n";
    } while (std::getline(text, each));
    while (block.size() > 1 && block.compare(block.size() - 2, 2, "\n\n") == 0) block.pop_back();
    return block;
}

}  // namespace TestSupport

#endif

// The README's text, for tests that check what it shows against what the
// programs do.
#ifndef TESTS_SUPPORT_README_H
#define TESTS_SUPPORT_README_H

#include <cstddef>
#include <sstream>
#include <string>

#include "support/RunProgram.h"

namespace TestSupport {

// The block indented by `indent` blanks after the first README line that
// holds `line`, without its indentation, up to the next line that is not
// indented so or empty.
inline std::string ReadmeBlockAfter(const std::string& line, std::size_t indent = 4) {
    std::istringstream readme(ReadFile(std::string(TOOLBOX_SOURCE_DIR) + "/README.md"));
    const std::string blanks(indent, ' ');
    std::string text, block;
    while (std::getline(readme, text) && text.find(line) == std::string::npos) {
    }
    while (std::getline(readme, text) && text.empty()) {
    }
    do {
        if (!text.empty() && text.rfind(blanks, 0) != 0) break;
        block += (text.empty() ? "" : text.substr(indent)) + "\n";
    } while (std::getline(readme, text));
    while (block.size() > 1 && block.compare(block.size() - 2, 2, "\n\n") == 0) block.pop_back();
    return block;
}

}  // namespace TestSupport

#endif

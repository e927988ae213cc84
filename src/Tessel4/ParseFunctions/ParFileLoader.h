// Parameter files: keyword/value pairs separated by blanks or line breaks,
// '#' comments running to the next '#'. The loader reads the whole file into
// one text (comments dropped, line breaks turned into blanks) and answers
// typed look-ups by keyword through the text functions.
//
// Look-ups find a keyword only as a whole blank-bounded word, first
// occurrence; the existence check before each look-up is a plain substring
// test, so a keyword that only stands inside another word passes the check
// and is then not found (integer, real and array look-ups answer -201, the
// boolean and string look-ups leave their value alone).
#ifndef TESSEL4_PARSEFUNCTIONS_PARFILELOADER_H
#define TESSEL4_PARSEFUNCTIONS_PARFILELOADER_H

#include <string>
#include <string_view>
#include <vector>

class TParFileLoader {
public:
    // Reads the file. Raises "unable to open parameter file <name>" (also for
    // a folder), "parameter file <name> is larger than 16 MB" or "end of file
    // found while scanning for end of comment" (message-only errors).
    explicit TParFileLoader(const std::string& name);

    bool ParameterExists(std::string_view keyword) const;
    // Raises "parameter <keyword> does not exist" when ParameterExists is false.
    void ParCheckExists(std::string_view keyword) const;

    // Result codes of the text functions: 0, -201, -206 / -205.
    int GetParameter(std::string_view keyword, long& value) const;
    int GetParameter(std::string_view keyword, double& value) const;
    // Raises "argument of parameter <keyword> is not a boolean".
    void GetParameter(std::string_view keyword, bool& value) const;
    // Raises "runaway string argument to parameter <keyword>".
    void GetParameter(std::string_view keyword, std::string& value) const;

    // Brace arrays: 0, -201, -208, or -207 / -206 / -205 for a bad element
    // (array emptied, count 0).
    int GetParameters(std::string_view keyword, long& count, std::vector<bool>& values) const;
    int GetParameters(std::string_view keyword, long& count, std::vector<long>& values) const;
    int GetParameters(std::string_view keyword, long& count, std::vector<double>& values) const;
    int GetParameters(std::string_view keyword, long& count, std::vector<std::string>& values) const;

    // Look-ups for programs, which need a value or a clear end. A required
    // key that yields no value (also one that stands only inside a longer
    // word) raises "parameter <keyword> does not exist"; a value that cannot
    // be read raises "argument of parameter <keyword> is not an integer",
    // "... is not a number", "... is not a boolean", "... is not an array"
    // or "runaway string argument to parameter <keyword>" (message-only
    // errors, as the loader's own). Arrays are brace arrays: {1 2 3},
    // {"a" "b"}.
    //   const long epochs = par.RequireLong("Epochs");
    //   std::vector<std::string> names;
    //   if (par.OptionalTexts("Names", names)) ...
    enum class Trim { Keep, Blanks };  // a text as quoted, or without its outer blanks
    long RequireLong(std::string_view keyword) const;
    double RequireReal(std::string_view keyword) const;
    bool RequireFlag(std::string_view keyword) const;
    // An empty text (after trimming, when asked) counts as no value.
    std::string RequireText(std::string_view keyword, Trim trim) const;
    std::vector<long> RequireLongs(std::string_view keyword) const;
    std::vector<std::string> RequireTexts(std::string_view keyword) const;
    // Optional keys: false, and the value left alone, when the key is absent
    // or yields no value; a value that is there but unreadable raises as
    // above.
    bool OptionalLong(std::string_view keyword, long& value) const;
    bool OptionalReal(std::string_view keyword, double& value) const;
    bool OptionalFlag(std::string_view keyword, bool& value) const;
    bool OptionalText(std::string_view keyword, std::string& value) const;
    bool OptionalLongs(std::string_view keyword, std::vector<long>& values) const;
    bool OptionalTexts(std::string_view keyword, std::vector<std::string>& values) const;

    // Moves the text into storage of at least `size` characters (the text
    // and its terminator must fit).
    void ResizeBuffer(long size);
    const std::string& GetBuffer() const { return text; }

private:
    std::string text;
};

#endif

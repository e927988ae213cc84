// What the readers' fuzz targets share. Each target hands libFuzzer's bytes
// to a reader the way the programs do (as a file the reader opens by name),
// lets the reader refuse them as it refuses any bad file (TException,
// FileTools::Error), and checks that what it accepts its writer writes back
// alike. Anything else escapes to libFuzzer, which keeps the input: a
// sanitizer report, std::bad_alloc (a reader must not ask for memory the
// file cannot back), any other exception, or a failed check below.
#ifndef FUZZ_FUZZSUPPORT_H
#define FUZZ_FUZZSUPPORT_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "FileHandler/FileTools.h"
#include "KQmessage/Exception.h"

namespace Fuzz {

// The bytes as the whole content of one of this process's in-memory files,
// and the name that opens it (/proc/self/fd/N). Each call replaces the
// content of its file: file 0 holds the input, file 1 what RoundTrip wrote.
const std::string& AsFile(std::string_view bytes, int file = 0);
inline const std::string& AsFile(const uint8_t* data, std::size_t size) {
    return AsFile(std::string_view(reinterpret_cast<const char*>(data), size));
}

// Reports `what` (and `detail`) on standard error and aborts, so that
// libFuzzer keeps the input as a crash.
[[noreturn]] void Fail(std::string_view what, std::string_view detail = {});

// The text of a reader's refusal, for reports.
std::string Describe(const TException& e);

// Runs `f` and answers its result, or nothing when it raises one of the
// readers' own errors.
template <class F>
auto Accepted(F&& f) -> std::optional<decltype(f())> {
    try {
        return f();
    } catch (const TException&) {
    } catch (const FileTools::Error&) {
    }
    return std::nullopt;
}

// The writer's side of a format that promises its files read back: `write`
// answers the text a writer makes of an object or raises TException when
// the writer refuses it; `read` reads a file name into an object. What the
// writer writes must read back, and writing that again must give the same
// bytes. A refusal of the first write passes: a writer may refuse what its
// reader takes.
template <class Object, class Read, class Write>
void RoundTrip(const Object& object, Read read, Write write) {
    std::string first;
    try {
        first = write(object);
    } catch (const TException&) {
        return;
    }
    std::string reason;
    try {
        auto again = read(AsFile(first, 1));
        std::string second;
        try {
            second = write(again);
        } catch (const TException& e) {
            Fail("the writer refuses what it wrote itself: " + Describe(e), first);
        }
        if (second != first) Fail("written, read back and written again, the file differs", first + "\n---\n" + second);
        return;
    } catch (const TException& e) {
        reason = Describe(e);
    } catch (const FileTools::Error& e) {
        reason = e.message;
    }
    Fail("the reader refuses what its writer wrote: " + reason, first);
}

// The whole check of a format with a writer: `read` takes the input by its
// file name and, when it accepts it, what it read goes through RoundTrip.
template <class Read, class Write>
void ReadAndWriteBack(const uint8_t* data, std::size_t size, Read read, Write write) {
    if (auto object = Accepted([&] { return read(AsFile(data, size)); })) RoundTrip(*object, read, write);
}

}  // namespace Fuzz

#endif

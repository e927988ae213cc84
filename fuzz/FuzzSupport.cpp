/*
 * Backs the fuzz targets' inputs with two memfd files, each created on first use and reached
 * through its /proc/self/fd path. A call to AsFile empties one of them and writes the bytes in, so
 * a reader sees a regular file of exactly that size. Fail prints its report and aborts; Describe
 * joins an exception's three texts for such reports.
 */
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>

#include <sys/mman.h>
#include <unistd.h>

namespace Fuzz {

namespace {

// One memfd for the whole run: readers open it by name, as a regular file
// whose size they can measure, and nothing lands on disk.
struct MemoryFile {
    MemoryFile() {
        fd = memfd_create("fuzz-input", 0);
        if (fd < 0) {
            std::perror("memfd_create");
            std::abort();
        }
        name = "/proc/self/fd/" + std::to_string(fd);
    }
    int fd;
    std::string name;
};

}  // namespace

const std::string& AsFile(std::string_view bytes, int which) {
    // The two files are made on the first call. which indexes the array, so only 0 and 1 are
    // valid.
    static MemoryFile files[2];
    MemoryFile& file = files[which];
    // Emptying first keeps a shorter input from leaving the tail of the one before it.
    if (ftruncate(file.fd, 0) != 0) Fail("cannot empty the in-memory file");
    std::size_t done = 0;
    while (done < bytes.size()) {
        // pwrite may write only part of the bytes, so the loop resumes at offset done until all
        // are written.
        ssize_t n = pwrite(file.fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n <= 0) Fail("cannot write the in-memory file");
        done += static_cast<std::size_t>(n);
    }
    return file.name;
}

void Fail(std::string_view what, std::string_view detail) {
    std::fprintf(stderr, "\n==== fuzz check failed: %.*s\n", static_cast<int>(what.size()), what.data());
    if (!detail.empty()) std::fprintf(stderr, "%.*s\n====\n", static_cast<int>(detail.size()), detail.data());
    std::fflush(stderr);
    std::abort();
}

std::string Describe(const TException& e) {
    // A null text becomes empty, so an exception with no category gives "message /  / location".
    auto text = [](const std::string* s) { return s ? *s : std::string(); };
    return text(e.Message()) + " / " + text(e.Category()) + " / " + text(e.Location());
}

}  // namespace Fuzz

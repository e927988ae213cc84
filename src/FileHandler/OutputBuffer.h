// The stream buffer of one result: it writes through to a descriptor (a
// temporary file, which is renamed into place only when complete), or it
// holds what it is given until the run has written everything, for a
// result that cannot be taken back once written (a device, a pipe, a file
// written where it stands, a stream the program was given).
//
// What it holds stays in memory up to a bound and goes beyond that into a
// file without a name in the system's temporary folder, so that a result of
// any size costs a few megabytes of memory.
#ifndef FILEHANDLER_OUTPUTBUFFER_H
#define FILEHANDLER_OUTPUTBUFFER_H

#include <cstddef>
#include <functional>
#include <streambuf>
#include <string>
#include <vector>

class TOutputBuffer : public std::streambuf {
public:
    // What is held in memory before the rest goes to a temporary file.
    static constexpr std::size_t kMemory = std::size_t(4) << 20;

    // Writes to `fd` as it goes.
    explicit TOutputBuffer(int fd);
    // Holds everything until Release.
    TOutputBuffer();
    ~TOutputBuffer() override;
    TOutputBuffer(const TOutputBuffer&) = delete;
    TOutputBuffer& operator=(const TOutputBuffer&) = delete;

    // The system's error number of the first failure; 0 while none.
    int Error() const { return error_; }
    // The temporary folder, when holding there failed.
    const std::string& Where() const { return where_; }
    // Bytes held so far (after a Drain).
    unsigned long long Held() const { return spilled_ + held_.size(); }

    // Writes out, or holds, what the stream has put so far.
    bool Drain();
    // Hands everything held, in order and in pieces, to `write`, which
    // answers 0 or the error number of its failure; false on any failure.
    using Writer = std::function<int(const char* data, std::size_t size)>;
    bool Release(const Writer& write);
    // The same into the descriptor `fd`.
    bool Release(int fd);

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    bool Stop(int error);
    bool Spill(const char* data, std::size_t size);

    int fd_ = -1;
    bool hold_ = false;
    int error_ = 0;
    std::vector<char> space_;
    std::string held_;
    int spill_ = -1;
    unsigned long long spilled_ = 0;
    std::string spillFolder_;
    std::string where_;
};

#endif

/*
 * A stream buffer that gathers characters in a 64 KiB put area. Drain empties that area either
 * straight into the descriptor or into held memory; once memory would pass kMemory, memory and the
 * new bytes go to an unnamed temporary file. Release hands over the spilled file first and memory
 * after it, so bytes come out in the order they were written. The first error is kept, and every
 * later Drain fails on it.
 */
#include "FileHandler/OutputBuffer.h"

#include <cerrno>

#include "Portable/System.h"

TOutputBuffer::TOutputBuffer(int fd) : fd_(fd), space_(1 << 16) { setp(space_.data(), space_.data() + space_.size()); }

TOutputBuffer::TOutputBuffer() : hold_(true), space_(1 << 16) { setp(space_.data(), space_.data() + space_.size()); }

TOutputBuffer::~TOutputBuffer() {
    if (spill_ >= 0) Portable::CloseFile(spill_);
}

bool TOutputBuffer::Drain() {
    if (error_) return false;
    const std::size_t size = static_cast<std::size_t>(pptr() - pbase());
    if (!hold_) {
        if (int error = Portable::WriteAll(fd_, pbase(), size)) return Stop(error);
    } else if (held_.size() + size <= kMemory) {
        held_.append(pbase(), size);
    } else if (!Spill(pbase(), size)) {
        return false;
    }
    // The put area is reset only after success; after a failure it stays full, so overflow returns
    // eof.
    setp(space_.data(), space_.data() + space_.size());
    return true;
}

bool TOutputBuffer::Release(const Writer& write) {
    if (!Drain()) return false;
    if (spill_ >= 0) {
        std::vector<char> chunk(std::size_t(1) << 20);
        for (unsigned long long at = 0; at < spilled_;) {
            std::size_t got = 0;
            int error = Portable::ReadAt(spill_, chunk.data(), chunk.size(), at, got);
            // A read of zero bytes before spilled_ is reached would loop forever, so it counts as
            // EIO.
            if (!error && got == 0) error = EIO;
            if (error) {
                where_ = spillFolder_;
                return Stop(error);
            }
            if (int failed = write(chunk.data(), got)) return Stop(failed);
            at += got;
        }
        Portable::CloseFile(spill_);
        spill_ = -1;
        spilled_ = 0;
    }
    if (int error = write(held_.data(), held_.size())) return Stop(error);
    // Swapping with an empty string frees the memory, which clear alone may keep.
    std::string().swap(held_);
    return true;
}

bool TOutputBuffer::Release(int fd) {
    return Release([fd](const char* data, std::size_t size) { return Portable::WriteAll(fd, data, size); });
}

TOutputBuffer::int_type TOutputBuffer::overflow(int_type c) {
    if (!Drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int TOutputBuffer::sync() { return Drain() ? 0 : -1; }

bool TOutputBuffer::Stop(int error) {
    error_ = error;
    return false;
}

// What memory holds, and `size` more, into the temporary file.
bool TOutputBuffer::Spill(const char* data, std::size_t size) {
    if (spill_ < 0) {
        if (int error = Portable::MakeUnnamedTempFile(spill_, spillFolder_)) {
            spill_ = -1;
            where_ = spillFolder_;
            return Stop(error);
        }
    }
    int error = Portable::WriteAll(spill_, held_.data(), held_.size());
    if (!error) error = Portable::WriteAll(spill_, data, size);
    if (error) {
        where_ = spillFolder_;
        return Stop(error);
    }
    spilled_ += held_.size() + size;
    held_.clear();
    return true;
}

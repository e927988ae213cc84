#include "FileHandler/OutputFile.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

TOutputFile::TOutputFile(std::string target) : target_(std::move(target)) {
    std::string pattern = target_ + ".tmpXXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) return;
    // mkstemp makes the file private; give it the mode a plain create would.
    mode_t mask = umask(0);
    umask(mask);
    struct stat st;
    mode_t mode = (stat(target_.c_str(), &st) == 0) ? (st.st_mode & 07777) : (0666 & ~mask);
    fchmod(fd, mode);
    close(fd);
    temp_ = name.data();
    stream_.open(temp_, std::ios::out | std::ios::trunc | std::ios::binary);
    open_ = stream_.is_open();
    if (!open_) std::remove(temp_.c_str());
}

TOutputFile::~TOutputFile() {
    if (!committed_ && !temp_.empty()) {
        stream_.close();
        std::remove(temp_.c_str());
    }
}

bool TOutputFile::Commit() {
    if (!open_ || committed_) return false;
    stream_.flush();
    bool ok = static_cast<bool>(stream_);
    stream_.close();
    ok = ok && !stream_.fail();
    if (ok && std::rename(temp_.c_str(), target_.c_str()) == 0) {
        committed_ = true;
        return true;
    }
    std::remove(temp_.c_str());
    committed_ = true;  // nothing left to clean up
    return false;
}

TException TOutputFile::CannotCreate(const std::string& file) {
    return TException("Unable to create file " + file);
}

TException TOutputFile::CannotWrite(const std::string& file) {
    return TException("Unable to write file " + file);
}

void TOutputFile::Write(const std::string& target, const std::function<void(std::ostream& out)>& write) {
    TOutputFile file(target);
    if (!file.IsOpen()) throw CannotCreate(target);
    write(file.Stream());
    if (!file.Commit()) throw CannotWrite(target);
}

// The one way result files are written: into a temporary file beside the
// target, renamed over it only when complete, so a failed run never destroys
// the file it would have replaced.
#ifndef FILEHANDLER_OUTPUTFILE_H
#define FILEHANDLER_OUTPUTFILE_H

#include <fstream>
#include <functional>
#include <string>

#include "KQmessage/Exception.h"

class TOutputFile {
public:
    explicit TOutputFile(std::string target);
    ~TOutputFile();  // removes the temporary file unless committed
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    bool IsOpen() const { return open_; }
    std::ostream& Stream() { return stream_; }
    const std::string& Target() const { return target_; }

    // Flushes, closes and renames over the target. False when anything failed
    // (the temporary file is then removed and the target left alone).
    bool Commit();

    // "Unable to create file <name>": a message-only error, which every
    // program's report writes.
    static TException CannotCreate(const std::string& file);
    // "Unable to write file <name>".
    static TException CannotWrite(const std::string& file);

    // The whole round for a result file: opens `target` (CannotCreate when
    // that fails), lets `write` fill the stream, commits (CannotWrite when
    // that fails). What `write` raises leaves the target alone.
    static void Write(const std::string& target, const std::function<void(std::ostream& out)>& write);

private:
    std::string target_;
    std::string temp_;
    std::ofstream stream_;
    bool open_ = false;
    bool committed_ = false;
};

#endif

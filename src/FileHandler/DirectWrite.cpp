#include "FileHandler/DirectWrite.h"

#include "FileHandler/OutputBuffer.h"
#include "Portable/System.h"

int WriteHeld(TOutputBuffer& held, int fd, bool inPlace, std::string& where) {
    auto release = [&]() -> int {
        if (held.Release(fd)) return 0;
        where = held.Where();
        return held.Error();
    };
    if (!Portable::IsRegularFile(fd)) {
        // A pipe's reader may take its time: the signals a caller holds come
        // in while the write waits for room.
        if (held.Release([fd](const char* data, std::size_t size) {
                return Portable::WriteAllLettingSignalsWait(fd, data, size);
            }))
            return 0;
        where = held.Where();
        return held.Error();
    }
    if (!held.Drain()) {
        where = held.Where();
        return held.Error();
    }
    const unsigned long long size = held.Held();
    if (int error = Portable::ReserveSpace(fd, size, inPlace)) return error;
    Portable::EndingSignalsHeld signalsHeld;
    if (int error = release()) return error;
    return inPlace ? Portable::TruncateTo(fd, size) : 0;
}

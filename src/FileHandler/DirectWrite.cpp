#include "FileHandler/DirectWrite.h"

#include "FileHandler/OutputBuffer.h"
#include "Portable/System.h"

int WriteHeld(TOutputBuffer& held, int fd, bool inPlace, std::string& where) {
    const auto failed = [&] {
        where = held.Where();
        return held.Error();
    };
    if (!Portable::IsRegularFile(fd)) {
        // A pipe's reader may take its time: the signals a caller holds come
        // in while the write waits for room.
        const bool written = held.Release(
            [fd](const char* data, std::size_t size) { return Portable::WriteAllLettingSignalsWait(fd, data, size); });
        return written ? 0 : failed();
    }
    if (!held.Drain()) return failed();
    const unsigned long long size = held.Held();
    if (int error = Portable::ReserveSpace(fd, size, inPlace)) return error;
    Portable::EndingSignalsHeld signalsHeld;
    if (!held.Release(fd)) return failed();
    return inPlace ? Portable::TruncateTo(fd, size) : 0;
}

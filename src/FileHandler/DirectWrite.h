// Writing out a result that cannot be taken back once written: into a
// device, a pipe or a socket, or into a regular file through a descriptor
// (one the process holds, or one opened where another process's descriptor
// leads). Such a result is held until the run has written everything
// (TOutputBuffer) and then written here.
//
// A regular file is first made sure to take the whole result (its space
// reserved, the file size limit asked), and the ending signals wait while
// it is written, so that it holds its old text or the whole result, never
// a part: a file opened where it stands is written over from its start and
// cut to the result's length after, one reached through the process's own
// descriptor is written where that descriptor writes (its end, for ">>").
// Anything else (a pipe) may wait for its reader: the ending signals a
// caller holds then come in while it waits, never after its last byte, so
// that a caller holding them from there to its renames is never ended
// between the two.
#ifndef FILEHANDLER_DIRECTWRITE_H
#define FILEHANDLER_DIRECTWRITE_H

#include <string>

class TOutputBuffer;

// Writes everything `held` holds into `fd`; `inPlace` when `fd` was opened
// on a file where it stands. Answers 0 or the system's error number, with
// `where` set to the temporary folder when reading back what was held
// there failed.
int WriteHeld(TOutputBuffer& held, int fd, bool inPlace, std::string& where);

#endif

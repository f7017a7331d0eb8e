// Graphics metafiles: the picture on show written to a file, and the
// metafile workstation of the META output stream, one file per event.
#pragma once
#include <string>

// The metafile command: kind, then an optional file name.
void QHMETA();
// "O" opens with the kind of the command, "I" with the kind of the main
// workstation, "C" closes; anything else does nothing.
void QHMOPE(const std::string& option);
// 0 closes the META stream's file; otherwise the next file is started when
// the stream asks for one per event.
void QHCLMF(int iopt);

namespace qhmeta {
// The file the last QHMETA wrote (empty when none) and the counter of
// generated names (tests).
const std::string& last_file();
void reset();
}  // namespace qhmeta

// Dense raw data (DD): the routines other subsystems call.
#pragma once
#include <cstdint>

// The processor entries.
void DDINIT();
void DDSETR();
void DDFIN();
// Packs the raw banks at a processing level of the event chain.
void DDRBAT(int level);
// Unpacks the dense data of an event read.
void DDUBAT();
// Loads the stream from the event's DD banks.
void DDGET();
// Rebuilds the raw banks of the listed subdetector codes (idet[0] = 0: all
// but FD; -k: code k again).
void DDUNPK(const int32_t* idet, int ndet);

namespace dd {
// The z chambers' FADC pointer banks and pulse analysis (CZPNTR, CZUDIG),
// which the CZ expansion runs on the raw data it finds. The z-chamber
// processor sits above the dense data, so the program sets them; unset, the
// expansion stops at the raw banks.
inline void (*czpntr)() = nullptr;
inline void (*czudig)() = nullptr;
}  // namespace dd

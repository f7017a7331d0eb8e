// The drawing flags of the detectors and the dispatch of each detector and
// kind (GEOM, HITS, RECO) to its drawing routine inside its own structure.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace qhflags {
constexpr int kDetectors = 27;
// The two-letter detector codes, blank-padded to four, numbering 1 to 27.
const std::array<std::string, kDetectors>& codes();
// /QHFLAG/ words 1..1486 (index 0 unused) and /QHOD/ words 1..13.
std::array<int32_t, 1487>& flag();
std::array<int32_t, 14>& od();
// Words of the kinds: flag base 0 (GEOM), 27 (HITS), 54 (RECO); list
// descriptors from 162, 189, 216.
int kind_base(char kind);

// Applies the items of a DGEO, DHIT or DREC card (40 words, unset -999) to
// the flags of the kind at flag base; returns the number of items.
int apply_detector_card(const int32_t* items, int base);
// The QHMODE card: a value below 200 is read as text, "3D" or "2D".
int decode_mode(int mode, std::string& warning);
// /QHODAT/ words 1..147 (the card lists, the mode and the display switches).
int32_t* odat();
// The flags, highest flags and item lists every set-up starts from.
void set_defaults();
}  // namespace qhflags

// A drawing routine: the option level or item list and its length.
using DrawRoutine = void (*)(const int32_t* list, int n);

namespace qhdispatch {
// The routine of a detector and kind, nullptr when the pair is not drawn.
DrawRoutine routine(const std::string& det, const std::string& kind);
// Replaces the routine of a pair present in the table (tests, and the
// drawing packages as they come).
void set_routine(const std::string& det, const std::string& kind, DrawRoutine r);
// The workstation type: 0 draws nothing.
void set_workstation_type(int type);
}  // namespace qhdispatch

void QHCAL(const std::string& det, const std::string& kind);
void QHCALL(const std::string& det, const std::string& kind, DrawRoutine routine);

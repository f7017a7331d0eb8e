// The LA package's trigger-efficiency set-up, a module of its own: the
// signal combinations as bit masks in /LAEFFI/ and the histograms of the
// study in //PAWC/LA. /LACTRE/ (the bin counts) belongs to the LA package,
// which is not part of the program: whoever links the module supplies it.
#pragma once
#include <cstdint>

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// /LAEFFI/: 1 trigger combinations, 2 per-track trigger signals, 3 filter
// bit categories, 4 muon identification categories, 5 pretrigger
// combinations, 6 per-track pretrigger signals; 7-63 the trigger table (19
// entries of control, first and second test mask), 64-85 the pretrigger
// table (11 entries of control and test mask).
inline fortran::Common<85> LAEFFI;
XTAVO_JOB_BLOCK(LAEFFI);
namespace laeffi {
constexpr int kTriggers = 1, kTrackTriggers = 2, kFilterBits = 3, kMuonIds = 4, kPretriggers = 5,
              kTrackPretriggers = 6;
constexpr int kTriggerTable = 7, kTriggerEntries = 19;
constexpr int kPretriggerTable = 64, kPretriggerEntries = 11;
// Word of trigger entry n (from 1): mask 0 control, 1 first test, 2 second test.
constexpr int trigger(int n, int mask) { return kTriggerTable + 3 * (n - 1) + mask; }
// Word of pretrigger entry n: mask 0 control, 1 test.
constexpr int pretrigger(int n, int mask) { return kPretriggerTable + 2 * (n - 1) + mask; }
}  // namespace laeffi

// /LACTRE/: eight pairs of bin counts (cos theta, phi) of the histogram
// groups A, B, C, D, E, F, -, per-track series.
extern fortran::Common<16> LACTRE;

void KOBWEL();

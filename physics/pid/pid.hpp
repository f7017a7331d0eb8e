// The b-tagging library (BT): the routines other subsystems call.
#pragma once
#include <utility>
#include <vector>

// Monte-Carlo truth: the TREE number of the mother of a TREE particle, 0
// when it has none or on error.
int BTMAMA(int itree);

// The identification package's lambda-finder cards, declared at the
// display's initialisation, and its set-up after the cards.
void IDLAIN();
void IDSETR();

// Electron ("EL") or muon ("MU") identification of CTRK track itrk with the
// cut groups isel (0 the standard set): iflag non-zero when it passes.
void IDPART(int itrk, const char* type, int isel, int& iflag);
// Photon-conversion finder for track itrk (ictddx 1: with the normalised
// dE/dx cut); pair: four words describing the pair; iflag 0 none, 1 close
// partner only, 2 conversion, 3 conversion at large radius.
void IDGCON(int itrk, int ictddx, float* pair, int& iflag);
// K0-short candidates: the tracks of their daughters, at most max.
void IDK0CT(int& n, int* list, int max);
// The Lambda finder: fills the candidate list.
void IDLAID();

// /IDLAVR/: word 1 the number of candidates; candidate j in words 8j-6 to
// 8j+1, its two tracks words 8j-4 and 8j-3.
namespace idlavr {
constexpr int kMaxCandidates = 20;
constexpr int kWords = 8 * kMaxCandidates + 1;
float* words();  // words 1..kWords (index 0 unused)
}  // namespace idlavr

// The answers the package gives until it is built: nothing identified unless
// a test sets them.
namespace idanswers {
struct Answers {
  std::vector<int> electrons, muons, k0_tracks;
  std::vector<std::pair<int, int>> conversions;  // track, flag
  std::vector<std::pair<int, int>> lambdas;      // the two tracks
};
Answers& answers();
}  // namespace idanswers

// The end-cap prints of the current event: tracks with their points, every
// cluster, the unused clusters and the layer-by-quadrant hit summary.
#pragma once
#include <string>

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// /MEDLIN/: the hit list of the prints: word 1 the number of hits (at most
// 4000), then four tables of 4000 words (quadrant identifier, coordinate at
// the reference plane, cluster words 3 and 7); word 16002 the track count.
inline fortran::Common<16002> MEDLIN;
XTAVO_JOB_BLOCK(MEDLIN);
namespace medlin {
constexpr int kMaxHits = 4000;
constexpr int kCount = 1;  // then the tables' first words
constexpr int kQid = 2, kXycor = 4002, kStrips = 8002, kCharge = 12002, kTracks = 16002;
}  // namespace medlin

void METRPR(int ISEG, int IFLAG, int NMINX, int NMINY, int MAXS);
void MECLPR(const std::string& LABEL, float QDID, float XY, float Z, int INDEX, float RESI);
void MEFIQD(float XY, float Z, float& QDID);
void MECLDB();
void MEUNPR();
void MEDPAT(const std::string& LABEL);
// The raw data of end IEND (1 -Z, 2 +Z, 0 both) and quadrant IQUAD (0 all).
void MEMONI(int IEND, int IQUAD);

// Helpers the MM routines share: the banks they read and the words of an
// MM track.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "muon/mm/mm.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace mm::detail {

// The checked reads of the store: live, nl, nd, link, iword, rword.
using namespace zebra::bank;

constexpr double kTwoPi = 6.283185;
constexpr int kMMS = 119;  // /RCLINK/ word of the statistics bank MMS
constexpr int kMMC = 80;   // /RCLINK/ word of the constants bank MMC

inline int mu() { return live(RCLINK.I(lk::kMU)) ? RCLINK.I(lk::kMU) : 0; }
inline int mm_bank() { return live(RCLINK.I(lk::kMM)) ? RCLINK.I(lk::kMM) : 0; }
inline int mb_bank() { return link(mu(), 1); }
inline int me_bank() { return link(mu(), 2); }
inline int mms() { return live(RCLINK.I(kMMS)) ? RCLINK.I(kMMS) : 0; }
// Adds n to word k of the statistics bank, when it has that word.
inline void count(int k, int n = 1) {
  if (const int l = mms(); k >= 1 && k <= nd(l))
    IQ(l + k) = static_cast<int32_t>(static_cast<uint32_t>(IQ(l + k)) + static_cast<uint32_t>(n));
}
// The hit records (four words from word 31) a track bank can hold.
inline int room(int l) { return std::max(0, (nd(l) - 30) / 4); }
// Coordinate c of MBMC: radius, azimuth and z; false when MBMC has no such
// coordinate.
inline bool coordinate(int lmc, int c, double& r, double& phi, double& z) {
  const long long wpc = iword(lmc, 2), o = 4 + (static_cast<long long>(c) - 1) * wpc;
  if (c < 1 || wpc < 4 || o + 4 > nd(lmc)) return false;
  const int w = static_cast<int>(o);
  r = iword(lmc, w + 2) * 1e-4, phi = iword(lmc, w + 3) * 1e-6, z = iword(lmc, w + 4) * 1e-4;
  return true;
}
// Azimuth brought into 0 to 2 pi.
inline double fold_phi(double phi) { return phi < 0 ? phi + kTwoPi : phi; }
// A decimal digit of a track code: 0 units, 1 tens, ...
inline int digit(int code, int pos) {
  for (int k = 0; k < pos; ++k) code /= 10;
  return code % 10;
}
// Reads three consecutive real words of a bank into v.
inline void vec3(int l, int k, float* v) {
  for (int i = 0; i < 3; ++i) v[i] = rword(l, k + i);
}

// Books an MMTR of nd data words at the head of the chain and counts it in
// MM word 1; its address is /MMLINK/ word 3.
int book_track(int ndata);
// The bank held in /MMLINK/ word lengthened by nwords data words; its
// address afterwards.
int lengthen(int word, int nwords);
// The unused-cluster bank MEUN of end-cap projection p (1-4), 0 when absent,
// and the number of cluster records it holds (five words each from word 18).
int meun(int p);
int clusters(int lun);

}  // namespace mm::detail

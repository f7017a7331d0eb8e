// FDET blocks: the forward calorimeter clusters of both sides, each with the
// packed drift-chamber words of the chambers in front of it, and the
// end-cap (FE) clusters ordered by energy.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "dst/dst.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "framework/services.hpp"
#include "zebra/zebra.hpp"
#include "dst/bank_words.hpp"
#include "fortran/job_state.hpp"

namespace {

using namespace zebra::bank;

constexpr float kPiFe = 3.1415925f;  // the end-cap conversions use this value
constexpr int kMaxClusters = 10;     // calorimeter clusters over both sides
constexpr int kMaxFe = 8;            // end-cap clusters a side
constexpr int kHitWords = 12;        // words of one drift-chamber hit

// The forward detector's blocks: the link areas /FDLINK/ and /FTLINK/ and
// the geometry /FDGCON/.
fortran::Common<60>& fdlink() { return services.FDLINK(); }
fortran::Common<40>& ftlink() { return services.FTLINK(); }
fortran::Common<20>& fdgcon() { return services.FDGCON(); }

// /FDLINK/ words.
constexpr int kProcessed = 28;  // + side: processed-data bank
constexpr int kFeBank = 31;     // + side
constexpr int kFtBank = 35;     // + side
constexpr int kWorkLink = 51;   // the cluster being stored
// /FTLINK/ words.
constexpr int kHitHeader = 11;
constexpr int kSegHeader = 30;


// The cluster chain is followed through /FDLINK/ while blocks are stored,
// and storing may move banks: the block is a link area of the store. The
// words already set survive the registration.
bool g_fdlink_declared = false;
void forget_fdlink() { g_fdlink_declared = false; }
XTAVO_JOB_RESET(forget_fdlink, kDst)

void register_fdlink() {
  if (g_fdlink_declared) return;
  g_fdlink_declared = true;
  fortran::Common<60>& block = fdlink();
  fortran::Common<60> keep = block;
  MZLINK(GCBANK.I(gcbank::IXSTOR), "/FDLINK/", block.I(1), block.I(1), block.I(60));
  block = keep;
}

int processed(int side) { return side == 1 || side == 2 ? fdlink().I(kProcessed + side) : 0; }

using FdetWords = qg::BlockWords<5, 11>;

// Quadrant 1-4 of an angle in degrees, counted from 0 with truncation; a
// value without a quadrant (not finite, far out of range) gives 0.
int quadrant(float phideg) {
  float q = phideg / 90.0f;
  if (!(std::fabs(q) < 1.0e9f)) return 0;
  return static_cast<int>(std::trunc(q)) % 4 + 1;
}

// One calorimeter cluster K of a side as FDET block nfcl + 1.
void fd_cluster(int side, int k, int& nfcl) {
  float z = std::fabs(fdgcon().R(7 + side));
  float bkm = rword(k, 13);
  int32_t status = IQ(k);
  int32_t sour;
  if (bkm <= 0.0f) {
    sour = 2097168;
    if (!(status & (1 << 12))) sour += 64;
    if (!(status & (7 << 6))) sour += 128;
  } else {
    sour = 2097176;
    int64_t digits = std::llabs(static_cast<int64_t>(iword(k, 1)));
    if (digits % 10 != 0) sour |= 1 << 8;
    if (digits / 10 % 10 != 0) sour |= 1 << 7;
    if (digits / 100 % 10 != 0) sour |= 1 << 6;
  }
  sour |= status & (7 << 15);

  float thet = std::atan(std::fabs(rword(k, 5)) / z);
  float tfk = std::atan(std::fabs(rword(k, 11)) / z);
  if (side == 2) {
    thet = fortran::pi<float> - thet;
    tfk = fortran::pi<float> - tfk;
  }
  float phideg = rword(k, 7);
  int32_t idti[2], ipad[2];
  QGFTPK(side, quadrant(phideg), idti, ipad);
  if (idti[0] || idti[1] || ipad[0] || ipad[1]) sour |= 1 << 2;

  FdetWords w;
  w.I(QGFIPA.JFSOUR, sour);
  w.I(QGFIPA.JFDTI1, idti[0]);
  w.I(QGFIPA.JFDTI2, idti[1]);
  w.I(QGFIPA.JFPAD1, ipad[0]);
  w.I(QGFIPA.JFPAD2, ipad[1]);
  w.R(QGFRPA.JFE, rword(k, 3));
  w.R(QGFRPA.JFDE, rword(k, 4));
  w.R(QGFRPA.JFTHET, thet);
  w.R(QGFRPA.JFDTHE, rword(k, 6) / z);
  w.R(QGFRPA.JFPHI, std::fmod(phideg, 360.0f) * fortran::pi<float> / 180.0f);
  w.R(QGFRPA.JFDPHI, rword(k, 8) * fortran::pi<float> / 180.0f);
  w.R(QGFRPA.JFEPRE, rword(k, 9));
  w.R(QGFRPA.JFEFK, rword(k, 10));
  w.R(QGFRPA.JFTFK, tfk);
  w.R(QGFRPA.JFPHFK, std::fmod(rword(k, 12), 360.0f) * fortran::pi<float> / 180.0f);
  w.R(QGFRPA.JFBKM, bkm);
  int ni, nr;
  w.store("FDET", ++nfcl, QGFIPA.NFI, QGFRPA.NFR, ni, nr);
}

// Packed distance of a hit from the wire: at most 10 bits.
int32_t packed_d(float x) {
  double v = (static_cast<double>(x) + 1.5) / 3.0;
  if (!(v >= 1.0)) return 0;  // negative and undefined distances pack as 0
  return v >= 1023.0 ? 1023 : static_cast<int32_t>(v);
}

// Packed ratio: at most 9 bits.
int32_t packed_r(float r) {
  double v = 500.0 * std::fabs(static_cast<double>(r) + 0.001);
  if (!(v >= 1.0)) return 0;
  return v >= 511.0 ? 511 : static_cast<int32_t>(v);
}

}  // namespace

void QGFDET(int& nfcl) {
  register_fdlink();
  nfcl = 0;
  // No forward top bank: the forward detectors were not reconstructed in
  // this event (the input had no data of theirs), which is no fault of FD.
  const int lfo = RCLINK.I(lk::kFO);
  if (lfo <= 0 || IQ(lfo - 2) < 1 || LQ(lfo - 1) <= 0) return;
  for (int side = 1; side <= 2; ++side) {
    if (processed(side) <= 0) {
      REPORT("QGFDET", 90 + side, Severity::error, "No FD processed data found ");
      return;
    }
    int32_t& work = fdlink().I(kWorkLink);
    work = down(processed(side), 6);
    for (int k = 0, n = chain_length(work); k < n && live(work); ++k) {
      if (nfcl >= kMaxClusters)
        REPORT("QGFDET", 91, Severity::error, "Only " + fortran::field(fortran::I(3, nfcl)) + " FD Clusters stored");
      else
        fd_cluster(side, work, nfcl);
      work = LQ(work);
    }
    work = 0;
  }
  QGFDFE(nfcl);
}

void QGFDFE(int& nfcl) {
  QGFEPK(nfcl, 1);
  QGFEPK(nfcl, 2);
}

void QGFEPK(int& nfcl, int iside) {
  register_fdlink();
  int lpd = processed(iside);
  if (lpd <= 0) return;
  fdlink().I(kFeBank + iside) = down(lpd, 1);
  int lfe = fdlink().I(kFeBank + iside);
  if (lfe <= 0) return;
  float count = rword(lfe, 1);
  if (!(count >= 1.0f && count < kMaxFe + 1.0f)) return;
  int n = static_cast<int>(count);
  int complete = (nd(lfe) - 1) / 6;  // records the bank really holds
  if (n > complete) n = complete;

  struct Fe {
    float e, de, th, dth, ph, dph;
  } fe[kMaxFe];
  int order[kMaxFe];
  int nord = 0;
  for (int j = 0; j < n; ++j) {
    int b = 1 + 6 * j;
    Fe& c = fe[j];
    c.e = rword(lfe, b + 1);
    c.de = rword(lfe, b + 2);
    c.th = rword(lfe, b + 3) / 1000.0f;
    if (iside == 2) c.th = kPiFe - c.th;
    c.dth = rword(lfe, b + 4) / 1000.0f;
    c.ph = rword(lfe, b + 5) * kPiFe / 180.0f;
    c.dph = rword(lfe, b + 6) * kPiFe / 180.0f;
    // Before the first one already ordered with smaller or equal energy.
    int p = 0;
    while (p < nord && !(fe[order[p]].e <= c.e)) ++p;
    for (int q = nord; q > p; --q) order[q] = order[q - 1];
    order[p] = j;
    ++nord;
  }
  for (int o = 0; o < nord; ++o) {
    const Fe& c = fe[order[o]];
    FdetWords w;
    w.I(QGFIPA.JFSOUR, 1);
    w.R(QGFRPA.JFE, c.e);
    w.R(QGFRPA.JFDE, c.de);
    w.R(QGFRPA.JFTHET, c.th);
    w.R(QGFRPA.JFDTHE, c.dth);
    w.R(QGFRPA.JFPHI, c.ph);
    w.R(QGFRPA.JFDPHI, c.dph);
    int ni, nr;
    w.store("FDET", ++nfcl, QGFIPA.NFI, QGFRPA.NFR, ni, nr);
    if (ni != QGFIPA.NFI || nr != QGFRPA.NFR)
      REPORT("QGFEPK", 1, Severity::error,
          "Failed to make FE DST block; Nwds(I,R) =" + fortran::format(fortran::I(2, ni), "/", fortran::I(2, QGFIPA.NFI),
                                                                      fortran::I(2, nr), "/", fortran::I(2, QGFRPA.NFR)));
  }
}

// Six planes: the inner chamber's two, then the outer chamber's four. A
// plane with exactly one hit (or any outer plane when the outer chamber has
// exactly one segment) packs its distance and ratio; the others pack 0.
void QGFTPK(int iside, int iquad, int32_t* idti, int32_t* ipad) {
  idti[0] = idti[1] = ipad[0] = ipad[1] = 0;
  int nseg = 0;
  int32_t nh1[4], nh2[2];
  float x1[4], r1[4], x2[2], r2[2];
  QGFTQG(iside, iquad, nseg, nh1, x1, r1, nh2, x2, r2);
  for (int p = 0; p < 6; ++p) {
    bool inner = p < 2;
    int k = inner ? p : p - 2;
    bool use = inner ? nh2[k] == 1 : (nh1[k] == 1 || nseg == 1);
    if (!use) continue;
    float x = inner ? x2[k] : x1[k];
    float r = inner ? r2[k] : r1[k];
    int word = p / 3, shift = 10 * (p % 3);
    idti[word] |= packed_d(x) << shift;
    ipad[word] |= packed_r(r) << shift;
    if (r < 0.0f) ipad[word] |= 1 << (shift + 9);
  }
}

// The hits of the chambers in front of quadrant iquad of side iside: the
// outer chamber (4 planes) into nh1, x1, r1 with its segment count nseg,
// the inner chamber (2 planes) into nh2, x2, r2.
void QGFTQG(int iside, int iquad, int& nseg, int32_t* nh1, float* x1, float* r1, int32_t* nh2, float* x2,
            float* r2) {
  nseg = 0;
  for (int k = 0; k < 4; ++k) {
    nh1[k] = 0;
    x1[k] = r1[k] = 0.0f;
  }
  for (int k = 0; k < 2; ++k) {
    nh2[k] = 0;
    x2[k] = r2[k] = 0.0f;
  }
  static constexpr int kChamber[2][4] = {{4, 1, 2, 3}, {1, 4, 3, 2}};
  if (iside < 1 || iside > 2 || iquad < 1 || iquad > 4) return;
  int i = kChamber[iside - 1][iquad - 1];
  fortran::Common<40>& ft = ftlink();
  fdlink().I(kFtBank + iside) = down(processed(iside), 3);
  int lft = fdlink().I(kFtBank + iside);
  ft.I(kHitHeader) = down(lft, 1);
  ft.I(kSegHeader) = down(lft, 4);
  nseg = iword(ft.I(kSegHeader), i + 4);
  int lseg = nseg > 0 ? down(ft.I(kSegHeader), i + 4) : 0;
  int32_t nh[4];
  float v2[12], v3[12];
  QGFTHG(0, down(ft.I(kHitHeader), i), nh, v2, v3);
  for (int k = 0; k < 2; ++k) {
    nh2[k] = nh[k];
    x2[k] = v2[k];
    r2[k] = v3[k];
  }
  QGFTHG(lseg, down(ft.I(kHitHeader), i + 4), nh, v2, v3);
  for (int k = 0; k < 4; ++k) {
    nh1[k] = nh[k];
    x1[k] = v2[k];
    r1[k] = v3[k];
  }
}

// Per plane k of the chamber's hit bank lchamb: nh(k) the number of hits,
// v2(k) and v3(k) the distance and ratio of the hit used (hit 1, or the hit
// the first segment of lseg names for the plane; 0 when there is none). A
// reference link of lchamb holds the position after which the plane's
// hits follow, 12 words each; link 1 of lseg the position of its hit
// numbers. v2 and v3 hold 12 words, the planes after the fourth cleared.
void QGFTHG(int lseg, int lchamb, int32_t* nh, float* v2, float* v3) {
  for (int k = 0; k < 12; ++k) v2[k] = v3[k] = 0.0f;
  for (int k = 0; k < 4; ++k) nh[k] = 0;
  if (!live(lchamb)) return;
  const int lidx = live(lseg) ? link(lseg, 1) : 0;
  auto store_word = [](int64_t a) { return a >= 1 && a < kGcbankWords - 30 ? IQ(static_cast<int>(a)) : 0; };
  for (int k = 1; k <= 4; ++k) {
    nh[k - 1] = iword(lchamb, k);
    int j = !live(lseg) ? 1 : lidx > 0 ? store_word(static_cast<int64_t>(lidx) + k) : 0;
    const int64_t first = link(lchamb, k);
    if (j < 1 || j > nh[k - 1] || first < lchamb || first + static_cast<int64_t>(j) * kHitWords > lchamb + nd(lchamb)) continue;
    const int b = static_cast<int>(first + static_cast<int64_t>(j - 1) * kHitWords);
    float den = Q(b + 2) + Q(b + 6);
    v2[k - 1] = Q(b + 9);
    v3[k - 1] = den > 0.0f ? Q(b + 10) / den : 0.0f;
  }
}

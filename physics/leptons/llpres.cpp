// The LL preselections (charged tracks, clusters, muon end-cap segments),
// the multihadron and cosmic-ray vetoes with the veto ntuple, and the user
// preselection, veto and classes.
#include <cmath>
#include <string>
#include <vector>

#include "dst/blk.hpp"
#include "dst/dst.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "kernlib/kernlib.hpp"
#include "physics/leptons/llsel.hpp"

namespace {

bool on(int w) { return LLCONS.I(w) == 1; }
int32_t& TI(int w) { return LLTRAI.I(w); }
float& TR(int w) { return LLTRAR.R(w); }
float& PT(int k, int i) { return LLTRAR.R(llt::ptrak(k, i)); }
// VDOTN divides the scalar product by both vector lengths, so the momenta in words 1 to 3 can go
// in unnormalised.
float cosine(int i, int j) { return VDOTN(LLTRAR.rat(llt::ptrak(1, i)), LLTRAR.rat(llt::ptrak(1, j)), 3); }
// Entries of the accepted electromagnetic clusters.
int first_cluster() { return TI(llt::kNctr) + 1; }
// Tracks and clusters share one table. With 4 tracks and 3 accepted clusters, entries 1 to 4 are
// the tracks and 5 to 7 the clusters.
int last_cluster() { return TI(llt::kNctr) + CLGLOB.I(clg::kNeca); }

}  // namespace

void ll::book_row_ntuple(int id, const std::string& title, const std::vector<std::string>& tags, int nprime) {
  HCDIR("//PAWC/LL", " ");
  std::string top(LLNAME, 12);
  // The name is padded with blanks to 12 characters. For an all-blank name npos + 1 wraps to 0 and
  // the whole string is erased.
  top.erase(top.find_last_not_of(' ') + 1);
  const std::string file = "//" + top + "/LL";
  const bool disk = hbook::has_file_directory(file);
  if (disk) HCDIR(file, " ");
  HCDIR("//PAWC/LL", " ");
  // A blank path keeps the rows in memory. The current directory is //PAWC/LL again here, so the
  // ntuple is booked there in both cases.
  HBOOKN(id, title, int(tags.size()), disk ? file : " ", nprime, tags);
}

void LLSCD() {
  const int n = TI(llt::kNhipt);
  if (n >= LLCUCD.I(1) && n <= LLCUCD.I(2)) SBIT1(LLCODE(), 1);
}

// Bit 2 is set either by enough high-energy clusters alone or by one medium-energy cluster with a
// normal cluster far enough away in angle; the first such pair ends the search.
void LLSEC() {
  if (TI(llt::kNhigh) >= LLCUEC.I(1)) {
    SBIT1(LLCODE(), 2);
    return;
  }
  for (int i = first_cluster(); i <= last_cluster(); ++i) {
    // For clusters this slot marks medium energy; for tracks the same slot marks cosmic quality,
    // as LLVCO uses it.
    if (TI(llt::kCosm + i) != 1) continue;  // medium-energy cluster
    for (int j = first_cluster(); j <= last_cluster(); ++j) {
      if (j == i || TI(llt::kNorm + j) != 1) continue;
      if (cosine(i, j) < LLCUEC.R(2)) {
        SBIT1(LLCODE(), 2);
        return;
      }
    }
  }
}

void LLSME() {
  const int n = qg::count(qg::kMUON);
  if (n < 1) return;
  int count[2] = {0, 0};
  // The large start value keeps an end without segments from passing the distance cut, although
  // its count of 0 is within the limit.
  float dmin[2] = {10000.0f, 10000.0f};
  for (int k = 1; k <= n; ++k) {
    qg::Blk b;
    if (!b.fetch(qg::kMUON, k) || b.I(QGMIPA.JMKODE) % 100 != 20) continue;
    const float th = b.R(QGMRPA.JMMTHE), ph = b.R(QGMRPA.JMPHI);
    const float x = b.R(QGMRPA.JMX), y = b.R(QGMRPA.JMY), z = b.R(QGMRPA.JMZ);
    // The segment is followed back along its direction to z = 0; d is then its distance from the
    // beam line in that plane.
    const float zt = z * std::tan(th);
    const float dx = x - std::cos(ph) * zt, dy = y - std::sin(ph) * zt;
    const float d = std::sqrt(dx * dx + dy * dy);
    const int end = std::cos(th) > 0.0f ? 0 : 1;
    ++count[end];
    if (d < dmin[end]) dmin[end] = d;
  }
  // Each end is judged alone, and one good end is enough to set bit 3.
  for (int e = 0; e < 2; ++e)
    if (dmin[e] < LLCUME.R(2) && count[e] <= LLCUME.I(1)) SBIT1(LLCODE(), 3);
}

void LLVQQ() {
  const int nn = CLGLOB.I(clg::kNnorm), ne = CLGLOB.I(clg::kNeca);
  if (nn > LLCUQQ.I(1) || ne > LLCUQQ.I(2) || nn + ne > LLCUQQ.I(3)) SBIT1(LLCODE(), 5);
  if (LLNTUP.I(lln::kNvet) == 1) {
    LLNVET.R(9) = float(nn);
    LLNVET.R(10) = float(ne);
  }
}

// The time-of-flight code (1 to 16) and the track code (32, 64) are built separately, then
// combined by the mode in LLCUCO word 13 into veto bit 6. Words 2, 13, 14, 17, 19 and 20 of LLNVET
// must be set for the event before the call.
void LLVCO() {
  // TOF part.
  int tof = 0;
  if (LLCUCO.I(5) >= 1) {
    const float tmin = LLNVET.R(13), vel = LLNVET.R(14), tbest = LLNVET.R(17);
    const bool tout = tbest < LLCUCO.R(6) || tbest > LLCUCO.R(7);
    // A TMIN of 999 or more means no usable time difference. Codes 1, 2 and 4 can add up, while 8
    // and 16 stand alone, 16 being the case where word 2 is zero.
    if (tmin < 999.0f) {
      tof = LLCUCO.R(1) < tmin && tmin < LLCUCO.R(2) ? 1 : 0;
      if (LLCUCO.I(8) >= 1 && tout) tof += 2;
      if (LLCUCO.R(3) < vel && vel < LLCUCO.R(4)) tof += 4;
    } else if (LLNVET.I(2) == 0) {
      tof = 16;
    } else {
      tof = tout ? 8 : 0;
    }
  }
  // Track part over the pairs of cosmic-quality tracks.
  LLNVET.I(4) = LLNVET.I(5) = 0;
  int trk = 0, best_i = 0, best_j = 0;
  const int nctr = TI(llt::kNctr);
  if (TI(llt::kNcosm) >= 2) {
    // These are references into the ntuple row, so the minima start from whatever the words hold
    // on entry and the results are stored without a copy.
    float& d0min = LLNVET.R(19);
    float& z0min = LLNVET.R(20);
    auto boundary = [](int i) {
      const float s = TR(llt::kPhiSect + i);
      return s < 0.5f || s > 14.5f || std::fabs(s - 7.0f) < 0.5f;
    };
    for (int i = 1; i <= nctr; ++i) {
      if (TI(llt::kCosm + i) != 1) continue;
      for (int j = i + 1; j <= nctr; ++j) {
        // Pairs closer than about 18 degrees are skipped.
        if (TI(llt::kCosm + j) != 1 || !(cosine(i, j) < 0.95f)) continue;
        const float d0 = std::fabs(TR(llt::kD0 + i)) + std::fabs(TR(llt::kD0 + j));
        if (d0 < d0min) {
          d0min = d0;
          best_i = i;
          best_j = j;
        }
        // The z0 values are added with their signs, so +12 and -11.5 give 0.5. The smallest sum
        // may come from another pair than the smallest d0.
        const float z0 = TR(llt::kZ0 + i) + TR(llt::kZ0 + j);
        if (std::fabs(z0) < std::fabs(z0min)) z0min = z0;
        const float ci = TR(llt::kCosDip + i), cj = TR(llt::kCosDip + j);
        // A dip cosine at or below -998 means no value; one such track switches both tracks of the
        // pair to the other cosine.
        const bool barrel = ci > -998.0f && cj > -998.0f
                                ? std::fabs(ci) < 0.8f && std::fabs(cj) < 0.8f
                                : std::fabs(TR(llt::kCosChosen + i)) < 0.8f &&
                                      std::fabs(TR(llt::kCosChosen + j)) < 0.8f;
        if (barrel) LLNVET.I(4) = 1;
        if (boundary(i) || boundary(j)) LLNVET.I(5) = 1;
      }
    }
    if (best_i == 0) {
      // No pair lowered d0min, so both the loose and the tight condition count as met (32 + 64).
      trk = 96;
    } else {
      if (d0min > LLCUCO.R(9) || std::fabs(z0min) > LLCUCO.R(10)) trk += 32;
      if (d0min > LLCUCO.R(11) || std::fabs(z0min) > LLCUCO.R(12)) trk += 64;
    }
  }
  const bool loose = trk & 32, tight = trk & 64, barrel = LLNVET.I(4) != 0;
  bool veto = false;
  // Modes 5 and 6 ask less or different evidence in the barrel than outside it. A mode outside 1
  // to 6 never vetoes.
  switch (LLCUCO.I(13)) {
    case 1: veto = tof > 0; break;
    case 2: veto = loose; break;
    case 3: veto = tof > 0 || loose; break;
    case 4: veto = tof > 0 && loose; break;
    case 5: veto = barrel ? tof > 0 : tof > 0 && loose; break;
    case 6: veto = barrel ? tof > 0 && tight : tof > 0 && loose; break;
    default: break;
  }
  if (veto) SBIT1(LLCODE(), 6);
  // For example, a time code of 5 with the loose track bit and a veto gives 5 + 32 + 128 = 165.
  LLNVET.I(3) = tof + trk + (veto ? 128 : 0);
  if (LLNTUP.I(lln::kNvet) != 1) return;
  LLNVET.R(6) = float(CLGLOB.I(clg::kRun));
  LLNVET.R(7) = float(CLGLOB.I(clg::kEvent));
  LLNVET.R(11) = float(LLNVET.I(2));
  LLNVET.R(12) = float(LLNVET.I(3));
  LLNVET.I(1) = 1;
  if (best_i != 0) {
    float phi = TR(llt::kPhi + best_i);
    // Folding by half a turn gives both legs of a through-going track the same angle: 250 becomes
    // 70.
    if (phi > 180.0f) phi -= 180.0f;
    LLNVET.R(18) = phi;
    LLNVET.R(22) = PT(4, best_i);
    LLNVET.R(23) = PT(4, best_j);
  }
  LLNVET.R(21) = barrel ? 1.0f : 0.0f;
}

// Must run after LLVCO and LLSUS, which set the two bits it works on.
void LLVUS() {
  if (JBIT(LLCODE(), 6)) SBIT0(LLCODE(), 12);
}

void LLSUS() {
  // The directory exists only with NTUP or STAT: no message at every event.
  if (hbook::has_directory("LL")) HCDIR("//PAWC/LL", " ");
  if (TI(llt::kNhipt) < 1) return;
  // Energy in the FD clusters.
  float efd = 0.0f;
  for (int i = TI(llt::kNtot) + 1; i <= TI(llt::kLastFd) && i <= kLlMax; ++i) {
    const float e = PT(4, i);
    qg::Blk f;
    const bool sour1 = f.fetch(qg::kFDET, TI(llt::kDst + i)) && JBIT(f.I(QGFIPA.JFSOUR), 1);
    // Clusters with source bit 1 count from 5.0, the others from 2.0: an energy of 3.0 is added
    // only without the bit.
    if (sour1 && e < 5.0f) continue;
    if (e >= 2.0f) efd += e;
  }
  const int nctr = TI(llt::kNctr), necal = qg::count(qg::kECAL);
  const float ecm = CLGLOB.R(clg::kEcm);
  int nele = 0, nmu = 0, nnarrow = 0;
  for (int i = 1; i <= nctr; ++i) {
    if (TI(llt::kHipt + i) != 1 || TR(llt::kPt + i) < 4.0f || std::fabs(TR(llt::kZ0 + i)) > 40.0f) continue;
    qg::Blk t;
    if (!t.fetch(qg::kCTRK, TI(llt::kDst + i))) continue;
    const int ieca = t.I(QGCIPA.JCIECA);
    if (ieca < 1) continue;
    if (ieca > necal) {
      REPORT("LLCUS", 1, Severity::warning,
             fortran::format("Illegal cluster number", fortran::I(6, ieca), " >", fortran::I(4, necal),
                             " pointed to by track number", fortran::I(3, TI(llt::kDst + i))));
      continue;
    }
    qg::Blk c;
    c.fetch(qg::kECAL, ieca);
    const float e = c.R(QGERPA.JEE);
    if (e < 0.05f) continue;
    const float p = PT(4, i);
    int type = 0;
    if (TI(llt::kMuBits + i) != 0) {
      type = 2;
    } else {
      // From half the centre-of-mass energy upwards the momentum is replaced by that half. With
      // ecm 91, p 60 and e 44 the ratio is 0.97 instead of 0.73.
      const float r = p >= ecm / 2.0f ? 2.0f * e / ecm : e / p;
      if (r > 0.5f && r < 2.0f && TI(llt::kHcLayers + i) < 999) type = 1;
    }
    if (type != 0) {
      float ptrk = 0.0f, eclu = 0.0f;
      for (int j = 1; j <= nctr; ++j)
        if (j != i && TI(llt::kNorm + j) == 1 && cosine(i, j) > 0.97f) ptrk += PT(4, j);
      for (int j = first_cluster(); j <= last_cluster(); ++j)
        if (TI(llt::kNorm + j) == 1 && cosine(i, j) > 0.97f) eclu += PT(4, j);
      // The cluster sum includes the track's own cluster, hence the subtraction of e. A lepton
      // candidate that is not isolated goes on to the narrow-track test.
      if (ptrk <= 0.3f && eclu - e <= 0.3f) {
        (type == 1 ? nele : nmu) += 1;
        continue;
      }
    }
    // Narrow isolated track.
    double v[4] = {PT(1, i), PT(2, i), PT(3, i), PT(4, i)};
    int nadd = 1;
    float ring = 0.0f;
    for (int j = 1; j <= nctr; ++j) {
      if (j == i || TI(llt::kNorm + j) != 1) continue;
      const float cj = cosine(i, j);
      if (cj > 0.96f) {
        for (int k = 0; k < 4; ++k) v[k] += PT(k + 1, j);
        ++nadd;
      } else if (cj > 0.71f) {
        ring += PT(4, j);
      }
    }
    // The ring between cosines 0.71 and 0.96 must be nearly empty, and the inner cone may hold at
    // most four tracks, this one included.
    if (ring > 0.3f || nadd > 4) continue;
    if (nadd >= 2) {
      const double m2 = v[3] * v[3] - v[0] * v[0] - v[1] * v[1] - v[2] * v[2];
      // Rounding can make m2 zero or negative, so the root is taken only above a small positive
      // value.
      if (m2 > 1e-7 && std::sqrt(m2) > 3.0) continue;
    }
    float ering = 0.0f;
    for (int j = first_cluster(); j <= last_cluster(); ++j) {
      const float cj = cosine(i, j);
      if (TI(llt::kNorm + j) == 1 && cj > 0.71f && cj <= 0.96f) ering += PT(4, j);
    }
    if (std::fabs(ering) > 0.3f) continue;
    ++nnarrow;
  }
  const bool balanced_ee =
      (nele == 1 || nele == 2) && nmu == 0 && TR(llt::kSumPt) < 3.0f && TI(llt::kNtot) <= 5;
  if (nele + nmu + nnarrow >= 1 && efd <= 2.0f && !balanced_ee) SBIT1(LLCODE(), 12);
}

// Must run after the classes have set their bits (LLCTP sets bit 10) and after LLSUS, so that an
// event already classified loses the user bit.
void LLCUS() {
  if (JBIT(LLCODE(), 8) || JBIT(LLCODE(), 9) || JBIT(LLCODE(), 10)) SBIT0(LLCODE(), 12);
}

void LLCLL() {}

void LLIVCO() {
  if (LLNTUP.I(lln::kNvet) != 1 || !on(llc::kNout)) return;
  // The 18 tags name words 6 to 23 of LLNVET in order: TMIN is the eighth tag and word 13. Moving
  // a tag means moving its word.
  ll::book_row_ntuple(500, "LL Veto ntuple",
                      {"RUN", "EVT", "LLCODE", "NNORM", "NECA", "NTOF", "ICFLAG", "TMIN", "VELOCITY", "TONE", "TTWO",
                       "TBEST", "PHI", "D0MIN", "Z0MIN", "BARREL", "PONE", "PTWO"},
                      1000);
}

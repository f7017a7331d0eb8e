// The routines through which other code reads CJ tracks, their hits with
// errors and residuals, their end points and the unassigned points. All of
// them find the banks from CD down, during the event's CJ processing or
// after it, with or without the working banks.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "tracking/jet/cj/cj.hpp"
#include "tracking/jet/jc/banks.hpp"
#include "tracking/jet/jc/jc.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using jc::link;

int cd() { return RCLINK.I(lk::kCD) > 0 ? RCLINK.I(lk::kCD) : 0; }

// CJ (link 2 of CD), stored in /RCLINK/ word 19.
int cj_top() {
  const int l = link(cd(), cdlink::kCJ);
  RCLINK.I(lk::kCJ) = l;
  return l;
}

// CJTM (link 4 of CJ), stored in /CJLBKS/ word 59.
int cjtm(int lcj) {
  const int l = link(lcj, cjtk::kTopLink);
  CJLBKS.I(cjl::kTM) = l;
  return l;
}

int ntracks(int tm) { return tm > 0 ? IQ(tm + cjtk::kTopCount) : 0; }

// The number of words a track's hit lists may be read for: the hit count
// of the track bank, bounded by the length of the list banks.
int hit_count(int tk, int nmax, int l1, int l2 = 0) {
  int n = zebra::bank::int_part(Q(tk + cjtk::kHits));
  if (n > nmax) n = nmax;
  if (n > jc::nd(l1)) n = jc::nd(l1);
  if (l2 > 0 && n > jc::nd(l2)) n = jc::nd(l2);
  return n < 0 ? 0 : n;
}

// Declares /CJLBKS/ for the duration of a routine when it is not declared
// already, and releases it at the end only then.
class TemporaryArea {
 public:
  TemporaryArea() : mine_(CJLBKS.I(1) == 0) {
    if (mine_) MZLINT(ixstor(), "CJLBKS", CJLBKS.I(1), CJLBKS.I(3), CJLBKS.I(59));
  }
  ~TemporaryArea() {
    if (mine_) CJLBKS.I(1) = 0;
  }
  TemporaryArea(const TemporaryArea&) = delete;
  TemporaryArea& operator=(const TemporaryArea&) = delete;

 private:
  bool mine_;
};

void decode(int32_t code, int& sect, int& pt, int& side) {
  const int a = std::abs(code);
  sect = a / 10000;
  pt = a % 10000;
  side = code < 0 ? -1 : 1;
}

// Loads the constants of sector isect when another one is loaded.
void load_sector(int isect) {
  if (CJCONS.I(1) == isect || isect < 1 || isect > 24) return;
  int found = 0;
  CJFCON(isect, found);
}

}  // namespace

void CJFPTP(int itrk, float* par, float* cov, int& ierr) {
  ierr = 1;
  if (cd() == 0) {
    REPORT("CJFPTP", 2, Severity::warning, "Could not access Top CD result bank");
    return;
  }
  const int tm = cjtm(cj_top());
  if (tm <= 0) {
    REPORT("CJFPTP", 1, Severity::error, "Could not access track parameter bank");
    return;
  }
  const int nt = ntracks(tm);
  if (nt < 1) {
    ierr = 0;
    return;
  }
  if (itrk < 1 || itrk > nt) {
    ierr = 2;
    REPORT("CJFPTP", 1, Severity::error, "Could not access track parameter bank");
    return;
  }
  const int tk = link(tm, itrk);
  if (tk <= 0 || jc::nd(tk) < 30) {
    REPORT("CJFPTP", 1, Severity::error, "Could not access track parameter bank");
    return;
  }
  for (int k = 0; k < 5; ++k) par[k] = Q(tk + cjtk::kHelix + k);
  for (int k = 0; k < 15; ++k) cov[k] = Q(tk + cjtk::kCov + k);
  ierr = 0;
}

void CJHITL(int itrk, int nmax, int& n, int32_t* codes) {
  n = 0;
  const int tm = cjtm(cj_top());
  const int nt = ntracks(tm);
  if (tm <= 0 || nt < 1) {
    REPORT("CJHITL", 1, Severity::error, " Track pointer list does not exist ");
    return;
  }
  if (itrk < 1 || itrk > nt) {
    REPORT("CJHITL", 2, Severity::warning, " Track asked is out of range");
    return;
  }
  const int tk = link(tm, itrk);
  const int tp = link(tk, 1);
  if (tk <= 0 || tp <= 0) {
    REPORT("CJHITL", 1, Severity::error, " Track pointer list does not exist ");
    return;
  }
  n = hit_count(tk, nmax, tp);
  for (int k = 1; k <= n; ++k) codes[k - 1] = IQ(tp + k);
}

void CJGETR(int itrk, int nmax, int& n, float* rres, float* zres, int& ierr) {
  n = 0;
  ierr = 1;
  const int tm = cjtm(cj_top());
  if (tm <= 0) {
    REPORT("CJGETR", 1, Severity::warning, " cannot access CJ track bank");
    return;
  }
  const int nt = ntracks(tm);
  if (nt < 1 || itrk < 1 || itrk > nt) {
    ierr = 0;
    return;
  }
  const int tk = link(tm, itrk);
  const int t1 = link(link(tk, 3), 1);
  const int tr = link(t1, 1), tz = link(t1, 2);
  if (tk <= 0 || tr <= 0 || tz <= 0) {
    REPORT("CJGETR", 1, Severity::warning, " cannot access CJ track bank");
    return;
  }
  n = hit_count(tk, nmax, tr, tz);
  for (int k = 1; k <= n; ++k) {
    rres[k - 1] = Q(tr + k);
    zres[k - 1] = Q(tz + k);
  }
  ierr = 0;
}

void CJGTEP(int itrk, int iend, float* p, float* d, float& a, float& b, float* v1, float* v2, int& ierr) {
  ierr = 1;
  if (cd() == 0) {
    REPORT("CJGTEP", 2, Severity::warning, " Top CD result bank not available");
    return;
  }
  const int tm = cjtm(cj_top());
  if (tm <= 0) {
    REPORT("CJGTEP", 1, Severity::error, " could not access end point bank");
    return;
  }
  const int nt = ntracks(tm);
  if (nt < 1) {
    ierr = 0;
    return;
  }
  if (itrk < 1 || itrk > nt || (iend != 1 && iend != 2)) {
    ierr = 2;
    REPORT("CJGTEP", 1, Severity::error, " could not access end point bank");
    return;
  }
  const int te = link(link(tm, itrk), cjtk::kLinkEnds);
  if (te <= 0 || jc::nd(te) < 18) {
    REPORT("CJGTEP", 1, Severity::error, " could not access end point bank");
    return;
  }
  const int o = iend == 1 ? cjte::kFirst : cjte::kLast;
  for (int k = 0; k < 3; ++k) {
    p[k] = Q(te + o + cjte::kPoint + k);
    d[k] = Q(te + o + cjte::kDir + k);
    v1[k] = 0;
    v2[k] = 0;
  }
  a = Q(te + o + cjte::kMomentum);
  b = Q(te + o + cjte::kArc);
  ierr = 0;
}

void CJEPGT(int itrk, float* p, float& dp, float& s, int& icode, int& ierr) {
  for (int k = 0; k < 3; ++k) p[k] = 0;
  dp = 0;
  s = 0;
  icode = 0;
  ierr = 1;
  const int lcj = RCLINK.I(lk::kCJ);
  if (lcj <= 0 || !jc::named(lcj, "CJ  ")) return;
  const int tm = cjtm(lcj);
  if (tm <= 0) return;
  if (itrk < 1 || itrk > ntracks(tm)) {
    ierr = 2;
    REPORT("CJEPGT", 1, Severity::warning, " invalid track number ");
    return;
  }
  const int te = link(link(tm, itrk), cjtk::kLinkEnds);
  if (te <= 0) return;
  if (jc::nd(te) < cjte::kStatus) {
    ierr = 3;
    REPORT("CJEPGT", 2, Severity::warning, " no end point information stored in bank ");
    return;
  }
  ierr = static_cast<int>(Q(te + cjte::kStatus));
  icode = static_cast<int>(Q(te + cjte::kEndCode));
  for (int k = 0; k < 3; ++k) p[k] = Q(te + cjte::kEndPoint + k);
  dp = Q(te + cjte::kEndError);
  s = Q(te + cjte::kLength);
}

void CJFAHI(int isect, int ipt, int /*iside*/, float* xyz, int /*mode*/, int& iok) {
  iok = 0;
  load_sector(isect);
  const int ht = link(cj_top(), 2);
  const int hs = link(ht, isect);
  CJLBKS.I(cjl::kHT) = ht;
  CJLBKS.I(cjl::kHS) = hs;
  for (int k = 1; k <= 6; ++k) CJLBKS.I(cjl::kHS + k) = link(hs, k);
  const int hx = link(hs, 1), hy = link(hs, 2), hz = link(hs, 3);
  if (hx <= 0 || hy <= 0 || hz <= 0 || ipt < 1 || ipt > jc::nd(hx) || ipt > jc::nd(hy) || ipt > jc::nd(hz)) {
    REPORT("CJFAHI", 1, Severity::error, "Bank link for point does not exist");
    return;
  }
  xyz[0] = Q(hx + ipt);
  xyz[1] = Q(hy + ipt);
  xyz[2] = Q(hz + ipt);
  if (xyz[0] <= -1.0e35f) {
    REPORT("CJFAHI", 2, Severity::error, " point is not assigned");
    return;
  }
  iok = 1;
}

namespace {

// Along one walk over hits, with no bank booked or dropped, what the
// sectors' banks gave for the hits before: the sector whose hit banks
// CJFAHI put last into the link area, found whole, and their addresses; the
// sector whose digit banks are in the link area, found whole, with the
// banks of the point errors and their lengths; the sector of
// the azimuth, resolution and z-error banks found for the point errors.
struct HitWalk {
  int hits = 0, hx = 0, hy = 0, hz = 0, nh = 0;
  int filled = 0, digits[5] = {}, nd[5] = {};
  int banks = 0, hf = 0, rf = 0;
  jc::ZBanks zb;
};

// CJFAHI along a walk: a further hit of the sector whose banks it found
// last is read from them (the link area holds them already).
void point_of(int isect, int ipt, float* xyz, int& iok, HitWalk& w) {
  if (isect != w.hits || ipt < 1 || ipt > w.nh) {
    CJFAHI(isect, ipt, 0, xyz, 2, iok);
    const int hx = CJLBKS.I(cjl::kHS + 1), hy = CJLBKS.I(cjl::kHS + 2), hz = CJLBKS.I(cjl::kHS + 3);
    const bool whole = isect >= 1 && isect <= 24 && hx > 0 && hy > 0 && hz > 0;
    w.hits = whole ? isect : 0;
    if (whole) w.hx = hx, w.hy = hy, w.hz = hz, w.nh = std::min({jc::nd(hx), jc::nd(hy), jc::nd(hz)});
    return;
  }
  iok = 0;
  load_sector(isect);
  xyz[0] = Q(w.hx + ipt);
  xyz[1] = Q(w.hy + ipt);
  xyz[2] = Q(w.hz + ipt);
  if (xyz[0] <= -1.0e35f) {
    REPORT("CJFAHI", 2, Severity::error, " point is not assigned");
    return;
  }
  iok = 1;
}

// CJFAEM's errors along a walk.
void point_errors(int isect, int ipt, float* e, int& iok, HitWalk& walk) {
  iok = 1;
  for (int k = 0; k < 9; ++k) e[k] = 0;
  if (isect < 1 || isect > 24) return;  // no such sector: no error known
  if (isect != walk.filled) {
    CJFDBP(isect);
    walk.filled = CJLBKS.I(4) > 0 ? isect : 0;
    for (int k = 0; k < 5; ++k) {
      const int l = CJLBKS.I(8 + k);
      walk.digits[k] = l;
      walk.nd[k] = l > 0 ? jc::nd(l) : 0;
    }
  }
  load_sector(isect);
  // Digit word `word` (8 wire, 9 drift time, 10 z, 11 charge, 12 flags) of the point.
  auto digit = [ipt, &walk](int word) {
    const int k = word - 8;
    return ipt >= 1 && ipt <= walk.nd[k] ? IQ(walk.digits[k] + ipt) : 0;
  };
  const int w = digit(8);
  if (w < 1 || w > 159) {
    using fortran::I;
    REPORT("CJFAEM", 1, Severity::warning,
           fortran::format("wire ", I(4, w), " out of range in sector", I(3, isect), " hit #", I(5, ipt)));
    return;
  }
  if (isect != walk.banks) {
    const int lcj = cj_top();
    walk.hf = link(link(link(lcj, 2), isect), 4);
    walk.rf = link(link(link(lcj, 5), isect), 16);
    walk.zb = jc::z_banks(isect);
    walk.banks = isect;
  }
  const int q = digit(11), f = digit(12);
  const float d = (CJSECT.R(123) + CJSECT.R(124)) / 2 * 0.01f * static_cast<float>(digit(9));
  // The local angle of the point.
  float psi = 0;
  const int hf = walk.hf;
  if (hf > 0 && ipt <= jc::nd(hf)) {
    const int nsect = CJSECT.I(1) > 0 ? CJSECT.I(1) : 24;
    const float beta = static_cast<float>(fortran::pi<double> / nsect);
    psi = Q(hf + ipt) - static_cast<float>(2 * isect - 1) * beta;
  }
  float sigma = 0, zvar = 0;
  if (CJCONS.R(369 + w + 160 * isect) <= 0) {
    const int rf = walk.rf;
    if (rf > 0 && ipt <= jc::nd(rf)) {
      sigma = Q(rf + ipt);
    } else {
      float dd = d;
      sigma = CJRFIF(dd) * CJCONS.R(jccard::kResDrift);
    }
    sigma *= CJLOPH(psi);
    if (q > 3200) sigma *= 10;
    if (q < 20) sigma *= 2;
    if (f & 3) sigma *= 10;
    if (f & 1048576) {
      sigma *= 2.25f;
    } else if (f & 497676) {
      sigma *= 1.28f;
    }
    const float z = 0.1f * static_cast<float>(digit(10));
    float sq = 0;
    jc::z_charge_error(walk.zb, isect, ipt, f, z, sq);
    if (JCZCTL.I(jczctl::kZTdif) == 0) {
      zvar = sq * sq;
    } else {
      float zt = 0, st = 0;
      jc::z_time(walk.zb, ipt, isect, zt, st);
      if (sq != 0 && st != 0) {
        zvar = 1 / (1 / (sq * sq) + 1 / (st * st));
      } else if (st != 0) {
        zvar = st * st;
      } else {
        zvar = sq * sq;
      }
    }
  }
  const float c = CJSECT.R(66 + 2 * (isect - 1)), s = CJSECT.R(18 + 2 * (isect - 1));
  e[0] = (s * sigma) * (s * sigma);
  e[1] = e[3] = -c * s * sigma * sigma;
  e[4] = (c * sigma) * (c * sigma);
  e[8] = zvar;
}

}  // namespace

void CJFAEM(int isect, int ipt, int /*imode*/, float /*psi*/, float* e, int& iok) {
  HitWalk walk;
  point_errors(isect, ipt, e, iok, walk);
}

void CJGETH(int nhit, const int32_t* codes, int mode, float* xyz, float* e, int& iok) {
  iok = 1;
  if (cd() == 0) {
    REPORT("CJGETH", 1, Severity::warning, " Top CD result bank not available");
    return;
  }
  if (cj_top() <= 0) {
    REPORT("CJGETH", 2, Severity::warning, " Top CJ result bank not available");
    return;
  }
  TemporaryArea area;
  HitWalk walk;
  for (int k = 0; k < nhit; ++k) {
    if (codes[k] == 0) {
      iok = 0;
      continue;
    }
    int sect, pt, side, ok = 0;
    decode(codes[k], sect, pt, side);
    point_of(sect, pt, xyz + 3 * k, ok, walk);
    if (ok == 0) iok = 0;
    if (mode == 2) {
      int ok2 = 0;
      point_errors(sect, pt, e + 9 * k, ok2, walk);
    }
  }
}

void CJGTRH(int itrk, int nmax, int mode, int& n, int32_t* codes, float* x, float* y, float* z, float* e6,
            int& ierr) {
  n = 0;
  ierr = 1;
  if (cjtm(cj_top()) <= 0) {
    REPORT("CJGTRH", 1, Severity::warning, " cannot access CJ track bank");
    return;
  }
  TemporaryArea area;
  CJHITL(itrk, nmax, n, codes);
  ierr = 0;
  HitWalk walk;
  for (int k = 0; k < n; ++k) {
    if (codes[k] == 0) {
      ierr = 1;
      continue;
    }
    int sect, pt, side, ok = 0;
    decode(codes[k], sect, pt, side);
    float p[3] = {0, 0, 0};
    point_of(sect, pt, p, ok, walk);
    if (ok == 0) ierr = 1;
    x[k] = p[0];
    y[k] = p[1];
    z[k] = p[2];
    if (mode == 2) {
      float em[9];
      int ok2 = 0;
      point_errors(sect, pt, em, ok2, walk);
      const int pick[6] = {0, 1, 4, 2, 5, 8};
      for (int j = 0; j < 6; ++j) e6[6 * k + j] = em[pick[j]];
    }
  }
}

void CJFMIS(int isect, int nmax, int32_t* list, int& n) {
  n = 0;
  const int lcj = cj_top();
  if (lcj <= 0) {
    REPORT("CJFMIS", 3, Severity::warning, "CJ result banks not reachable");
    return;
  }
  const int sm = link(lcj, 3);
  if (sm > 0) {
    const int mm = link(sm, 3);
    CJLBKS.I(cjl::kMM) = mm;
    if (mm <= 0) {
      REPORT("CJFMIS", 2, Severity::warning, "Unassigned points pointer not present");
      return;
    }
    const int mi = link(mm, isect);
    if (mi <= 0) return;
    const int m = IQ(mi + 1);
    if (m == 0) return;
    if (m < 1 || m > nmax || m > jc::nd(mi) - 1) {
      REPORT("CJFMIS", 1, Severity::warning, "Array dimension insufficient");
      return;
    }
    for (int k = 1; k <= m; ++k) list[k - 1] = IQ(mi + 1 + k);
    n = m;
    return;
  }
  const int ht = link(lcj, 2);
  const int hs = link(ht, isect);
  if (ht <= 0 || hs <= 0) {
    REPORT("CJFMIS", 4, Severity::warning, "Final Hit bank not present");
    return;
  }
  const int hc = link(hs, 5);
  if (hc <= 0) {
    REPORT("CJFMIS", 5, Severity::warning, "Final Hit codes bank not present");
    return;
  }
  int m = 0;
  for (int i = 1; i <= jc::nd(hc); ++i)
    if (IQ(hc + i) == 0) ++m;
  if (m > nmax) {
    REPORT("CJFMIS", 1, Severity::warning, "Array dimension insufficient");
    return;
  }
  for (int i = 1; i <= jc::nd(hc); ++i)
    if (IQ(hc + i) == 0) list[n++] = i;
}

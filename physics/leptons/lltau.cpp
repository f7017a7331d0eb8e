// The tau-pair class: normal tracks and accepted clusters grouped into
// cones around the most energetic objects, event quantities from them and
// eleven cuts; the tau-pair ntuple with the cone half-angle scan, the
// generated decays and the conversions found.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "dst/blk.hpp"
#include "dst/dst.hpp"
#include "dst/fixups/qgdx.hpp"
#include "fortran/format.hpp"
#include "fortran/units.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "kernlib/kernlib.hpp"
#include "libs/px.hpp"
#include "physics/leptons/leptons.hpp"
#include "physics/leptons/lltau.hpp"

using fortran::A;
using fortran::I;
using qg::Blk;

namespace {

constexpr int kMaxObj = 250, kMaxCone = 20;
int32_t& TI(int w) { return LLTRAI.I(w); }
float& TR(int w) { return LLTRAR.R(w); }
// Ntuple column n lies in word n + 1, because word 1 of the block is the fill flag.
float& col(int n) { return LLNCTP.R(n + 1); }
void warn(int code, const std::string& text) { REPORT("LLCTP", code, Severity::warning, text); }

float norm3(const float* p) { return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]); }

// The cones of one finder run.
struct Cones {
  int n = 0;
  // Cone number of each object, counted from 1, with 0 for an object in no cone. The sums below
  // hold four words per cone: momentum, then energy.
  int iass[kMaxObj] = {};
  float pch[4 * kMaxCone] = {}, pne[4 * kMaxCone] = {}, pall[4 * kMaxCone] = {}, q[kMaxCone] = {};
  int nch[kMaxCone] = {}, nne[kMaxCone] = {};
};

// The cone finder: seeds from the most energetic object down, each cone
// grown object by object along its moving axis, light cones dropped.
void find_cones(int n, const float* obj, const float* par, int maxc, Cones& c, bool charged_only, int& ierr) {
  // On return -1 means too many objects and an empty result. -2 means the cones ran out; those
  // already found are kept and stay valid.
  ierr = 0;
  c = Cones{};
  if (n > kMaxObj) {
    ierr = -1;
    return;
  }
  if (n <= 0) return;
  // par[0] is the cone half-angle in radians and par[1] the least energy a cone needs to survive.
  const float cmax = std::cos(par[0]);
  float e[kMaxObj];
  int order[kMaxObj];
  // Each object takes five floats: three momentum components, the energy, and the charge, where 0
  // marks a cluster.
  for (int i = 0; i < n; ++i) e[i] = obj[5 * i + 3];
  // The result is a list of object numbers counted from 1 in rising energy, so the loops below run
  // backwards and subtract 1.
  PXSORV(n, e, order, "I");
  auto add = [&](int cone, int i) {
    const float* o = obj + 5 * i;
    const bool track = o[4] != 0;
    for (int k = 0; k < 4; ++k) {
      c.pall[4 * cone + k] += o[k];
      (track ? c.pch : c.pne)[4 * cone + k] += o[k];
    }
    if (track) {
      ++c.nch[cone];
      c.q[cone] += o[4] > 0 ? 1.0f : -1.0f;
    } else {
      ++c.nne[cone];
    }
    c.iass[i] = cone + 1;
  };
  for (int s = n - 1; s >= 0; --s) {
    const int seed = order[s] - 1;
    if (c.iass[seed] != 0) continue;
    // Objects still free at this point stay unassigned; the cones made so far go through the
    // compaction as usual.
    if (c.n == maxc) {
      ierr = -2;
      break;
    }
    const int cone = c.n++;
    add(cone, seed);
    // Each pass adds at most one object and then starts again from the most energetic free one,
    // because the new axis can bring in objects refused before. It ends when a whole pass adds
    // nothing.
    for (bool grown = true; grown;) {
      grown = false;
      const float* ax = c.pall + 4 * cone;
      const float am = norm3(ax);
      for (int t = n - 1; t >= 0 && am > 0; --t) {
        const int i = order[t] - 1;
        if (c.iass[i] != 0) continue;
        const float* o = obj + 5 * i;
        if (!(o[3] > 0)) continue;
        // The object's energy serves as the length of its momentum, so entries without positive
        // energy are left out above; they can still become seeds.
        if ((o[0] * ax[0] + o[1] * ax[1] + o[2] * ax[2]) / (o[3] * am) > cmax) {
          add(cone, i);
          grown = true;
          // The scan must stop here: ax already points at the changed sums, while am is still the
          // length of the old axis.
          break;
        }
      }
    }
  }
  // Compaction.
  int m = 0, renum[kMaxCone + 1] = {};
  // Surviving cones move down in place, which works because m never exceeds k. If cone 2 of three
  // is dropped, cone 3 becomes 2 and renum is 0, 1, 0, 2.
  for (int k = 0; k < c.n; ++k) {
    if (c.pall[4 * k + 3] < par[1] || (charged_only && c.nch[k] == 0)) continue;
    renum[k + 1] = m + 1;
    for (int w = 0; w < 4; ++w) {
      c.pall[4 * m + w] = c.pall[4 * k + w];
      c.pch[4 * m + w] = c.pch[4 * k + w];
      c.pne[4 * m + w] = c.pne[4 * k + w];
    }
    c.q[m] = c.q[k];
    c.nch[m] = c.nch[k];
    c.nne[m] = c.nne[k];
    ++m;
  }
  for (int k = m; k < c.n; ++k) {
    for (int w = 0; w < 4; ++w) c.pall[4 * k + w] = c.pch[4 * k + w] = c.pne[4 * k + w] = 0;
    c.q[k] = 0;
    c.nch[k] = c.nne[k] = 0;
  }
  // renum[0] is 0, so free objects stay free, and members of dropped cones become free too.
  for (int i = 0; i < n; ++i) c.iass[i] = renum[c.iass[i]];
  c.n = m;
}

// A cone's content code, its parts above 100 replaced by 99.
float content(int cone, float q, int nch, int nne) {
  int aq = std::abs(int(std::lround(q))), nc = nch, nn = nne;
  auto cap = [&](int& v, int code, const char* what) {
    if (v <= 100) return;
    warn(code, fortran::format(A(what), " in cone", I(1, cone), " gt 100. ", I(5, v)));
    v = 99;
  };
  cap(nn, 11, "Ncls");
  cap(nc, 12, "Ntrk");
  cap(aq, 13, "Chg ");
  // Charge -1 with 3 tracks and 2 clusters gives -10302. A neutral cone has a positive code.
  const int v = 10000 * aq + 100 * nc + nn;
  return float(q < 0 ? -v : v);
}

// |z| of the thrust axis of the entries, 999.9 without entries or on an
// error (reported with code and text).
float thrust_z(int n, int dim, const float* p, int code, const char* text) {
  if (n <= 0) return 999.9f;
  float thr = 0, axis[3] = {0, 0, 0};
  int ir = 0;
  PXTTH3(n, dim, p, thr, axis, ir);
  if (ir != 0) {
    warn(code, fortran::format(text, I(4, ir)));
    return 999.9f;
  }
  return std::fabs(axis[2]);
}

}  // namespace

void LLCONT(int n, const float* obj, const float* par, int maxc, int& ncone, int* iass, float* pch, float* pne,
            float* pall, float* qcone, int* nch, int* nne, int& ierr) {
  // Static to keep the arrays off the stack; find_cones clears it at the start of each run. LLCONF
  // does the same.
  static Cones c;
  find_cones(n, obj, par, std::min(maxc, kMaxCone), c, false, ierr);
  ncone = c.n;
  // With too many objects only ncone (0) and ierr are set and the caller's arrays keep their
  // contents. After -2 the cones found are still copied out.
  if (ierr == -1) return;
  std::copy(c.iass, c.iass + n, iass);
  for (int k = 0; k < c.n; ++k) {
    for (int w = 0; w < 4; ++w) {
      pch[4 * k + w] = c.pch[4 * k + w];
      pne[4 * k + w] = c.pne[4 * k + w];
      pall[4 * k + w] = c.pall[4 * k + w];
    }
    qcone[k] = c.q[k];
    nch[k] = c.nch[k];
    nne[k] = c.nne[k];
  }
}

// Unlike LLCONT, this drops cones without a track and returns only the total momenta and the track
// counts.
void LLCONF(int n, const float* obj, const float* par, int maxc, int& ncone, int* iass, float* pall, int* nch,
            int& ierr) {
  static Cones c;
  find_cones(n, obj, par, std::min(maxc, kMaxCone), c, true, ierr);
  ncone = c.n;
  if (ierr == -1) return;
  std::copy(c.iass, c.iass + n, iass);
  for (int k = 0; k < c.n; ++k) {
    for (int w = 0; w < 4; ++w) pall[4 * k + w] = c.pall[4 * k + w];
    nch[k] = c.nch[k];
  }
}

// Uses the first two cones only. On a non-zero ierr cosavr is left as it was, so the caller must
// preset or replace it. With fewer than two cones acol is 999.9.
void LLTDIR(int ncone, const float* p, float& cosavr, float& acol, int& ierr) {
  ierr = 0;
  if (ncone <= 0) {
    ierr = 3;
    acol = 999.9f;
    return;
  }
  const float a1 = norm3(p);
  if (ncone == 1) {
    if (a1 > 1e-20f) cosavr = std::fabs(p[2]) / a1;
    else ierr = 2;
    acol = 999.9f;
    return;
  }
  const float a2 = norm3(p + 4);
  float d[3];
  // The difference of the unit vectors is the mean axis of two opposite cones: (0,0,1) and
  // (0,0,-1) give (0,0,2) and cosavr 1. A vanishing momentum contributes nothing.
  for (int k = 0; k < 3; ++k) d[k] = (a1 < 1e-20f ? 0 : p[k] / a1) - (a2 < 1e-20f ? 0 : p[4 + k] / a2);
  const float ad = norm3(d);
  if (ad > 1e-20f) cosavr = std::fabs(d[2]) / ad;
  else ierr = 1;
  float a;
  if (a1 > 1e-20f && a2 > 1e-20f) {
    const float x = (p[0] * p[4] + p[1] * p[5] + p[2] * p[6]) / (a1 * a2);
    // This is the deviation from back to back: x = -1 gives 0 and x = 0 gives 90 degrees. Values
    // at or below -1 from rounding take the 0 branch and never reach acos.
    a = x > -1 ? std::acos(std::min(1.0f, -x)) : 0.0f;
  } else {
    REPORT("LLTDIR", 1, Severity::warning, "Too small vis to calc. acol");
    a = 3.14159f;
  }
  acol = a / 3.14159f * 180;
}

// Two lookups lead from a track to its cone: iobj gives its object number and icone the cone of
// that object, all counted from 1 with 0 for none. Results are returned for cones 1 and 2 only.
void LLMUFI(const int* iobj, const int* icone, float* res1, float* res2, int& ierr) {
  ierr = 0;
  int mu[kMaxCone + 1] = {}, ft[kMaxCone + 1] = {}, cz[kMaxCone + 1] = {}, ax[kMaxCone + 1] = {},
      st[kMaxCone + 1] = {};
  const bool gnrl = QGSFUN.I(17) > 0;
  for (int i = 1; i <= std::min(TI(llt::kNctr), kLlMax); ++i) {
    const int j = iobj[i];
    if (j <= 0) continue;
    const int k = icone[j];
    if (k <= 0 || k > kMaxCone) continue;
    if (TI(llt::kMuBits + i) > 0) ++mu[k];
    const int h = TI(llt::kDst + i);
    int e = 0;
    QGDXBT(h, 3, -3, e);
    Blk t;
    const bool have = h > 0 && t.fetch(qg::kCTRK, h);
    if (have && JBIT(t.I(QGCIPA.JCFTYP), 6)) ++ft[k];
    // Without this flag the three chamber counts stay 0, and so does res1.
    if (gnrl) {
      if (have && t.I(QGCIPA.JCNHCZ) > 0) ++cz[k];
      if (TI(llt::kCvHits + i) > 0) ++ax[k];
      if (TI(llt::kCvStereo + i) > 0) ++st[k];
    }
  }
  for (int k = 1; k <= 2; ++k) {
    auto c = [](int v) { return std::min(v, 127); };
    // Each count is capped at 127 to fit its 7-bit field. Counts of 2, 3 and 1 give 32768 + 384 +
    // 1 = 33153, and the largest value, 21 bits, is still exact in a float.
    res1[k - 1] = float(16384 * c(st[k]) + 128 * c(ax[k]) + c(cz[k]));
    res2[k - 1] = float(128 * c(mu[k]) + c(ft[k]));
  }
}

void LLSTTP(int& istat) {
  const int32_t dets = CRO.I(cro::header(hword::kDets)), trgs = CRO.I(cro::header(hword::kTrgs));
  const int pos[8] = {1, 3, 5, 7, 11, 15, 27, 31};
  int d[8], t[8];
  for (int g = 0; g < 8; ++g) {
    d[g] = JBYT(dets, pos[g], 2);
    t[g] = JBYT(trgs, pos[g], 2);
  }
  // One row for each of the levels 1 to 3, with the columns in the order of pos; an entry is the
  // least status accepted, and 0 accepts any.
  const int det[3][8] = {{2, 2, 0, 3, 3, 3, 0, 0}, {2, 2, 0, 3, 3, 3, 0, 3}, {3, 3, 2, 3, 3, 3, 0, 3}};
  const int trg[3][6] = {{0, 0, 0, 0, 0, 0}, {0, 2, 0, 3, 2, 3}, {0, 3, 0, 3, 3, 3}};
  auto met = [&](int l) {
    for (int g = 0; g < 6; ++g)
      if (d[g] < det[l][g] || t[g] < trg[l][g]) return false;
    // From level 2 on, the last two detector groups are alternatives: one of them at 3 is enough.
    // Their trigger states are not used.
    if (l >= 1 && d[6] < 3 && d[7] < det[l][7]) return false;
    return true;
  };
  // The strictest level is tried first, so istat is the highest level met, or 0.
  istat = met(2) ? 3 : met(1) ? 2 : met(0) ? 1 : 0;
}

void LLICTP() {
  const bool nctp = LLNTUP.I(lln::kNctp) == 1, stat = LLCONS.I(llc::kStat) == 1;
  if (!nctp && !stat) return;
  HCDIR("//PAWC/LL", " ");
  if (nctp && LLCONS.I(llc::kNout) == 1) {
    // Stored in the histogram file's LL directory; the row writer finds it
    // under //PAWC/LL.
    std::string top(LLNAME, 12);
    top.erase(top.find_last_not_of(' ') + 1);
    const std::string dir = "//" + top + "/LL";
    static constexpr std::string_view kTags[] = {
        "nrun", "nevt", "ecm", "istat", "itrig", "llcode", "iseltp", "cosavr", "costhr", "cthree", "cthrpp",
        "nclstrk", "rshw", "rtrk", "ntof", "dtfmin", "d0min", "z0avr", "ncone", "acol", "pcon1x", "pcon1y",
        "pcon1z", "ppcon1", "econ1x", "econ1y", "econ1z", "eecon1", "ncone1", "pcon2x", "pcon2y", "pcon2z",
        "ppcon2", "econ2x", "econ2y", "econ2z", "eecon2", "ncone2", "pcon3x", "pcon3y", "pcon3z", "ppcon3",
        "econ3x", "econ3y", "econ3z", "eecon3", "ncone3", "pttrk", "ptcls", "cemis", "cpmis", "efwdr", "efwdl",
        "pttrfd", "ierror", "numbha", "zorfil", "detst1", "detst2", "trgst1", "trgst2", "afail", "nctcn1",
        "nmucn1", "nctcn2", "nmucn2", "ntgcnv", "ptgcnv", "ngvtx", "radgc", "rmingc", "distgc", "xydgc", "thdgc",
        "copgc", "amsgc", "dedxp1", "dedxp2", "ieppc1", "ieppc2", "nmctau", "nmcgam", "nmcgat", "nmcdcm",
        "nmcdcp", "idmcdm", "idmcdp", "ngmcok", "ngmcno", "ntmcnv", "nmvtx", "ptmcnv", "idgmc1", "idgmc2",
        "resrv1", "pxmctm", "pymctm", "pzmctm", "ppmctm", "pxmctp", "pymctp", "pzmctp", "ppmctp", "exmcg1",
        "eymcg1", "ezmcg1", "eemcg1", "exmcg2", "eymcg2", "ezmcg2", "eemcg2", "pxmcdm", "pymcdm", "pzmcdm",
        "ppmcdm", "pxmcdp", "pymcdp", "pzmcdp", "ppmcdp"};
    // The col() numbers in LLCTP are positions in this list, so a tag inserted in the middle
    // shifts all later columns. Data stop at column 80, ieppc2; the rest describes generated
    // particles.
    static_assert(std::size(kTags) == 119);
    const int ncol = LLNTUP.I(lln::kData) == 1 ? 80 : 119;
    std::vector<std::string> tags;
    for (int k = 0; k < ncol; ++k) tags.emplace_back(kTags[k]);
    HBOOKN(1000, "LL tau pair ntuple", ncol, dir, 20000, tags);
  }
  if (stat) {
    HBOOK1(1001, "LL tau pairs: event failed this cut", 17, 0.5f, 17.5f, 0.0f);
    HBOOK1(1002, "LL tau pairs: event failed only this cut", 17, 0.5f, 17.5f, 0.0f);
    HBOOK1(1003, "LL tau pairs: other", 5, 0.5f, 5.5f, 0.0f);
  }
}

// Builds the object list, derives event sums and cones, applies the cuts and sets bit 10 when no
// counted cut fails. It then decides on the ntuple row and fills its columns, the histograms and
// the list of written events. The cosmic and muon-pair bits and the preselection bits are read
// from the event code, so those steps must come first.
void LLCTP() {
  static float obj[5 * kMaxObj];
  static Cones cones;
  int32_t& code = LLCODE();
  Blk g;
  g.fetch(qg::kGNRL, 1);
  const int nrun = g.I(QGGIPA.JGIRUN), nevt = g.I(QGGIPA.JGIEVT);
  const float ecm = CLGLOB.R(clg::kEcm);
  const int cosmic = JBIT(code, 6), mupair = JBIT(code, 9);
  float d0min = 99.99f, z0sum = 0;
  const float emax = 1.5f * TR(llt::kEbeam);
  const bool data = LLNTUP.I(lln::kData) == 1;
  int ierror = 0, ntrk = 0, ncls = 0, n = 0;
  int iobj[kLlMax + 1] = {};

  // The object list: normal tracks (energies capped), accepted clusters.
  // Counts beyond the arrays: an entry past the 250th overflows the list.
  for (int i = 1; i <= TI(llt::kNctr) && ierror == 0; ++i) {
    // The tables end at kLlMax, so later entries cannot be read; they matter only when the list is
    // already full, where they count as an overflow.
    if (i > kLlMax && n < kMaxObj) break;
    if (i <= kLlMax && TI(llt::kNorm + i) <= 0) continue;
    if (n == kMaxObj) {
      warn(1, "array filled with tracks");
      ierror = 2;
      break;
    }
    float* o = obj + 5 * n;
    const float e = TR(llt::ptrak(4, i));
    // Momentum and energy shrink by the same factor, so the direction is kept: with a beam energy
    // of 45 the cap is 67.5, and a track of 135 is scaled by 0.5.
    const float f = e > emax ? emax / e : 1.0f;
    for (int k = 0; k < 3; ++k) o[k] = TR(llt::ptrak(k + 1, i)) * f;
    o[3] = e > emax ? emax : e;
    o[4] = TR(llt::kQ + i);
    // Stored after the increment, so object numbers start at 1 and 0 means the track is not in the
    // list.
    iobj[i] = ++n;
    ++ntrk;
    const float d0 = TR(llt::kD0 + i);
    // The smallest distance is kept with its sign; without tracks the start value 99.99 remains.
    if (std::fabs(d0) < std::fabs(d0min)) d0min = d0;
    z0sum += TR(llt::kZ0 + i);
  }
  for (int i = std::max(TI(llt::kNctr), 0) + 1; i <= TI(llt::kNtot) && ierror == 0; ++i) {
    if (i > kLlMax && n < kMaxObj) break;
    if (i <= kLlMax && TI(llt::kNorm + i) <= 0) continue;
    if (n == kMaxObj) {
      warn(2, "array filled with clusters ");
      ierror = 3;
      break;
    }
    float* o = obj + 5 * n;
    for (int k = 0; k < 4; ++k) o[k] = TR(llt::ptrak(k + 1, i));
    o[4] = 0;
    ++n;
    ++ncls;
  }
  const float z0avr = z0sum / float(std::max(1, ntrk));

  // Event quantities, cones and cuts (not on a list overflow).
  float rshw = 0, rtrk = 0, pttrk = 0, ptcls = 0, cemis = 999.9f, cpmis = 999.9f, efwdr = 0, efwdl = 0,
        pttrfd = 0, costhr = 999.9f, cosavr = 999.9f, acol = 999.9f;
  int nchc = 0, nneu = 0, count = 0, pattern = 0;
  int ich[kMaxObj] = {};
  struct Kept {
    float pch[4] = {}, pne[4] = {}, pall[4] = {}, q = 0;
    int nch = 0, nne = 0;
  };
  Kept kept[kMaxCone], third;
  int32_t* F = LLCTTP.at(lltp::kClass);
  const int32_t* Act = LLCTTP.at(lltp::kModes);
  for (int i = 0; i < 17; ++i) F[i] = 0;
  if (ierror == 0) {
    float ch[3] = {0, 0, 0}, ne[3] = {0, 0, 0}, fd[3] = {0, 0, 0}, ech = 0, ene = 0;
    for (int j = 0; j < n; ++j) {
      const float* o = obj + 5 * j;
      float* v = o[4] == 0 ? ne : ch;
      (o[4] == 0 ? ene : ech) += o[3];
      for (int k = 0; k < 3; ++k) v[k] += o[k];
    }
    rshw = ene / ecm;
    rtrk = ech / ecm;
    pttrk = std::hypot(ch[0], ch[1]);
    ptcls = std::hypot(ne[0], ne[1]);
    // The minus sign gives the direction of the momentum that would balance the cluster sum; the
    // next line does the same for tracks.
    if (norm3(ne) > 1e-20f) cemis = -ne[2] / norm3(ne);
    if (norm3(ch) > 1e-20f) cpmis = -ch[2] / norm3(ch);
    for (int i = std::max(TI(llt::kNtot), 0) + 1; i <= std::min(TI(llt::kLastFd), kLlMax); ++i) {
      if (TI(llt::kNorm + i) <= 0) continue;
      (TR(llt::ptrak(3, i)) >= 0 ? efwdr : efwdl) += TR(llt::ptrak(4, i));
      for (int k = 0; k < 3; ++k) fd[k] += TR(llt::ptrak(k + 1, i));
    }
    pttrfd = std::hypot(ch[0] + fd[0], ch[1] + fd[1]);
    costhr = thrust_z(n, 5, obj, 3, "bad return code from PXTH3, IR = ");

    int ierr = 0;
    if (n > 0) {
      // The card gives the half-angle in degrees and the least cone energy as a fraction of the
      // centre-of-mass energy.
      const float par[2] = {LLCUTP.R(16) * 3.1415925f / 180, LLCUTP.R(17) * ecm};
      find_cones(n, obj, par, kMaxCone, cones, false, ierr);
      for (int c = 0; c < cones.n; ++c) {
        Kept x;
        for (int w = 0; w < 4; ++w) {
          x.pch[w] = cones.pch[4 * c + w];
          x.pne[w] = cones.pne[4 * c + w];
          x.pall[w] = cones.pall[4 * c + w];
        }
        x.q = cones.q[c];
        x.nch = cones.nch[c];
        x.nne = cones.nne[c];
        // Cones without tracks are only counted, and the one with the most cluster energy competes
        // for the third place. Cones with tracks are renumbered without gaps, and ich follows the
        // new numbers.
        if (x.nch == 0) {
          ++nneu;
          if (x.pne[3] > third.pne[3]) third = x;
          continue;
        }
        kept[nchc++] = x;
        for (int j = 0; j < n; ++j)
          if (cones.iass[j] == c + 1) ich[j] = nchc;
      }
      // Charged cones beyond the second compete for the same place, also by their cluster energy.
      for (int c = 2; c < nchc; ++c)
        if (kept[c].pne[3] > third.pne[3]) third = kept[c];
      // Running out of cones is treated as an error here too: no cuts are applied and bit 10 is
      // not set.
      if (ierr != 0) {
        warn(4, fortran::format("bad return code from LLCONE, IR = ", I(4, ierr)));
        ierror = 1;
      }
    }
    if (ierror == 0) {
      float p[4 * kMaxCone];
      for (int c = 0; c < nchc; ++c)
        for (int w = 0; w < 4; ++w) p[4 * c + w] = kept[c].pall[w];
      int e = 0;
      cosavr = costhr;
      LLTDIR(nchc, p, cosavr, acol, e);
      // With no usable cone axis the thrust axis takes over.
      if (e != 0) cosavr = costhr;
      const auto& W = LLCUTP;
      F[0] = mupair > W.I(1);
      F[1] = rshw > W.R(2);
      F[2] = cosavr > W.R(3) && rshw + rtrk > W.R(4) && rshw > W.R(5);
      F[3] = rshw + rtrk < W.R(6);
      F[4] = cosavr > W.R(7);
      F[5] = cosavr < W.R(8) && cosmic != 0;
      F[6] = std::fabs(d0min) > W.R(9) || std::fabs(z0avr) > W.R(10);
      F[7] = ntrk >= W.I(11);
      F[8] = ntrk + ncls >= W.I(12);
      // Both limits are exclusive: 1 and 4 would accept two or three charged cones.
      F[9] = nchc <= W.I(13) || nchc >= W.I(14);
      // With fewer than two charged cones acol is 999.9, which fails any ordinary limit.
      F[10] = acol > W.R(15);
      for (int i = 0; i < 17; ++i) {
        // The pattern records every failed cut whatever its mode, while count follows the modes: 1
        // counts a failure, 2 counts a pass, and other values ignore the cut.
        if (F[i] == 1) pattern |= 1 << i;
        if ((Act[i] == 1 && F[i] == 1) || (Act[i] == 2 && F[i] == 0)) ++count;
      }
      if (count == 0) SBIT1(code, 10);
    }
  }
  // On an error exit the cut flags, count and pattern are zero.
  if (ierror != 0) {
    for (int i = 0; i < 17; ++i) F[i] = 0;
    count = pattern = 0;
    if (ierror != 1) nchc = nneu = 0, third = Kept{};
  }

  // The ntuple decision.
  int32_t& fill = LLNCTP.I(1);
  // A flag already set on entry is kept, and the card choice then has no effect.
  if (LLNTUP.I(lln::kNctp) == 1 && fill == 0) {
    switch (LLCUTP.I(18)) {
      case 0: fill = 1; break;
      // Bits 1 to 3 are the track, cluster and muon end-cap preselections; the next choice also
      // asks that the multihadron veto, bit 5, is off.
      case 1: fill = JBYT(code, 1, 3) != 0; break;
      case 2: fill = JBYT(code, 1, 3) != 0 && !JBIT(code, 5); break;
      case 3: fill = JBIT(code, 10); break;
      // Keeps events that pass or nearly pass. Count is also 0 after an error, so those events are
      // filled as well.
      case 4: fill = count <= 2; break;
      default: break;
    }
  }
  const bool filled = fill != 0, entries = n > 0;
  // The block keeps its contents between events, so columns that are filled only under conditions
  // get their no-value marks first.
  col(10) = col(11) = 999.9f;
  for (int c = 63; c <= 66; ++c) col(c) = 999.0f;
  col(62) = -999999.0f;
  for (int c : {67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 88, 89, 93, 94}) col(c) = 0;
  if (filled && entries) {
    float ch[4 * kMaxObj], ne[4 * kMaxObj];
    int nc = 0, nn = 0;
    for (int j = 0; j < n; ++j) {
      float* d = obj[5 * j + 4] == 0 ? ne + 4 * nn++ : ch + 4 * nc++;
      std::copy(obj + 5 * j, obj + 5 * j + 4, d);
    }
    col(11) = thrust_z(nc, 4, ch, 6, "bad return code from PXTH3(P), IR = ");
    col(10) = thrust_z(nn, 4, ne, 7, "bad return code from PXTH3(E), IR = ");
    int icone[kMaxObj + 1] = {};
    for (int j = 0; j < n; ++j) icone[j + 1] = ich[j];
    float r1[2], r2[2];
    int e = 0;
    LLMUFI(iobj, icone, r1, r2, e);
    col(63) = r1[0];
    col(64) = r2[0];
    col(65) = r1[1];
    col(66) = r2[1];

    // The cone half-angle scan: where the cone-count and acollinearity
    // result changes below and above the card's angle.
    const float w0 = LLCUTP.R(16);
    const float emin = LLCUTP.R(17) * ecm;
    // Repeats the cone search at another half-angle and applies only the cone-count and
    // acollinearity cuts, with cones lacking a track dropped as in the main selection.
    auto pass = [&](float a) {
      const float par[2] = {a * 0.017453292f, emin};
      static Cones sc;
      int ir = 0;
      find_cones(n, obj, par, kMaxCone, sc, true, ir);
      if (ir != 0)
        REPORT("LLCTP", 5, ir == -2 ? Severity::info : Severity::warning,
               fortran::format("bad return code from LLCONE, IR = ", I(4, ir)));
      float p[4 * kMaxCone];
      for (int c = 0; c < sc.n; ++c)
        for (int w = 0; w < 4; ++w) p[4 * c + w] = sc.pall[4 * c + w];
      float cs = 0, ac = 999.9f;
      int e2 = 0;
      LLTDIR(sc.n, p, cs, ac, e2);
      return sc.n > LLCUTP.I(13) && sc.n < LLCUTP.I(14) && !(ac > LLCUTP.R(15));
    };
    const bool n0 = F[9] == 0 && F[10] == 0;
    auto side = [&](float dir) {
      // If the result 32 degrees away equals that at the card's angle, no change is looked for and
      // 999 is returned.
      if (pass(w0 + dir * 32) == n0) return 999.0f;
      float a = w0 + dir * 16, step = 16;
      bool last = pass(a);
      // Halving steps of 8, 4, 2 and 1 degrees move outwards while the result is unchanged and
      // back once it differs. From 35 with a change at 45.5 the angles are 51, 43, 47, 45 and 46.
      for (int h = 0; h < 4; ++h) {
        step /= 2;
        a += (last == n0 ? dir : -dir) * step;
        last = pass(a);
      }
      return a;
    };
    const float lo = side(-1), up = side(+1);
    const double af = 1000.0 * std::round(double(lo)) + std::round(double(up));
    // Lower and upper angles are packed as 1000 * lo + up, positive if the card's angle passes
    // both cuts: 20 and 46 give 20046 or -20046.
    col(62) = float(n0 ? af : -af);
  }
  if (!data && filled) LLMCTP();
  if (filled && entries) {
    for (int m = 1; m <= 3; ++m) {
      LLGCON(m, emax);
      if (!data && count <= 2) {
        // The totals are kept separately for each of the three modes, and only for simulated
        // events failing at most two counted cuts.
        LLGCST.I(m) += LLGCTP.I(llg::kTrueEl);
        LLGCST.I(4 + m) += LLGCTP.I(llg::kOther);
        LLGCST.I(8 + m) += int(col(90));
      }
    }
    const bool any = LLGCTP.I(llg::kNcand) > 0;
    // Read after the loop, so these columns describe the state left by the call with mode 3.
    col(67) = float(LLGCTP.I(llg::kNmatch));
    col(68) = LLGCTP.R(llg::kEmatch);
    col(69) = float(1000 * LLGCTP.I(llg::kClass + 1) + LLGCTP.I(llg::kNcand));
    if (any) {
      const int rw[] = {llg::kRad, llg::kRmin, llg::kQual, llg::kDxy, llg::kDth, llg::kCosop, llg::kMass,
                        llg::kDxp1, llg::kDxp2};
      for (int k = 0; k < 9; ++k) col(70 + k) = LLGCTP.R(rw[k] + 1);
      col(79) = float(LLGCTP.I(llg::kObj1 + 1));
      col(80) = float(LLGCTP.I(llg::kObj2 + 1));
    }
    if (!data) {
      col(88) = float(LLGCTP.I(llg::kTrueEl));
      col(89) = float(LLGCTP.I(llg::kOther));
      col(93) = float(LLGCTP.I(llg::kTru1 + 1));
      col(94) = float(LLGCTP.I(llg::kTru2 + 1));
    }
  }

  // The remaining columns.
  int istat = 0;
  LLSTTP(istat);
  col(1) = float(nrun);
  col(2) = float(nevt);
  col(3) = ecm;
  col(4) = float(istat);
  col(5) = float(TI(llt::kTrigWords));
  col(6) = float(code);
  col(7) = float(pattern);
  col(8) = cosavr;
  col(9) = costhr;
  // Tracks in the thousands, clusters below: 4 and 7 give 4007. Column 19 packs the neutral and
  // charged cones the same way.
  col(12) = float(1000 * ntrk + ncls);
  col(13) = rshw;
  col(14) = rtrk;
  col(15) = float(LLNVET.I(2));
  col(16) = LLNVET.R(13);
  col(17) = d0min;
  col(18) = z0avr;
  col(19) = float(1000 * nneu + nchc);
  col(20) = acol;
  const Kept* cs[3] = {nchc >= 1 ? &kept[0] : nullptr, nchc >= 2 ? &kept[1] : nullptr, &third};
  const Kept none;
  for (int c = 0; c < 3; ++c) {
    // A missing cone is written as zeros, so its columns never show an earlier event. Each cone
    // takes nine columns, starting at 21, 30 and 39.
    const Kept& k = cs[c] ? *cs[c] : none;
    for (int w = 0; w < 4; ++w) {
      col(21 + 9 * c + w) = k.pch[w];
      col(25 + 9 * c + w) = k.pne[w];
    }
    col(29 + 9 * c) = content(c + 1, k.q, k.nch, k.nne);
  }
  col(48) = pttrk;
  col(49) = ptcls;
  col(50) = cemis;
  col(51) = cpmis;
  col(52) = efwdr;
  col(53) = efwdl;
  col(54) = pttrfd;
  col(55) = float(ierror);
  col(56) = 0;
  col(57) = float(CLGLOB.I(clg::kFill));
  col(58) = float(JBYT(CLGLOB.I(clg::kDets), 1, 16));
  col(59) = float(JBYT(CLGLOB.I(clg::kDets), 17, 16));
  col(60) = float(JBYT(CLGLOB.I(clg::kTrgs), 1, 16));
  col(61) = float(JBYT(CLGLOB.I(clg::kTrgs), 17, 16));

  if (LLCONS.I(llc::kStat) == 1) {
    HCDIR("//PAWC/LL", " ");
    for (int i = 0; i < 17; ++i) {
      const bool counted = (Act[i] == 1 && F[i] == 1) || (Act[i] == 2 && F[i] == 0);
      if (!counted || ierror != 0) continue;
      HF1(1001, float(i + 1), 1.0f);
      // Here count is 1 and this cut is counted, so it is the only one against the event.
      if (count == 1) HF1(1002, float(i + 1), 1.0f);
    }
    // Bin 1 takes every event, 2 the selected, 3 the rejected, 4 the errors and 5 the rows filled;
    // bins 2 to 4 therefore add up to bin 1.
    HF1(1003, 1.0f, 1.0f);
    if (ierror == 0) HF1(1003, count == 0 ? 2.0f : 3.0f, 1.0f);
    else HF1(1003, 4.0f, 1.0f);
    if (filled) HF1(1003, 5.0f, 1.0f);
  }
  if (data && filled) {
    // The list of written data events; an unconnected unit goes to
    // "fort.77" as Fortran would have it.
    if (!fortran::uopened(77)) fortran::uopen(77, fortran::OpenSpec{});
    fortran::uwrite_line(77, fortran::format(I(12, nrun), I(12, nevt)));
  }
}

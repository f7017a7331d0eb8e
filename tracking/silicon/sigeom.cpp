// Silicon geometry: the detector period of a run, the link area and bank
// formats, the default geometry of each period and the lookups of barrels,
// ladder sides, readout parameters and global corners.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/framework.hpp"
#include "framework/reports.hpp"
#include "tracking/silicon/detail/siutil.hpp"
#include "zebra/generation.hpp"

namespace {

using si::detail::debug;
using si::detail::find;
using si::detail::find_below;
using zebra::bank::down;
using zebra::bank::iword;
using zebra::bank::live;
using zebra::bank::nd;
using zebra::bank::rword;

// Single-precision constants of the builder.
constexpr float kTwoPi = 6.2831855f;
constexpr float kDegrees = 57.2957763671875f;

// The default tables of one build, period-1 values changed for the period.
struct Defaults {
  int ibarrl[2][4] = {{1, 11, 33, 3}, {2, 14, 42, 3}};
  float rbarrl[2][6] = {{0, 0, 0, 6.085f, 0.03f, 9.0f}, {0, 0, 0, 7.515f, 0.03f, 9.0f}};
  float rladdr[22] = {3.5f,   0.0f,   32.0f, 3.3f,   0.03f, 6.0f,  640,    629,    0.005f, 0.075f, -1.575f,
                      2.914f, 1.575f, -2.936f, 640,  584,   0.01f, 0.075f, -1.586f, 2.925f, 1.564f, -2.925f};
  static constexpr float radvii[2][2] = {{6.054f, 6.0825f}, {7.546f, 7.5175f}};
  static constexpr float raviii[2][2] = {{6.0352f, 6.0652f}, {7.3942f, 7.3642f}};
  float delphi[2] = {0, 0};
  float z0 = -6.025f, zstep = 6.025f;

  Defaults(int period, bool exp7) {
    if (period == 2) {
      ibarrl[0][1] = 22, ibarrl[1][1] = 28, ibarrl[0][2] = 66, ibarrl[1][2] = 84;
      rbarrl[0][3] = 6.06825f, rbarrl[1][3] = 7.53175f;
      rbarrl[0][4] = rbarrl[1][4] = 0.05f;
      rladdr[4] = 0.025f;
      z0 = -6.045f, zstep = 6.045f;
    } else if (period == 3) {
      ibarrl[0][1] = 48, ibarrl[1][1] = 60, ibarrl[0][2] = 120, ibarrl[1][2] = 150;
      rbarrl[0][3] = 6.0502f, rbarrl[1][3] = 7.3792f;
      rbarrl[0][4] = rbarrl[1][4] = 0.05f;
      rbarrl[0][5] = rbarrl[1][5] = 15.0f;
      rladdr[2] = 18.0f, rladdr[4] = 0.025f;
      delphi[0] = 5.5f, delphi[1] = 7.5f;
      z0 = exp7 ? -6.045f : -12.09f, zstep = 6.045f;
    }
  }
};

void set_angles(int l, const float* a) {
  for (int k = 0; k < 6; ++k) Q(l + 8 + k) = a[k];
}

// The ladder sides of one barrel: the r-phi ladders, then in periods 2 and
// 3 their z sides, the chain sorted by code.
void build_barrel(const Defaults& d, int period, int ib, int& counter) {
  const int div = ixcons();
  const int b = ib - 1;
  const int n = iword(SILINK.I(silk::kSiba), 2);
  const int nlad = period == 1 ? n : n / 2;
  const int m = period == 3 ? n / 4 : nlad;
  if (m <= 0) return;
  const float dphi = kTwoPi / float(m);
  const float phi0 = period == 3 ? (ib == 1 ? 0.5f : 0.75f) * dphi : (ib == 1 ? 0.75f * dphi : 0.0f);
  if (live(down(SILINK.I(silk::kSiba), 1))) return;
  for (int j = 1; j <= nlad; ++j) {
    const int c = j - 1;
    int code;
    if (period != 3) code = ++counter;
    else if (ib == 1) code = j <= m ? j : 28 + c % m;
    else code = j <= m ? j + 12 : 40 + c % m;
    const bool shortl = period == 3 && code % 100 >= 28;
    const float phi = float(c % m) * dphi + phi0;
    float psi = phi * kDegrees - d.delphi[b];
    if (ib == 1) psi += 180;
    const int sila = SILINK.I(silk::kSila) =
        si::detail::book(div, SILINK.I(silk::kSiba), 1, "SILA", 1, 1, 40, SIZBIO.I(sizb::kSila));
    const int ndet = shortl ? 2 : 3;
    IQ(sila + 1) = code, IQ(sila + 2) = ib, IQ(sila + 3) = ndet;
    const float ang[6] = {90, shortl ? psi + 90 : psi - 90, 90, psi, shortl ? 180.0f : 0.0f, 0};
    set_angles(sila, ang);
    for (int k = 0; k < 6; ++k) Q(sila + 14 + k) = d.rladdr[k] / 2;
    if (shortl) Q(sila + 16) = 6.0f;
    for (int k = 6; k < 22; ++k) Q(sila + 14 + k) = d.rladdr[k];
    const float w15 = Q(sila + 15), w18 = Q(sila + 18);
    const float r = period == 1 ? rword(SILINK.I(silk::kSiba), 14)
                    : period == 2 ? Defaults::radvii[b][1]
                                  : Defaults::raviii[b][1];
    const float rl = ib == 1 ? r + w15 + w18 : r - w15 - w18;
    float cen[3] = {rl * std::cos(phi), rl * std::sin(phi), 0};
    float cc[3] = {0, 0, 0};
    if (period == 3) {
      const float r2 = ib == 1 ? Defaults::raviii[b][0] - w18 : Defaults::raviii[b][0] + w18;
      cc[0] = r2 * std::cos(phi), cc[1] = r2 * std::sin(phi);
      const float loc[3] = {0, -4 * w18 - w15 - 0.005f, 0};
      float g[3];
      SITRLV(loc, ang, cc, g);
      cen[0] = g[0], cen[1] = g[1];
      cen[2] = code % 100 < 28 ? d.z0 + d.zstep : d.z0 + 3 * d.zstep + 0.5f * d.zstep + 0.025f;
    }
    for (int k = 0; k < 3; ++k) Q(sila + 5 + k) = cen[k];
    Q(sila + 36) = std::atan2(cen[1], cen[0]);
    for (int k = 1; k <= ndet; ++k) {
      const int side = SILINK.I(silk::kSide) =
          si::detail::book(div, SILINK.I(silk::kSila), 1, "SIDE", 0, 0, 35, SIZBIO.I(sizb::kSide));
      IQ(side + 1) = k, IQ(side + 2) = code, IQ(side + 3) = ib;
      float x = 0, y = 0;
      if (period == 1) {
        const float rb = rword(SILINK.I(silk::kSiba), 14);
        x = rb * std::cos(phi), y = rb * std::sin(phi);
      } else if (period == 2) {
        x = Defaults::radvii[b][0] * std::cos(phi), y = Defaults::radvii[b][0] * std::sin(phi);
      } else {
        const float loc[3] = {0, -w18, 0};
        float g[3];
        SITRLV(loc, ang, cc, g);
        x = g[0], y = g[1];
      }
      Q(side + 5) = x, Q(side + 6) = y;
      Q(side + 7) = shortl ? d.z0 + 4 * d.zstep + 0.025f - float(k - 1) * d.zstep : d.z0 + float(k - 1) * d.zstep;
      set_angles(side, ang);
    }
    int32_t head = down(SILINK.I(silk::kSila), 1);
    ZTOPSY(ixstor(), head);
  }
  int32_t head = down(SILINK.I(silk::kSiba), 1);
  ZTOPSY(ixstor(), head);
  if (period == 1) return;

  // The z sides: a copy of every r-phi side with its detectors moved to the
  // z wafers, local x and y reversed.
  std::vector<int> codes;
  for (int l : zebra::bank::chain(down(SILINK.I(silk::kSiba), 1))) codes.push_back(iword(l, 1));
  for (int code : codes) {
    const int from = find_below(SILINK.I(silk::kSiba), code);
    const int ndet = iword(from, 3);
    const int sila = SILINK.I(silk::kSila) =
        si::detail::book(div, SILINK.I(silk::kSiba), 1, "SILA", 1, 1, 40, SIZBIO.I(sizb::kSila));
    const int src = find(LQ(sila), code);   // the new bank heads the chain
    for (int k = 1; k <= 40; ++k) IQ(sila + k) = IQ(src + k);
    IQ(sila + 1) = code + 100;
    for (int k = ndet; k >= 1; --k) {
      const int side = SILINK.I(silk::kSide) =
          si::detail::book(div, SILINK.I(silk::kSila), 1, "SIDE", 0, 0, 35, SIZBIO.I(sizb::kSide));
      const int s0 = find_below(find(LQ(SILINK.I(silk::kSila)), code), k);
      for (int w = 1; w <= 35; ++w) IQ(side + w) = IQ(s0 + w);
      IQ(side + 2) = code + 100;
      if (period == 2) {
        const float f = Defaults::radvii[b][1] / Defaults::radvii[b][0];
        Q(side + 5) *= f, Q(side + 6) *= f;
      } else {
        const float dd = ib == 1 ? Defaults::raviii[b][0] - Defaults::raviii[b][1]
                                 : Defaults::raviii[b][1] - Defaults::raviii[b][0];
        const float loc[3] = {0, dd, 0};
        float cen[3] = {Q(side + 5), Q(side + 6), Q(side + 7)}, ang[6], g[3];
        for (int a = 0; a < 6; ++a) ang[a] = Q(side + 8 + a);
        SITRLV(loc, ang, cen, g);
        Q(side + 5) = g[0], Q(side + 6) = g[1];
      }
      Q(side + 9) = Q(SILINK.I(silk::kSila) + 9) + 180;
      Q(side + 11) = Q(SILINK.I(silk::kSila) + 11) + 180;
    }
  }
  head = down(SILINK.I(silk::kSiba), 1);
  ZSORTI(ixstor(), head, 1);
}

double fold_pi(double d) {
  if (d > fortran::pi<double>) return d - 2 * fortran::pi<double>;
  if (d < -fortran::pi<double>) return d + 2 * fortran::pi<double>;
  return d;
}

void swap_corner(float* x, int a, int b) {
  for (int k = 0; k < 3; ++k) std::swap(x[3 * (a - 1) + k], x[3 * (b - 1) + k]);
}

}  // namespace

int si_period() {
  const int e[3] = {si::detail::mod1000(si::detail::sim_experiment()), si::detail::mod1000(si::detail::run_experiment()),
                    si::detail::mod1000(si::detail::record_experiment())};
  if (std::any_of(e, e + 3, [](int x) { return x > 6; })) return 3;
  if (std::any_of(e, e + 3, [](int x) { return x > 3; })) return 2;
  return 1;
}

bool si_experiment7() {
  return si::detail::mod1000(si::detail::sim_experiment()) == 7 ||
         si::detail::mod1000(si::detail::run_experiment()) == 7 ||
         si::detail::mod1000(si::detail::record_experiment()) == 7;
}

namespace {
int declared_store = -1;
}

void SILINA() {
  if (declared_store == ixstor()) return;
  MZLINK(ixstor(), "/SILINK/", SILINK.I(silk::kFirst), SILINK.I(silk::kLast), SILINK.I(silk::kFirst));
  declared_store = ixstor();
  REPORT("SILINA", 1, Severity::info, "Define silicon permanent link area");
}

namespace si::detail {
void forget_link_area() { declared_store = -1; }
}  // namespace si::detail

void SIZINI() {
  SILINA();
  for (int k = 1; k <= 6; ++k) SIZBIO.I(k) = 2;
  MZFORM("SIHI", "3I-F", SIZBIO.I(sizb::kSihi));
  MZFORM("SICL", "4I-F", SIZBIO.I(sizb::kSicl));
  MZFORM("SILD", "5I-F", SIZBIO.I(sizb::kSild));
  MZFORM("SIHX", "3I-F", SIZBIO.I(sizb::kSihx));
  SIZBIO.I(sizb::kSict) = 3;
  SIZBIO.I(sizb::kSige) = 2;
  const char* names[11] = {"SIBA", "SILA", "SIDE", "SIBP", "BPIT", "BPOT", "BPOC", "SIAL", "SISB", "SISL", "SISD"};
  const char* forms[11] = {"4I-F", "4I-F", "4I-F", "3I-F", "1I-F", "1I-F", "1I-F", "4I-F", "4I-F", "4I-F", "4I-F"};
  for (int k = 0; k < 11; ++k) MZFORM(names[k], forms[k], SIZBIO.I(sizb::kSiba + k));
  SIZBIO.I(sizb::kSicc) = 2, SIZBIO.I(sizb::kSilc) = 2, SIZBIO.I(sizb::kSigc) = 2;
  MZFORM("SIMC", "3I-F", SIZBIO.I(sizb::kSimc));
  MZFORM("SICH", "3I-F", SIZBIO.I(sizb::kSich));
  MZFORM("SICX", "3I-F", SIZBIO.I(sizb::kSich));
}

void SIGEDF() {
  const int period = si_period();
  const bool exp7 = si_experiment7();
  const Defaults d(period, exp7);
  if (debug()) {
    REPORT("SIGEDF", 1, Severity::info, "Initialise silicon geometry bank");
    REPORT("SIGEDF", 2, Severity::info, "Geometry taken from defaults");
  }
  if (!si::detail::sict()) return REPORT("SIGEDF", 5, Severity::warning, "SICT bank does not exist");
  const int div = ixcons();
  if (zebra::bank::nl(SILINK.I(silk::kSict)) < 1) MZPUSH(ixstor(), SILINK.I(silk::kSict), 1, 0, "R");
  if (!si::detail::sige()) {
    if (debug()) REPORT("SIGEDF", 4, Severity::info, "Book SIGE bank");
    SILINK.I(silk::kSige) = si::detail::book(div, SILINK.I(silk::kSict), 1, "SIGE", 2, 2, 5, SIZBIO.I(sizb::kSige));
  }
  const int sige = SILINK.I(silk::kSige);
  IQ(sige + 1) = 2;
  IQ(sige + 2) = d.ibarrl[0][1] + d.ibarrl[1][1];
  IQ(sige + 3) = d.ibarrl[0][2] + d.ibarrl[1][2];
  IQ(sige + 4) = 0, IQ(sige + 5) = 0;
  if (!live(down(sige, 1))) {
    int counter = 0;
    for (int ib = 1; ib <= 2; ++ib) {
      const int siba = SILINK.I(silk::kSiba) =
          si::detail::book(div, SILINK.I(silk::kSige), 1, "SIBA", 1, 1, 16, SIZBIO.I(sizb::kSiba));
      for (int k = 0; k < 4; ++k) IQ(siba + 1 + k) = d.ibarrl[ib - 1][k];
      for (int k = 0; k < 3; ++k) Q(siba + 5 + k) = d.rbarrl[ib - 1][k];
      const float ang[6] = {90, 0, 90, 90, 0, 0};
      set_angles(siba, ang);
      for (int k = 3; k < 6; ++k) Q(siba + 11 + k) = d.rbarrl[ib - 1][k];
      build_barrel(d, period, ib, counter);
    }
    int32_t head = down(SILINK.I(silk::kSige), 1);
    ZTOPSY(ixstor(), head);
  }
  if (exp7) SIGEX7();
}

void SIGEX7() {
  if (!si::detail::sict()) return REPORT("SIGEX7", 3, Severity::warning, "SICT bank does not exist");
  const int sige = si::detail::sige();
  if (!sige) return REPORT("SIGEX7", 2, Severity::warning, "SIGE bank does not exist");
  IQ(sige + 2) = 84, IQ(sige + 3) = 222;
  if (!live(down(sige, 1))) return REPORT("SIGEX7", 1, Severity::warning, "SIBA bank does not exist");
  const int siba = find_below(sige, 1);
  if (!siba) return;
  SILINK.I(silk::kSiba) = siba;
  IQ(siba + 2) = 24, IQ(siba + 3) = 72;
  // Drop the short ladders of barrel 1 (MZDROP closes the chain up).
  for (;;) {
    int32_t l = zebra::bank::chain_find(down(SILINK.I(silk::kSiba), 1), [](int b) {
      const int c = iword(b, 1) % 100;
      return c >= 28 && c <= 39;
    });
    if (!l) break;
    MZDROP(ixstor(), l, " ");
  }
}

namespace {
// The barrel and ladder banks SILTOB found for a ladder code, kept while
// the division of the geometry keeps its shape and the two banks their
// numbers (numbers are written when the banks are booked).
struct FoundLadder {
  bool set = false;
  uint64_t shape = 0;
  int sige = 0, barrel = 0, siba = 0, sila = 0;
};
FoundLadder found_ladders[512];

const FoundLadder* kept_ladder(int sige, int ladder) {
  if (ladder < 0 || ladder >= 512) return nullptr;
  const FoundLadder& f = found_ladders[ladder];
  if (!f.set || f.sige != sige || f.shape != zebra::division_shape(ixstor(), sige)) return nullptr;
  return iword(f.siba, 1) == f.barrel && iword(f.sila, 1) == ladder ? &f : nullptr;
}

// The barrels and their ladder chains up to barrel `last` (0: all) lie in
// the division of SIGE: only its changes of shape can change what a search
// of them finds.
bool in_geometry_division(int sige, int last) {
  const int div = zebra::division_of(ixstor(), sige);
  for (int b : zebra::bank::chain(down(sige, 1))) {
    if (zebra::division_of(ixstor(), b) != div) return false;
    if (const int head = down(b, 1); head && zebra::division_of(ixstor(), head) != div) return false;
    if (b == last) break;
  }
  return true;
}

void keep_ladder(int sige, int ladder, int barrel, int siba, int sila) {
  if (ladder < 0 || ladder >= 512 || !in_geometry_division(sige, siba)) return;
  found_ladders[ladder] = {true, zebra::division_shape(ixstor(), sige), sige, barrel, siba, sila};
}

// The last ladder bank of a code over all barrels, as SIDETX finds it.
struct LastLadder {
  bool set = false;
  uint64_t shape = 0;
  int sige = 0, sila = 0;
};
LastLadder last_ladders[512];
}  // namespace

int si::detail::ladder_below(int siba, int ladder) {
  const FoundLadder* f = kept_ladder(SILINK.I(silk::kSige), ladder);
  return f && f->siba == siba && live(SILINK.I(silk::kSige)) ? f->sila : find_below(siba, ladder);
}

void SILTOB(int ladder, int& ibarrel) {
  ibarrel = 0;
  const int sige = si::detail::sige();
  if (!sige) return;
  if (const FoundLadder* kept = kept_ladder(sige, ladder)) {
    ibarrel = kept->barrel;
    SILINK.I(silk::kSiba) = kept->siba;
    SILINK.I(silk::kSila) = kept->sila;
    return;
  }
  for (int b : zebra::bank::chain(down(sige, 1))) {
    ibarrel = iword(b, 1);
    if (const int sila = find_below(b, ladder)) {
      SILINK.I(silk::kSiba) = b;
      SILINK.I(silk::kSila) = sila;
      keep_ladder(sige, ladder, ibarrel, b, sila);
      return;
    }
  }
  ibarrel = 0;
  REPORT("SILTOB", 1, Severity::error,
         fortran::format("No geometry information found for ladder number", fortran::I(4, ladder)));
}

void SILTOL(int lcode, int& lablad) {
  static constexpr int kLadder[25] = {3, 6, 30, 29, 23, 22, 7, 17, 14, 12, 26, 11, 21,
                                      8, 18, 24, 10, 9, 16, 15, 5, 25, 19, 20, 13};
  static constexpr int kLadvii[25] = {6, 8, 5, 11, 14, 17, 22, 29, 31, 32, 34, 7, 21,
                                      3, 23, 24, 10, 12, 30, 13, 15, 16, 28, 33, 35};
  lablad = 0;
  const int period = si_period();
  const int k = period == 1 ? lcode : lcode % 100;
  // Entries 26-54 of the tables and the whole third-period table are 0.
  if (k < 1 || k > 25 || period == 3) return;
  lablad = period == 1 ? kLadder[k - 1] : kLadvii[k - 1];
}

void SIDETX(int ladder, float* halfd, int& nchan, int& nstrip, float& pitch, int& nfine, float& fpitch, int& ich0,
            float& xfirst, float* xlim, float& xlo, float& xhi) {
  if (!si::detail::sict()) return REPORT("SIDETP", 1, Severity::warning, "No SICT bank available");
  const int sige = si::detail::sige();
  if (!sige) return REPORT("SIDETP", 2, Severity::warning, "No SIGE bank available");
  int found = 0;
  LastLadder* kept = ladder >= 0 && ladder < 512 ? &last_ladders[ladder] : nullptr;
  if (kept && kept->set && kept->sige == sige && kept->shape == zebra::division_shape(ixstor(), sige) &&
      iword(kept->sila, 1) == ladder) {
    found = kept->sila;
  } else {
    // The walks hand on live banks: word 1 read without checking the bank again.
    for (int b : zebra::bank::chain(down(sige, 1)))
      for (int l : zebra::bank::chain(down(b, 1)))
        if ((IQ(l - 1) >= 1 ? IQ(l + 1) : 0) == ladder) found = l;
    if (kept && found && in_geometry_division(sige, 0))
      *kept = {true, zebra::division_shape(ixstor(), sige), sige, found};
  }
  if (!found) return REPORT("SIDETP", 3, Severity::warning, "Ladder not found in geometry bank");
  const int l = found;
  for (int k = 0; k < 3; ++k) halfd[k] = rword(l, 17 + k);
  if (ladder <= 99) {
    nchan = zebra::bank::int_part(rword(l, 20)), nstrip = zebra::bank::int_part(rword(l, 21));
    const float p = pitch = rword(l, 22);
    nfine = 2 * nstrip + 1, fpitch = p / 2, ich0 = 4;
    xfirst = rword(l, 24) + p;
    xlim[0] = rword(l, 24), xlim[1] = rword(l, 26), xlim[2] = rword(l, 27), xlim[3] = rword(l, 25);
    xlo = rword(l, 24) + p - 1.5f * fpitch;
    xhi = rword(l, 26) - p + 1.5f * fpitch;
  } else {
    nchan = zebra::bank::int_part(rword(l, 28)), nstrip = zebra::bank::int_part(rword(l, 29));
    const float p = pitch = rword(l, 30);
    nfine = 4 * nstrip - 1, fpitch = p / 4, ich0 = 28;
    xfirst = rword(l, 33) - p;
    xlim[0] = rword(l, 32), xlim[1] = rword(l, 34), xlim[2] = rword(l, 35), xlim[3] = rword(l, 33);
    xlo = rword(l, 33) - p + 1.5f * fpitch;
    xhi = rword(l, 35) + p - 1.5f * fpitch;
  }
}

namespace {
// The corners SIDTOX gave a ladder side, kept with the banks it read and
// their words that made them: given again while the geometry's division
// keeps its shape, the banks their numbers and those words their values.
struct Corners {
  uint64_t shape = 0;
  int sige = 0, gen = 0, ibarrel = 0, siba = 0, sila = 0, side = 0;
  float in[17] = {};
  float xcorn[12] = {};
};
std::unordered_map<long long, Corners> kept_corners;

// The words of the ladder and side banks the corners are made of.
void corner_words(int sila, int side, float* in) {
  auto word = [](int l, int k) { return k <= IQ(l - 1) ? Q(l + k) : 0.0f; };
  for (int k = 0; k < 9; ++k) in[k] = word(side, 5 + k);
  for (int k = 0; k < 4; ++k) in[9 + k] = word(sila, 24 + k), in[13 + k] = word(sila, 32 + k);
}

const Corners* kept_side(int sige, int gen, int ladder, int idet) {
  const auto it = kept_corners.find((static_cast<long long>(ladder) << 32) ^ static_cast<uint32_t>(idet));
  if (it == kept_corners.end()) return nullptr;
  const Corners& c = it->second;
  if (c.sige != sige || c.gen != gen || c.shape != zebra::division_shape(ixstor(), sige)) return nullptr;
  if (iword(c.siba, 1) != c.ibarrel || iword(c.sila, 1) != ladder || iword(c.side, 1) != idet) return nullptr;
  float in[17];
  corner_words(c.sila, c.side, in);
  return std::memcmp(in, c.in, sizeof in) == 0 ? &c : nullptr;
}
}  // namespace

namespace {
// The runs of steady geometry.
uint64_t geometry_run = 0, geometry_runs = 0;
int geometry_depth = 0;

// What SIDTOX or SILTOX gave in a run of steady geometry: the corners, the
// detector count and the geometry links of /SILINK/ as the call left them.
constexpr int kGivenLinks[5] = {silk::kSict, silk::kSige, silk::kSiba, silk::kSila, silk::kSide};
struct Given {
  uint64_t run = 0, shape = 0;
  int dac = 0, ndet = 0;
  int links[5] = {};
  float xcorn[12] = {};
};
std::unordered_map<long long, Given> given_sides;  // SIDTOX, by ladder and detector
std::unordered_map<int, Given> given_ladders;      // SILTOX, by ladder

long long side_key(int ladder, int idet) { return (static_cast<long long>(ladder) << 32) ^ static_cast<uint32_t>(idet); }

// The answer kept in this run, its links set again; false when none holds.
bool give_again(const Given* g, float* xcorn) {
  if (!g || g->run != geometry_run || g->dac != RCLINK.I(lk::kDAC) ||
      g->shape != zebra::division_shape(ixstor(), g->links[1]))
    return false;
  for (int k = 0; k < 5; ++k) SILINK.I(kGivenLinks[k]) = g->links[k];
  std::copy(g->xcorn, g->xcorn + 12, xcorn);
  return true;
}

// Keeps an answer that said nothing.
void keep_given(Given& g, int ndet, const float* xcorn) {
  g.run = geometry_run, g.dac = RCLINK.I(lk::kDAC), g.ndet = ndet;
  for (int k = 0; k < 5; ++k) g.links[k] = SILINK.I(kGivenLinks[k]);
  g.shape = zebra::division_shape(ixstor(), g.links[1]);
  std::copy(xcorn, xcorn + 12, g.xcorn);
}

void sidtox(int ladder, int idet, float* xcorn, int& ierr);
void siltox(int ladder, int& ndet, float* xcorn, int& ierr);
}  // namespace

si::SteadyGeometry::SteadyGeometry() {
  if (geometry_depth++ == 0) geometry_run = ++geometry_runs;
}
si::SteadyGeometry::~SteadyGeometry() {
  if (--geometry_depth == 0) geometry_run = 0;
}

void SIDTOX(int ladder, int idet, float* xcorn, int& ierr) {
  if (!geometry_run) return sidtox(ladder, idet, xcorn, ierr);
  const long long key = side_key(ladder, idet);
  if (const auto it = given_sides.find(key); it != given_sides.end() && give_again(&it->second, xcorn)) {
    ierr = 0;
    return;
  }
  const int64_t said = framework::reports_issued();
  sidtox(ladder, idet, xcorn, ierr);
  if (ierr == 0 && framework::reports_issued() == said && live(SILINK.I(silk::kSige)))
    keep_given(given_sides[key], 0, xcorn);
}

void SILTOX(int ladder, int& ndet, float* xcorn, int& ierr) {
  if (!geometry_run) return siltox(ladder, ndet, xcorn, ierr);
  if (const auto it = given_ladders.find(ladder); it != given_ladders.end() && give_again(&it->second, xcorn)) {
    ndet = it->second.ndet, ierr = 0;
    return;
  }
  const int64_t said = framework::reports_issued();
  siltox(ladder, ndet, xcorn, ierr);
  if (ierr == 0 && framework::reports_issued() == said && live(SILINK.I(silk::kSige)))
    keep_given(given_ladders[ladder], ndet, xcorn);
}

namespace {
void sidtox(int ladder, int idet, float* xcorn, int& ierr) {
  for (int k = 0; k < 12; ++k) xcorn[k] = 0;
  ierr = 1;
  if (const int sige = si::detail::sige()) {
    const int gen = nd(sige) > 3 ? iword(sige, 4) : 0;
    if (const Corners* c = kept_side(sige, gen, ladder, idet)) {
      SILINK.I(silk::kSiba) = c->siba, SILINK.I(silk::kSila) = c->sila, SILINK.I(silk::kSide) = c->side;
      std::copy(c->xcorn, c->xcorn + 12, xcorn);
      ierr = 0;
      return;
    }
    int ibarrel = 0;
    SILTOB(ladder, ibarrel);
    const int siba = ibarrel ? find_below(SILINK.I(silk::kSige), ibarrel) : 0;
    // SILTOB has just found the ladder under this very barrel bank.
    const int sila = !siba                                ? 0
                     : siba == SILINK.I(silk::kSiba) ? SILINK.I(silk::kSila)
                                                     : si::detail::ladder_below(siba, ladder);
    const int side = sila ? find_below(sila, idet) : 0;
    if (side) {
      SILINK.I(silk::kSiba) = siba, SILINK.I(silk::kSila) = sila, SILINK.I(silk::kSide) = side;
      if (gen > 0) {
        const double x = rword(side, 5), y = rword(side, 6), z = rword(side, 7);
        const double r = std::hypot(x, y), phi = std::atan2(y, x);
        const double x1 = rword(sila, 24), z1 = rword(sila, 25);
        const double a = r > 0 ? phi - x1 / r : phi, b = r > 0 ? phi + x1 / r : phi;
        const double c[4][3] = {{r * std::cos(a), r * std::sin(a), z - z1},
                                {r * std::cos(b), r * std::sin(b), z + z1},
                                {r * std::cos(b), r * std::sin(b), z - z1},
                                {r * std::cos(a), r * std::sin(a), z + z1}};
        for (int i = 0; i < 4; ++i)
          for (int k = 0; k < 3; ++k) xcorn[3 * i + k] = float(c[i][k]);
        ierr = 0;
      } else {
        const int w = ladder <= 99 ? 24 : 32;
        const float x1 = rword(sila, w), z1 = rword(sila, w + 1), x2 = rword(sila, w + 2), z2 = rword(sila, w + 3);
        const float loc[4][3] = {{x1, 0, z1}, {x2, 0, z2}, {x2, 0, z1}, {x1, 0, z2}};
        // The detector's frame as SILTOO would find it again, taken from the bank at hand.
        float cen[3], ang[6];
        for (int k = 0; k < 3; ++k) cen[k] = rword(side, 5 + k);
        for (int k = 0; k < 6; ++k) ang[k] = rword(side, 8 + k);
        for (int i = 0; i < 4; ++i) SITRLV(loc[i], ang, cen, xcorn + 3 * i);
        auto phi = [&](int i) { return std::atan2(double(xcorn[3 * i - 2]), double(xcorn[3 * i - 3])); };
        const float zc[5] = {0, xcorn[2], xcorn[5], xcorn[8], xcorn[11]};
        const double d13 = fold_pi(phi(3) - phi(1)), d24 = fold_pi(phi(2) - phi(4));
        if (d13 < 0) swap_corner(xcorn, 1, 3);
        if (d24 < 0) swap_corner(xcorn, 2, 4);
        if (zc[4] - zc[1] < 0) swap_corner(xcorn, 1, 4);
        if (zc[2] - zc[3] < 0) swap_corner(xcorn, 2, 3);
        ierr = 0;
      }
      if (in_geometry_division(sige, siba) && zebra::division_of(ixstor(), side) == zebra::division_of(ixstor(), sige)) {
        Corners& c = kept_corners[(static_cast<long long>(ladder) << 32) ^ static_cast<uint32_t>(idet)];
        c = {zebra::division_shape(ixstor(), sige), sige, gen, ibarrel, siba, sila, side, {}, {}};
        corner_words(sila, side, c.in);
        std::copy(xcorn, xcorn + 12, c.xcorn);
      }
    }
  }
  if (ierr == 1)
    REPORT("SIDTOX", 1, Severity::error,
           fortran::format("Error for ladder", fortran::I(7, ladder), " detector", fortran::I(3, idet)));
}

void siltox(int ladder, int& ndet, float* xcorn, int& ierr) {
  ndet = 0, ierr = 1;
  for (int k = 0; k < 12; ++k) xcorn[k] = 0;
  int ibarrel = 0;
  SILINK.I(silk::kSila) = 0;
  SILTOB(ladder, ibarrel);
  if (const int sila = SILINK.I(silk::kSila); ibarrel && live(sila)) {
    ndet = iword(sila, 3);
    float a[12], b[12];
    SIDTOX(ladder, 1, a, ierr);
    if (ierr == 0) SIDTOX(ladder, ndet, b, ierr);
    if (ierr == 0) {
      const float* first = b[2] > a[2] ? a : b;
      const float* second = b[2] > a[2] ? b : a;
      for (int k = 0; k < 3; ++k) {
        xcorn[k] = first[k], xcorn[3 + k] = second[3 + k];
        xcorn[6 + k] = first[6 + k], xcorn[9 + k] = second[9 + k];
      }
    }
  }
  if (ierr == 1) REPORT("SILTOX", 1, Severity::error, fortran::format("Error for ladder", fortran::I(4, ladder)));
}
}  // namespace

// The HIST process: raw hit quantities per sector and wire, hit maps, the
// bunch-crossing monitor, track parameters, hit deviations and triplet
// residuals, and the z from timing against the matched z.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "hbook/hbook.hpp"
#include "tracking/cv/detail/cvtrack.hpp"

namespace {

using namespace cv::detail;

constexpr int kKinds = 14, kParams = 10, kCut = 87;
constexpr float kNoValue = 99.0f;

enum Kind { TDC, RAWZ, ADC, TPAR, RDEV, ZDEV, RTRS, ZTRS, RTRU, ZTRU, ZCAL, HMAP, ZMAP, BX };

struct KindDef {
  const char* key;
  const char* name;
  int base;
};
constexpr KindDef kKind[kKinds] = {
    {"TDC ", " Raw TDC", 100000},           {"RAWZ", " Raw ZED", 200000},
    {"ADC ", " Raw ADC", 300000},           {"TPAR", "", 400000},
    {"RDEV", " R-Phi Deviations", 510000},  {"ZDEV", " ZED Deviations", 610000},
    {"RTRS", " R-Phi Trip Stagg", 520000},  {"ZTRS", " ZED Trip Stagg", 620000},
    {"RTRU", " R-Phi Trip Unstagg", 530000}, {"ZTRU", " ZED Trip Unstagg", 630000},
    {"ZCAL", " Z(time) vs Z(match)", 50000}, {"HMAP", " Hit map", 710000},
    {"ZMAP", " Bad z map", 720000},         {"BX  ", " BX TDC monitor", 730000}};

const char* const kParName[kParams] = {" Number of Points", " Phi to anode plane", " Curvature", " Azimuthal angle",
                                       " D0",               " Tan lambda",         " Z0",        " Chisq/ndf r-phi",
                                       " Chisq/ndf s-z",    " Chisq/ndf 3-d"};
constexpr float kParLo[kParams] = {0, -0.7f, -0.01f, 0, -10, -10, -50, 0, 0, 0};
constexpr float kParHi[kParams] = {20, 0.7f, 0.01f, 8, 10, 10, 50, 50, 50, 50};
constexpr int kBooked[kParams] = {1, 1, 0, 0, 0, 1, 0, 1, 1, 0};

// Ranges of the booking, changed by the CVHBINS card.
struct Ranges {
  float lo[kKinds], hi[kKinds];
  float ylo = -50, yhi = 50;  // ZCAL y
  float plo[kParams], phi[kParams];
};

Ranges defaults() {
  Ranges r;
  const float lo[kKinds] = {0, 0, 0, 0, -0.05f, -25, -0.05f, -25, -0.05f, -25, -50, 0.5f, 0.5f, 10};
  const float hi[kKinds] = {1000, 64, 64, 0, 0.05f, 25, 0.05f, 25, 0.05f, 25, 50, 648.5f, 648.5f, 30};
  for (int k = 0; k < kKinds; ++k) r.lo[k] = lo[k], r.hi[k] = hi[k];
  for (int p = 0; p < kParams; ++p) r.plo[p] = kParLo[p], r.phi[p] = kParHi[p];
  return r;
}

bool sector_on(int s) { return s >= 0 && s <= 72 && CVHCOM.I(s + 1) != 0; }
bool wire_on(int w) { return w >= 0 && w <= 12 && CVHCOM.I(74 + w) != 0; }

int kind_of(const std::string& key) {
  for (int k = 0; k < kKinds; ++k)
    if (key == kKind[k].key) return k;
  return -1;
}

std::string pad20(const std::string& s) {
  std::string t = s;
  t.resize(20, ' ');
  return t;
}

std::string head(const std::string& name) {
  return fortran::format(" Run ", fortran::I(4, CRO.I(cro::kRun))) + pad20(name);
}

// Sector or wire flags from a card of 5 pairs; out-of-range pairs warn.
void select(int card, int first_word, int max, const char* what, const char* cardname, int code) {
  for (int k = 0; k <= max; ++k) CVHCOM.I(first_word + k) = 0;
  for (int p = 0; p < 5; ++p) {
    int a = static_cast<int>(CVFFRD.R(card + 2 * p)), b = static_cast<int>(CVFFRD.R(card + 2 * p + 1));
    if (a == -1 && b == -1) continue;
    if (b == -1) b = a;
    if (a < 0 || a > max || b < 0 || b > max) {
      const std::string line =
          fortran::format(what, fortran::I(4, a), fortran::I(4, b), " out of range on ", cardname, " card");
      print_line(line);
      report("CVIHIS", code, Severity::warning, line);
      continue;
    }
    for (int k = a; k <= b; ++k) CVHCOM.I(first_word + k) = 1;
  }
}

// Whether a per-hit kind has a histogram on wire w of a sector of nw wires.
bool wire_booked(int kind, int w, int nw) {
  if (w == 0) return true;
  if (kind == RTRS || kind == ZTRS) return w != 1 && w != nw;
  if (kind == RTRU || kind == ZTRU) return w > 2 && w < nw - 1;
  return true;
}

void book(int kind, int id, const std::string& title, const Ranges& r) {
  if (kind == ZCAL) {
    HBOOK2(id, title, 100, r.lo[ZCAL], r.hi[ZCAL], 100, r.ylo, r.yhi, 0);
    return;
  }
  const int bins = kind == RAWZ || kind == ADC ? 64 : kind == HMAP || kind == ZMAP ? 648 : kind == BX ? 408 : 100;
  HBOOK1(id, title, bins, r.lo[kind], r.hi[kind], 0);
}

void fill(int id, float x) {
  if (HEXIST(id)) HFILL(id, x, 0, 1);
}

// The three identifiers of a per-hit kind for a hit on wire w of sector s.
template <class F>
void per_hit(int base, int s, int w, F&& f) {
  if (sector_on(s)) {
    if (wire_on(w)) f(base + 100 * s + w);
    if (wire_on(0)) f(base + 100 * s);
  }
  if (sector_on(0)) f(base);
}

int map_channel(int s, int w) { return s <= 36 ? 18 * (s - 1) + w : 18 * (s - 37) + 12 + w; }

// Track parameter p (1-10) of track bank l.
float parameter(int p, int l, float anode) {
  switch (p) {
    case 1:
      return static_cast<float>(IQ(l + 4));
    case 2:
      return std::remainder(Q(l + 12) - anode, 2 * fortran::pi<float>);
    case 3:
      return Q(l + 11);
    case 4:
      return Q(l + 12);
    case 5:
      return Q(l + 13);
    case 6:
      return Q(l + 14);
    case 7:
      return Q(l + 15);
    default:
      return Q(l + 23 + p);  // chi-squares per degree of freedom, words 31-33
  }
}

bool anode(int s, float& phi) {
  const int lg = group(3);
  if (!gvalid(lg)) return false;
  phi = s >= 1 && s <= 72 ? 0.5f * (par(lg, s, 1, 1) + par(lg, s, 1, 2)) : 0.0f;
  return true;
}

void no_constants() {
  print_line("Calibration constants not found");
  report("CVHIST", 1, Severity::error, "Calibration constants not found");
  CVKILL(2);
}

}  // namespace

void CVIHIS() {
  hbook::enter_directory("CV");
  if (!live(L(cvl::LCVCT))) {
    print_line("No CV calibration structure");
    report("CVIHIS", 1, Severity::error, "No CV calibration structure");
    CVKILL(2);
    HCDIR("//PAWC", " ");
    return;
  }
  CVICUT(&CVFFRD.I(cvf::CVHCUTS), &CVHCOM.R(kCut), &CVHCOM.I(kCut + 68), &CVHCOM.R(kCut + 34));
  Ranges r = defaults();
  for (int k = 0; k < 14; ++k) {
    const std::string key = text4(CVFFRD.I(cvf::CVHBINS + 3 * k));
    if (key == "    ") break;
    const float lo = CVFFRD.R(cvf::CVHBINS + 3 * k + 1), hi = CVFFRD.R(cvf::CVHBINS + 3 * k + 2);
    auto kinds = [&](std::initializer_list<int> ks) {
      for (int q : ks) r.lo[q] = lo, r.hi[q] = hi;
    };
    auto pars = [&](std::initializer_list<int> ps) {
      for (int p : ps) r.plo[p - 1] = lo, r.phi[p - 1] = hi;
    };
    if (key == "TDC ") kinds({TDC});
    else if (key == "RDEV") kinds({RDEV, RTRS, RTRU});
    else if (key == "ZDEV") kinds({ZDEV, ZTRS, ZTRU});
    else if (key == "XCAL") kinds({ZCAL});
    else if (key == "YCAL") r.ylo = lo, r.yhi = hi;
    else if (key == "HMAP") kinds({HMAP});
    else if (key == "ZMAP") kinds({ZMAP});
    else if (key == "BX  ") kinds({BX});
    else if (key == "CURV") pars({3});
    else if (key == "PHI ") pars({4});
    else if (key == "D0  ") pars({5});
    else if (key == "TANL") pars({6});
    else if (key == "Z0  ") pars({7});
    else if (key == "CHIS") pars({8, 9, 10});
    else {
      const std::string line = " " + key + " is not a recognised argument for a CVHBINS card";
      print_line(line);
      report("CVIHIS", 2, Severity::warning, line);
    }
  }
  select(cvf::CVHSECT, 1, 72, "Sectors ", "CVHSECT", 3);
  select(cvf::CVHWIRE, 74, 12, "Wires ", "CVHWIRE", 4);
  const int lct = L(cvl::LCVCT), nsect = IQ(lct + 1);
  for (int k = 0; k < kKinds; ++k) {
    const std::string key = text4(CVFFRD.I(cvf::CVHIST + k));
    if (key == "    ") continue;
    const int kind = kind_of(key);
    if (kind < 0) {
      const std::string line = " " + key + " is not a recognised argument for a CVHIST card";
      print_line(line);
      report("CVIHIS", 5, Severity::warning, line);
      continue;
    }
    const int base = kKind[kind].base;
    if (kind == HMAP || kind == ZMAP || kind == BX) {
      book(kind, base, head(kKind[kind].name), r);
      continue;
    }
    if (kind == TPAR) {
      for (int p = 1; p <= kParams; ++p) {
        if (!kBooked[p - 1]) continue;
        const std::string h = head(kParName[p - 1]);
        const int id = base + 10000 * p;
        const float lo = r.plo[p - 1], hi = r.phi[p - 1];
        if (sector_on(0)) {
          HBOOK1(id + 1, h + " All final tracks", 100, lo, hi, 0);
          HBOOK1(id + 2, h + " All axial tracks", 100, lo, hi, 0);
          HBOOK1(id + 3, h + " All stereo tracks", 100, lo, hi, 0);
        }
        for (int s = 0; s <= nsect; ++s)
          if (sector_on(s)) HBOOK1(id + 100 * s, h + fortran::format(" Sector", fortran::I(3, s)), 100, lo, hi, 0);
      }
      continue;
    }
    const std::string h = head(kKind[kind].name);
    if (sector_on(0)) book(kind, base, h + " All wires", r);
    for (int s = 1; s <= nsect; ++s) {
      if (!sector_on(s)) continue;
      const int nw = sector_wires(s);
      for (int w = 0; w <= nw; ++w) {
        if (!wire_on(w) || !wire_booked(kind, w, nw)) continue;
        if (w == 0)
          book(kind, base + 100 * s, h + fortran::format(" Sector", fortran::I(3, s), " all Wires"), r);
        else
          book(kind, base + 100 * s + w, h + fortran::format(" Sector", fortran::I(3, s), " Wire", fortran::I(3, w)),
               r);
      }
    }
  }
  HIDOPT(0, "STAT");
  HIDOPT(0, "BLAC");
  HIDOPT(0, "NPCH");
  HPAGSZ(40);
  HCDIR("//PAWC", " ");
}

void CVHIST() {
  HCDIR("//PAWC/CV", " ");
  std::array<bool, kKinds> on{};
  for (int k = 0; k < kKinds; ++k) {
    const std::string key = text4(CVFFRD.I(cvf::CVHIST + k));
    if (key == "    ") break;
    const int kind = kind_of(key);
    if (kind >= 0) on[static_cast<size_t>(kind)] = true;
  }
  const auto asked = [&](int kind) { return on[static_cast<size_t>(kind)]; };
  const int lra = L(cvl::LCVRA);
  if (asked(BX) && live(lra) && live(link(lra, 1))) {
    const uint32_t word = static_cast<uint32_t>(IQ(link(lra, 1) + 2)) & 0x7FFFFFFFu;
    fill(730000, 0.05f * static_cast<float>(word >> 16));
  }
  const bool raw = asked(TDC) || asked(RAWZ) || asked(ADC) || asked(HMAP) || asked(ZMAP);
  const int lht = L(cvl::LCVHT);
  if (raw && live(lht) && live(lra)) {
    for (int s = 1; s <= zebra::bank::nl(lht); ++s) {
      L(cvl::LCVHS) = link(lht, s);
      if (!live(L(cvl::LCVHS)) || !(sector_on(s) || sector_on(0) || asked(HMAP) || asked(ZMAP))) continue;
      const int lhs = L(cvl::LCVHS), nw = IQ(lhs + 1);
      for (int w = 1; w <= nw; ++w) {
        const int first = IQ(lhs + 3 + nw + w), nhit = IQ(lhs + 3 + w);
        for (int j = first; j < first + nhit && j >= 1 && j <= zebra::bank::nl(lhs); ++j) {
          const int l = LQ(lhs - j);
          if (!live(l)) continue;
          L(cvl::LCVHD) = l;
          if (asked(HMAP)) fill(710000, static_cast<float>(map_channel(s, w)));
          if (asked(ZMAP) && Q(l + 16) < 0.9f) fill(720000, static_cast<float>(map_channel(s, w)));
          for (int kind : {TDC, RAWZ, ADC}) {
            if (!asked(kind)) continue;
            const int base = kKind[kind].base;
            const float v = Q(l + 15 + kind);
            if (sector_on(0)) fill(base, v);
            if (sector_on(s)) {
              if (wire_on(0)) fill(base + 100 * s, v);
              if (wire_on(w)) fill(base + 100 * s + w, v);
            }
          }
        }
      }
    }
  }
  L(cvl::LCVTT) = live(LCV()) ? link(LCV(), 2) : 0;
  const int ltt = L(cvl::LCVTT);
  if (!live(ltt)) {
    HCDIR("//PAWC", " ");
    return;
  }
  if (asked(TPAR)) {
    for (int k = 1; k <= 3; ++k) {
      const int list = link(ltt, k);
      if (!live(list)) continue;
      const int count = std::min(IQ(ltt + k), zebra::bank::nl(list));
      for (int n = 1; n <= count; ++n) {
        const int l = LQ(list - n);
        if (!live(l)) continue;
        L(cvl::LCVTS) = l;
        const int s = IQ(l + 8);
        float az = 0;
        if (!anode(s, az)) {
          no_constants();
          HCDIR("//PAWC", " ");
          return;
        }
        for (int p = 1; p <= kParams; ++p) {
          if (!kBooked[p - 1]) continue;
          const float v = parameter(p, l, az);
          const int id = 400000 + 10000 * p;
          if (sector_on(0) && (p != 6 || k == 1)) fill(id + k, v);
          if (k >= 2 && s >= 1 && s <= 72 && sector_on(s) && (p != 6 || live(link(l, 6)))) fill(id + 100 * s, v);
        }
      }
    }
  }
  const int residual_kinds[6] = {RDEV, ZDEV, RTRS, RTRU, ZTRS, ZTRU};  // CVR3 .. CVR8
  bool dev = asked(ZCAL);
  for (int kind : residual_kinds) dev = dev || asked(kind);
  if (dev) {
    for (int k = 2; k <= 3; ++k) {
      const int list = link(ltt, k);
      if (!live(list)) continue;
      const int count = std::min(IQ(ltt + k), zebra::bank::nl(list));
      for (int n = 1; n <= count; ++n) {
        const int l = LQ(list - n);
        if (!live(l) || IQ(l + 2) != 0) continue;
        const int s = IQ(l + 8);
        if (s < 1 || s > 72 || !(sector_on(0) || sector_on(s))) continue;
        float az = 0;
        if (!anode(s, az)) {
          no_constants();
          HCDIR("//PAWC", " ");
          return;
        }
        const int lth = link(l, 1), ltr = link(l, 2);
        if (!live(lth) || !live(ltr)) continue;
        L(cvl::LCVTS) = l;
        int accept = 0;
        CVTCUT(&CVHCOM.R(kCut), &CVHCOM.I(kCut + 68), &CVHCOM.R(kCut + 34), accept);
        if (!accept) continue;
        const bool matched = live(link(l, 6));
        for (int i = 1; i <= std::min(IQ(l + 4), zebra::bank::nl(lth)); ++i) {
          const int lh = LQ(lth - i);
          if (!live(lh)) continue;
          L(cvl::LCVHD) = lh;
          int hit = 0;
          CVHCUT(i, &CVHCOM.R(kCut), &CVHCOM.I(kCut + 68), &CVHCOM.R(kCut + 34), hit);
          if (!hit) continue;
          const int code = IQ(lh + 3), hs = code / 10000, hw = (code % 10000) / 100;
          for (int r = 0; r < 6; ++r) {
            const int kind = residual_kinds[r];
            const int lr = link(ltr, 3 + r);
            if (!asked(kind) || !live(lr) || i > zebra::bank::nd(lr) || Q(lr + i) == kNoValue) continue;
            const float v = Q(lr + i);
            per_hit(kKind[kind].base, hs, hw, [&](int id) { fill(id, v); });
          }
          if (asked(ZCAL) && matched)
            per_hit(kKind[ZCAL].base, hs, hw, [&](int id) {
              if (HEXIST(id)) HFILL(id, Q(lh + 8), Q(lh + 18), 1);
            });
        }
      }
    }
  }
  HCDIR("//PAWC", " ");
}

void CVFHIS() {
  CVFCUT("Standard Histograms ", &CVHCOM.R(kCut), &CVHCOM.I(kCut + 68), &CVHCOM.R(kCut + 34));
  HCDIR("//PAWC/CV", " ");
  if (CVFFRD.R(cvf::CVHPLOT) >= 0) HISTDO();
  HCDIR("//PAWC", " ");
}

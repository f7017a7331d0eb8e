// The ANAL process: deviations of the hits of accepted tracks from their
// fits, summed per wire in bins of drift distance, z, azimuth, dip and
// pulse height and by stagger side, and the resolution summary per sector.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "hbook/hbook.hpp"
#include "tracking/cv/detail/cvtrack.hpp"

namespace {

using namespace cv::detail;
using fortran::F;
using fortran::I;
using fortran::X;

constexpr int kHitCut = 100;  // hits a sector needs for its tables
constexpr int kEdges = 78;    // first edge word in /CVACM1/

// Default edges: PHI, ADC, TANL, DIST, ZED, ZZED, ZPHI.
constexpr float kDefaultEdges[7][6] = {{-0.175f, -0.052f, -0.017f, 0.017f, 0.052f, 0.175f},
                                       {5, 10, 15, 20, 30, 64},
                                       {-5, -1, -0.3f, 0.3f, 1, 5},
                                       {-1.5f, -0.6f, -0.2f, 0.2f, 0.6f, 1.5f},
                                       {-50, -30, -10, 10, 30, 50},
                                       {-50, -30, -10, 10, 30, 50},
                                       {0, 0.01745f, 0.0349f, 0.06981f, 0.10472f, 0.17453f}};
enum Quantity { QPHI, QADC, QTANL, QDIST, QZED, QZZED, QZPHI };

int bin_of(int q, float v) {
  const int w = kEdges + 6 * q;
  for (int b = 1; b <= 5; ++b)
    if (CVACM1.R(w + b - 1) <= v && v < CVACM1.R(w + b)) return b;
  return 0;
}

bool selected(int s) { return s >= 0 && s <= 72 && CVACM1.I(s + 1) != 0; }

int sectors() {
  const int lct = L(cvl::LCVCT);
  return live(lct) ? IQ(lct + 1) : 0;
}

// Add one value to a (count, sum, square) triple.
void add(int lw, int word, float v) {
  Q(lw + word) += 1;
  Q(lw + word + 1) += v;
  Q(lw + word + 2) += v * v;
}

// Row r (1-5, 6 the total) of block k (1-7) starts at this word.
int row(int k, int r) { return 36 * (k - 1) + 6 * (r - 1) + 1; }

void fail(const char* text) {
  print_line(text);
  report("CVANAL", 1, Severity::error, text);
  CVKILL(2);
}

// Mean and spread of (n, sum, square); both 0 below 5 entries.
void stats(double n, double s, double q, float& mean, float& spread) {
  mean = spread = 0;
  if (n < 5) return;
  mean = static_cast<float>(s / n);
  const double v = q / n - (s / n) * (s / n);
  spread = v > 0 ? static_cast<float>(std::sqrt(v)) : 0.0f;
}

// A value with its error, as (F6.1,' +/-',F6.1).
std::string pm(float v, float e) { return fortran::format(F(6, 1, v), " +/-", F(6, 1, e)); }

// The tables of a sector: spreads (resolutions), means, and the near-far
// differences of the two stagger sides.
enum TableKind { RESOLUTION, MEAN, NEAR_FAR };

// Title of table t (1-5 r-phi, 6-10 z) of a kind.
std::string table_title(TableKind kind, int t) {
  static const char* const res[10] = {
      "R-PHI resolutions from fit in microns as function of drift distance in cm - Sector",
      "R-PHI resolutions from fit in microns as function of Z in cm for all drift distance - Sector",
      "R-PHI resolutions from fit in microns as function of PHI angle in radians - Sector",
      "R-PHI resolutions from fit in microns as function of tangent of DIP angle - Sector",
      "R-PHI resolutions from fit in microns as function of pulse height - Sector",
      "Z resolutions from fit in cm as function of drift distance in cm - Sector",
      "Z resolutions from fit in cm as function of Z in cm - Sector",
      "Z resolutions from fit in cm as function of PHI angle in radians - Sector",
      "Z resolutions from fit in cm as function of tangent of DIP angle - Sector",
      "Z resolutions from fit in cm as function of pulse height - Sector"};
  static const char* const mean[10] = {
      "R-PHI mean deviations from fit in microns as function of drift distance in cm - Sector",
      "R-PHI mean deviations from fit in microns as function of Z in cm - Sector",
      "R-PHI mean deviations from fit in microns as function of PHI angle in radians - Sector",
      "R-PHI mean deviations from fit in microns as function of tangent DIP angle - Sector",
      "R-PHI mean deviations from fit in microns as function of pulse height - Sector",
      "Z mean deviations from fit in cm as function of drift distance in cm - Sector",
      "Z mean deviations from fit in cm as function of Z in cm - Sector",
      "Z mean deviations from fit in cm as function of PHI angle in radians - Sector",
      "Z mean deviations from fit in cm as function of tangent of DIP angle - Sector",
      "Z mean deviations from fit in cm as function of pulse height - Sector"};
  static const char* const near_far[2] = {
      "Z N-F mean deviations from fit in microns as function of Z in cm - Sector",
      "Z N-F mean deviations from fit in microns as function of PHI angle in radians - Sector"};
  return kind == RESOLUTION ? res[t - 1] : kind == MEAN ? mean[t - 1] : near_far[t - 1];
}

// One table of a sector. Resolution and mean tables: t = 1-5 the r-phi
// words of blocks 1-5, 6-10 their z words. Near-far tables: t = 1, 2 the
// blocks 6 and 7. Resolution rows go to the ntuple when it is booked.
void sector_table(int las, int s, TableKind kind, int t, bool ntuple) {
  const int q = kind == NEAR_FAR ? t + 4 : (t - 1) % 5;
  const int block = q + 1, off = kind != NEAR_FAR && t > 5 ? 3 : 0;
  const int quantity[7] = {QDIST, QZED, QPHI, QTANL, QADC, QZZED, QZPHI}, decimals[7] = {2, 1, 3, 2, 0, 1, 3};
  print_line(" ");
  print_line(" ");
  print_line(fortran::format(X(1), table_title(kind, t), I(3, s)));
  print_line(" ");
  print_line(" ");
  std::string edges(21, ' ');
  const int e0 = kEdges + 6 * quantity[q];
  for (int b = 0; b < 5; ++b)
    edges += "   " + fortran::format(F(5, decimals[q], CVACM1.R(e0 + b)), " - ", F(5, decimals[q], CVACM1.R(e0 + b + 1))) +
             "  ";
  print_line(edges);
  print_line(" ");
  const int rows[6] = {6, 1, 2, 3, 4, 5};
  float centre[6] = {};
  for (int c = 1; c < 6; ++c) centre[c] = 0.5f * (CVACM1.R(e0 + c - 1) + CVACM1.R(e0 + c));
  // Value and error of one (count, sum, square) or, near-far, of two.
  auto value = [&](const double* v, float& x, float& e) {
    x = e = 0;
    float mean = 0, spread = 0;
    if (kind == NEAR_FAR) {
      float mp = 0, sp = 0, mm = 0, sm = 0;
      if (v[0] < 5 || v[3] < 5) return;
      stats(v[0], v[1], v[2], mp, sp);
      stats(v[3], v[4], v[5], mm, sm);
      x = mm - mp;
      e = static_cast<float>(std::sqrt(sm * sm / v[3] + sp * sp / v[0]));
      return;
    }
    stats(v[0], v[1], v[2], mean, spread);
    if (v[0] < 5) return;
    x = kind == RESOLUTION ? spread : mean;
    e = static_cast<float>(kind == RESOLUTION ? spread / std::sqrt(2 * v[0]) : spread / std::sqrt(v[0]));
  };
  auto fill = [&](int wire, int c, float x, float e) {
    if (!ntuple) return;
    const float row[7] = {static_cast<float>(s), static_cast<float>(t), static_cast<float>(wire), static_cast<float>(c),
                          centre[c], x, e};
    HFN(1, row);
  };
  double tot[6][6] = {}, wsum[6] = {}, wts[6] = {};
  int sample[6] = {};
  for (int w = 1; w <= zebra::bank::nl(las); ++w) {
    const int law = link(las, w);
    if (!live(law)) continue;
    std::string line = fortran::format(X(1), I(2, w));
    for (int c = 0; c < 6; ++c) {
      const int r = row(block, rows[c]) + off;
      double v[6] = {};
      for (int k = 0; k < (kind == NEAR_FAR ? 6 : 3); ++k) v[k] = Q(law + r + k), tot[c][k] += v[k];
      if (kind == NEAR_FAR ? v[0] >= 5 && v[3] >= 5 : v[0] >= 5)
        sample[c] += static_cast<int>(v[0]) + (kind == NEAR_FAR ? static_cast<int>(v[3]) : 0);
      float x = 0, e = 0;
      value(v, x, e);
      if (e >= 0.001f) wsum[c] += x / (e * e), wts[c] += 1 / (e * e);
      line += c == 0 ? pm(x, e) : "  " + pm(x, e);
      if (kind == RESOLUTION) fill(w, c, x, e);
    }
    print_line(line);
  }
  std::string total = "   ";
  for (int c = 0; c < 6; ++c) {
    float x = 0, e = 0;
    value(tot[c], x, e);
    total += c == 0 ? pm(x, e) : "  " + pm(x, e);
    if (kind == RESOLUTION) fill(0, c, x, e);
  }
  print_line(total);
  std::string smp = "    Sample    " + fortran::format(I(5, sample[1] + sample[2] + sample[3] + sample[4] + sample[5])) + "  ";
  for (int c = 1; c < 6; ++c) smp += std::string(11, ' ') + fortran::format(I(5, sample[c])) + "  ";
  print_line(smp);
  if (kind != RESOLUTION) return;
  print_line(" ");
  print_line(fortran::format(X(5), "Weighted means of table entries"));
  std::string means = "   ";
  for (int c = 0; c < 6; ++c) {
    const bool ok = wts[c] >= 0.001;
    const float v = ok ? static_cast<float>(wsum[c] / wts[c]) : static_cast<float>(wsum[c]);
    const float e = ok ? static_cast<float>(1 / std::sqrt(wts[c])) : static_cast<float>(wts[c]);
    means += c == 0 ? pm(v, e) : "  " + pm(v, e);
  }
  print_line(means);
  print_line(" ");
}

// ANAL.DATA with the analysis ntuple in //PAWC/CV/ANAL; false when the
// file cannot be opened.
bool open_ntuple() {
  print_line(fortran::format(X(20), "Analysis data being written to ANAL.DATA"));
  hbook::enter_directory("CV");
  HMDIR("ANAL", "S");
  int lrecl = 1024, istat = 0;
  HROPEN(1, "ANAL", "ANAL.DATA", "N", lrecl, istat);
  if (istat != 0) {
    print_line(fortran::format(X(20), "Error in setting up Ntuple. Error code: ISTAT =", I(4, istat)));
    HCDIR("//PAWC", " ");
    return false;
  }
  HBOOKN(1, "ANALYSIS NTUPLE", 7, "ANAL", 3500, {"SECT", "QTY ", "WIRE", "BIN ", "BINC", "VAL ", "ERR "});
  return true;
}

void close_ntuple() {
  HCDIR("//ANAL", " ");
  int icycle = 0;
  HROUT(0, icycle, " ");
  HREND("ANAL");
  HCDIR("//PAWC", " ");
}

}  // namespace

void CVIANA() {
  for (int q = 0; q < 7; ++q)
    for (int e = 0; e < 6; ++e) CVACM1.R(kEdges + 6 * q + e) = kDefaultEdges[q][e];
  CVACM1.I(74) = static_cast<int>(CVFFRD.R(cvf::CVANAL));
  const int n = static_cast<int>(CVFFRD.R(cvf::CVANAL + 1));
  CVACM1.I(75) = n % 10, CVACM1.I(76) = (n % 100) / 10, CVACM1.I(77) = (n % 1000) / 100;
  static const char* const keys[7] = {"PHI ", "ADC ", "TANL", "DIST", "ZED ", "ZZED", "ZPHI"};
  for (int g = 0; g < 7; ++g) {
    const std::string key = text4(CVFFRD.I(cvf::CVABINS + 7 * g));
    if (key == "    ") break;
    int q = -1;
    for (int k = 0; k < 7; ++k)
      if (key == keys[k]) q = k;
    if (q < 0) {
      const std::string line = " " + key + " is not a recognised argument for a CVABINS card";
      print_line(line);
      report("CVIANA", 1, Severity::warning, line);
      continue;
    }
    for (int e = 0; e < 6; ++e) CVACM1.R(kEdges + 6 * q + e) = CVFFRD.R(cvf::CVABINS + 7 * g + 1 + e);
  }
  CVICUT(&CVFFRD.I(cvf::CVACUTS), &CVACOM.R(1), &CVACOM.I(69), &CVACOM.R(35));
  const int ns = sectors();
  int32_t& lat = L(cvl::LCVAT);
  lat = 0;
  if (live(LCVS()) && ns > 0) {
    MZBOOK(ixstat(), lat, LCVS(), -2, "CVAT", ns, ns, 4, 2, 0);
    IQ(lat + 1) = ns;
  }
  for (int s = 0; s <= 72; ++s) CVACM1.I(s + 1) = 0;
  for (int p = 0; p < 5; ++p) {
    int a = static_cast<int>(CVFFRD.R(cvf::CVASECT + 2 * p)), b = static_cast<int>(CVFFRD.R(cvf::CVASECT + 2 * p + 1));
    if (a == -1 && b == -1) continue;
    if (b == -1) b = a;
    if (a < 0 || a > 72 || b < 0 || b > 72) {
      const std::string line = fortran::format("Sectors ", I(4, a), I(4, b), " out of range on CVASECT card");
      print_line(line);
      report("CVIANA", 2, Severity::warning, line);
      continue;
    }
    for (int s = a; s <= b; ++s) CVACM1.I(s + 1) = 1;
  }
  if (!live(L(cvl::LCVAT))) return;
  for (int s = 1; s <= ns; ++s) {
    if (!selected(s)) continue;
    const int nw = sector_wires(s);
    int32_t& las = L(cvl::LCVAS);
    las = 0;
    MZBOOK(ixstat(), las, L(cvl::LCVAT), -s, "CVAS", nw, nw, 1, 2, 0);
    for (int w = 1; w <= nw; ++w) {
      int32_t& law = L(cvl::LCVAW);
      law = 0;
      MZBOOK(ixstat(), law, L(cvl::LCVAS), -w, "CVAW", 0, 0, 288, 2, 0);
    }
  }
}

void CVANAL() {
  if (!live(LCV())) {
    fail("CV Structure screwed up");
    return;
  }
  const int lat = L(cvl::LCVAT);
  if (!live(lat)) {
    fail("CVAT Structure not found");
    return;
  }
  if (IQ(lat + 2) == 0) IQ(lat + 2) = CRO.I(cro::kRun);
  ++IQ(lat + 3);
  L(cvl::LCVTT) = link(LCV(), 2);
  if (!live(L(cvl::LCVTT))) return;
  const float* cut = &CVACOM.R(1);
  const int32_t* flags = &CVACOM.I(69);
  float* count = &CVACOM.R(35);
  for (int t = 2; t <= 3; ++t) {
    const int list = link(L(cvl::LCVTT), t);
    if (!live(list)) continue;
    for (int k = 1; k <= std::min(IQ(list + 1), zebra::bank::nl(list)); ++k) {
      const int l = LQ(list - k);
      if (!live(l)) continue;
      L(cvl::LCVTS) = l;
      if (!selected(IQ(l + 8))) continue;
      const int lg = group(3);
      if (!gvalid(lg)) {
        fail("Calibration constants not found");
        return;
      }
      const int ps = IQ(l + 8);
      float phi = Q(l + 12) - 0.5f * (par(lg, ps, 1, 1) + par(lg, ps, 1, 2));
      if (flags[0]) phi = std::fabs(phi);
      float tanl = -999.9f;
      if (live(link(l, 6))) tanl = flags[1] ? std::fabs(Q(link(l, 6) + 14)) : Q(link(l, 6) + 14);
      // Track class from the crossing subcode.
      const int sub = IQ(l + 2);
      bool take = true;
      if (sub == 0) take = CVACM1.I(75) != 0;
      else if (sub == 1) take = CVACM1.I(76) != 0;
      else if (sub == 10) take = CVACM1.I(77) != 0;
      else if (sub == 11) take = CVACM1.I(76) != 0 || CVACM1.I(77) != 0;
      if (!take) continue;
      int accept = 0;
      CVTCUT(cut, flags, count, accept);
      if (!accept) continue;
      const int lth = link(l, 1), ltr = link(l, 2);
      if (!live(lth)) continue;
      auto resbank = [&](int r) { return live(ltr) ? link(ltr, r) : 0; };
      const int r3 = resbank(3), r4 = resbank(4), r5 = resbank(5), r6 = resbank(6), r7 = resbank(7), r8 = resbank(8);
      for (int i = 1; i <= std::min(IQ(l + 4), zebra::bank::nl(lth)); ++i) {
        const int lh = LQ(lth - i);
        if (!live(lh)) continue;
        L(cvl::LCVHD) = lh;
        const int code = IQ(lh + 3), s = code / 10000, w = (code / 100) % 100;
        if (!selected(s)) continue;
        const int zflag = IQ(lh + 2);
        const float d0 = Q(lh + 22);
        const float sign = std::signbit(d0) ? -1.0f : 1.0f;
        const float dist = flags[2] ? std::fabs(d0) : d0;
        const float z = flags[3] ? std::fabs(Q(lh + 18)) : Q(lh + 18);
        const float adc = Q(lh + 17);
        const float dev = live(r3) && i <= zebra::bank::nd(r3) ? Q(r3 + i) : 1.02f;
        const float devz = live(r4) && i <= zebra::bank::nd(r4) ? Q(r4 + i) : 16.0f;
        int hit = 0;
        CVHCUT(i, cut, flags, count, hit);
        if (!hit) continue;
        const int las = link(L(cvl::LCVAT), s);
        if (!live(las) || w < 1 || w > zebra::bank::nl(las)) continue;
        const int law = link(las, w);
        if (!live(law)) continue;
        L(cvl::LCVAS) = las, L(cvl::LCVAW) = law;
        const int lg4 = group(4);
        const float stagger = gvalid(lg4) ? d0 * par(lg4, s, w, 1) : 0.0f;
        const int bins[7] = {bin_of(QDIST, dist),
                             zflag > 0 ? bin_of(QZED, z) : 0,
                             bin_of(QPHI, phi),
                             IQ(l + 7) > 0 ? bin_of(QTANL, tanl) : 0,
                             bin_of(QADC, adc),
                             bin_of(QZZED, z),
                             bin_of(QZPHI, std::fabs(phi))};
        const float um = dev * 10000 * sign;
        for (int b = 0; b < 5; ++b) {
          if (bins[b] == 0) continue;
          for (int r : {bins[b], 6}) {
            if (std::fabs(dev) < 0.02f) add(law, row(b + 1, r), um);
            if (zflag == 1 && std::fabs(devz) < 15) add(law, row(b + 1, r) + 3, devz);
          }
        }
        for (int b = 5; b < 7; ++b) {
          if (bins[b] == 0 || zflag != 1 || stagger == 0) continue;
          for (int r : {bins[b], 6}) add(law, row(b + 1, r) + (stagger > 0 ? 0 : 3), devz);
        }
        if (stagger == 0) continue;
        const int side = stagger > 0 ? 0 : 3;
        if (std::fabs(dev) < 0.02f) {
          add(law, 253 + side, um);
          if (zflag == 1 && std::fabs(devz) < 15) add(law, 271 + side, devz);
        }
        auto extra = [&](int lr, int word, float limit, bool rphi) {
          if (!live(lr) || i > zebra::bank::nd(lr) || !(std::fabs(Q(lr + i)) < limit)) return;
          add(law, word + side, rphi ? Q(lr + i) * 10000 * sign : Q(lr + i));
        };
        extra(r5, 259, 0.02f, true);
        extra(r7, 277, 15, false);
        extra(r6, 265, 0.02f, true);
        extra(r8, 283, 15, false);
      }
    }
  }
}

void CVFANA() {
  const int lat = L(cvl::LCVAT);
  for (int k = 0; k < 3; ++k) print_line(" ");
  print_line(fortran::format(X(30), "ZELM Vertex Chamber Resolution Tables"));
  print_line(" ");
  print_line(" ");
  print_line(fortran::format(X(20), "Run", I(8, live(lat) ? IQ(lat + 2) : 0),
                             "     Number of events analysed = ", I(8, live(lat) ? IQ(lat + 3) : 0)));
  const bool ntuple = CVFFRD.R(cvf::CVANAL + 2) != 0 && open_ntuple();
  CVFCUT("Standard Analysis   ", &CVACOM.R(1), &CVACOM.I(69), &CVACOM.R(35));
  if (!live(lat)) {
    if (ntuple) close_ntuple();
    return;
  }
  const int lg4 = group(4);
  for (int s = 1; s <= IQ(lat + 1); ++s) {
    if (!selected(s)) continue;
    const int las = link(lat, s);
    if (!live(las)) continue;
    const int nw = zebra::bank::nl(las);
    // Per wire and residual kind: spreads and means of the columns T, N, F.
    std::vector<std::array<float, 18>> spread(static_cast<size_t>(nw) + 1), mean(static_cast<size_t>(nw) + 1);
    int hits = 0;
    for (int w = 1; w <= nw; ++w) {
      const int law = link(las, w);
      if (!live(law)) continue;
      const float stag = gvalid(lg4) ? 0.5f * (par(lg4, s, w, 1) + par(lg4, s, w, 2)) : 0.0f;
      for (int k = 0; k < 6; ++k) {
        const int g = law + 253 + 6 * k;
        const double np = Q(g), sp = Q(g + 1), qp = Q(g + 2), nm = Q(g + 3), sm = Q(g + 4), qm = Q(g + 5);
        float mt, st, mp, spp, mm, smm;
        stats(np + nm, sp + sm, qp + qm, mt, st);
        stats(np, sp, qp, mp, spp);
        stats(nm, sm, qm, mm, smm);
        const bool near_plus = stag < 0;
        const size_t wi = static_cast<size_t>(w);
        spread[wi][3 * k] = st, mean[wi][3 * k] = mt;
        spread[wi][3 * k + 1] = near_plus ? spp : smm, mean[wi][3 * k + 1] = near_plus ? mp : mm;
        spread[wi][3 * k + 2] = near_plus ? smm : spp, mean[wi][3 * k + 2] = near_plus ? mm : mp;
        if (k == 0) hits += static_cast<int>(np + nm);
      }
    }
    print_line(" ");
    print_line(" ");
    if (hits <= kHitCut) {
      print_line(fortran::format(X(1), "Resolution Summary  -  number of hits in Sector", I(4, s), "  is less than",
                                 I(5, kHitCut)));
      print_line(" ");
      print_line(" ");
      continue;
    }
    std::array<float, 18> avs{}, avm{};
    for (int c = 0; c < 18; ++c) {
      double ss = 0, sm = 0;
      int ns = 0, nm = 0;
      for (int w = 1; w <= nw; ++w) {
        const size_t wi = static_cast<size_t>(w);
        if (spread[wi][static_cast<size_t>(c)] != 0) ss += spread[wi][static_cast<size_t>(c)], ++ns;
        if (mean[wi][static_cast<size_t>(c)] != 0) sm += mean[wi][static_cast<size_t>(c)], ++nm;
      }
      avs[static_cast<size_t>(c)] = ns ? static_cast<float>(ss / ns) : 0.0f;
      avm[static_cast<size_t>(c)] = nm ? static_cast<float>(sm / nm) : 0.0f;
    }
    const std::string header = std::string(" Wire Dev T Dev N Dev F   Tri T Tri N Tri F  ") +
                               " Uns T Uns N Uns F     Dev T Dev N Dev F  " + " Tri T Tri N Tri F   Uns T Uns N Uns F";
    for (int part = 0; part < 2; ++part) {
      if (part == 0)
        print_line(fortran::format(X(1), "R-PHI resolution summary - Sector ", I(4, s),
                                   "             total number of hits  =", I(9, hits)));
      else
        print_line(fortran::format(X(1), "Z resolution summary - Sector ", I(4, s)));
      print_line(" ");
      print_line(" ");
      print_line(header);
      const int d = part == 0 ? 1 : 2, first = part == 0 ? 0 : 9;
      auto body = [&](const std::array<float, 18>& sp, const std::array<float, 18>& mn) {
        std::string out;
        for (int g = 0; g < 3; ++g) {
          for (int c = 0; c < 3; ++c) out += fortran::format(F(6, d, sp[static_cast<size_t>(first + 3 * g + c)]));
          out += "  ";
        }
        out += "  ";
        for (int g = 0; g < 3; ++g) {
          for (int c = 0; c < 3; ++c) out += fortran::format(F(6, d, mn[static_cast<size_t>(first + 3 * g + c)]));
          out += "  ";
        }
        return out;
      };
      for (int w = 1; w <= nw; ++w)
        print_line(fortran::format(X(1), I(4, w)) + body(spread[static_cast<size_t>(w)], mean[static_cast<size_t>(w)]));
      print_line(fortran::format(X(1), X(4)) + body(avs, avm));
      print_line(" ");
      print_line(" ");
    }
    if (CVACM1.I(74) >= 2) {
      for (int t = 1; t <= 10; ++t) sector_table(las, s, RESOLUTION, t, ntuple);
      for (int t = 1; t <= 10 && CVACM1.I(74) >= 3; ++t) sector_table(las, s, MEAN, t, false);
      for (int t = 1; t <= 2 && CVACM1.I(74) >= 4; ++t) sector_table(las, s, NEAR_FAR, t, false);
      print_line(" ");
      for (int k = 0; k < 3; ++k) print_line(" ");
    }
  }
  if (ntuple) close_ntuple();
}

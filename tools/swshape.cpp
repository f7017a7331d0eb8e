// swshape: the luminometer's shower-shape tables AA and BB of the radius
// per layer (the offset function P(x; a, b) of theta method 2), fitted to
// the simulation's showers, written as forward/sw/swshape_tables.cpp.
//
// Procedure. An entry is a radial region of one end (regions 2-5: rows
// 1-7, 8-10, 11-20, 21-32). Its sample is made of single 45.6 GeV
// electrons through the raw simulation of the luminometer (tools/rawsim,
// 1.5 counts of pad noise, no offset of the shower axis, so that the axis
// is the particle's line) and the luminometer's reconstruction, from its
// own seed (4400 + entry), the true radius at layer 8 flat over the
// region's rows and two rows on either side. In every layer the row of
// maximum of the pair rule (SWRMAX, method 2) picks the row r; a layer
// whose row lies in the region and whose three pad-pair sums make a peak
// (the middle sum the largest, the parabola defined, a side above 10
// counts) gives the point x = (t - u) / (2o - u - t) and the true offset d
// = 10 R - Rb (mm) of the particle's line from the row's centre, R its
// radius at the layer, when the line crosses the row (|d| at most 1.5 mm:
// the offset function stays within half a row). a and b of the layer are
// those that make P(x; a, b) closest to d in the least-squares sense, over
// 0.01 < a < 1.5 and -1 < b < 3.5, the span of the measured values (a
// grid, then finer ones about its best point; towards a straight line a
// and b trade against each other and the span picks one). A layer with
// fewer than 40 points (the first layers, where the shower is too young
// for the pad sums) takes the measured values of its layer. Region 2 of
// end 1 is ZELM's measured row and is kept; region 1 is not used and
// holds zeros.
//
// Usage: swshape OUT.cpp (every entry); swshape --check A,B,... (the
// entries listed, 1-7, made again and compared with the tables compiled
// in; status 1 on a difference).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "forward/sw/sw.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "testing/job.hpp"
#include "tools/calib_tool.hpp"
#include "tools/rawsim/sw.hpp"
#include "zebra/bank_reads.hpp"

namespace {

constexpr double kEbeam = 45.6;
constexpr int kEntries = 7, kEvents = 3000, kMin = 40;
constexpr double kAmin = 0.01, kAmax = 1.5, kBmin = -1.0, kBmax = 3.5;
// The entries: (region, end); region 2 of end 1 is measured.
constexpr int kRegion[kEntries] = {3, 4, 5, 2, 3, 4, 5}, kEnd[kEntries] = {1, 1, 1, 2, 2, 2, 2};
constexpr int kFirstRow[6] = {0, 0, 1, 8, 11, 21}, kLastRow[6] = {0, 0, 7, 10, 20, 32};

int region_of(int row) { return row <= 7 ? 2 : row <= 10 ? 3 : row <= 20 ? 4 : 5; }
int index(int layer, int region, int end) { return (layer - 1) + 19 * (region - 1) + 95 * (end - 1); }

double offset(double x, double a, double b) {
  return 1.25 * (b * x + std::atan(x / a) / a) / (b + std::atan(1.0 / a) / a);
}

struct Point {
  double x, d;
};

// The luminometer's job, once.
void prepare() {
  SWINIT();
  SWTXOP("I", " ", 0);
  SWSETR();
  xtavo_test::new_event();
  if (RCLINK.I(lk::kRCO) == 0) RBKRCO();
  RCLINK.I(lk::kDAC) = zebra::bank::down(RCLINK.I(lk::kRCO), 3);
  CRO.I(cro::kExperiment) = 1008, CRO.I(cro::kRun) = 7500, CRO.I(cro::kEvent) = 1;
  rawsim::sw::Simulator(rawsim::sw::Config{}).book_constants();
  SWCALR();
  SWCARD.I(swc::kTposm) = 2;
}

// The points of entry k, by layer.
std::array<std::vector<Point>, 19> sample(int k) {
  const int region = kRegion[k - 1], end = kEnd[k - 1];
  rawsim::sw::Config c;
  c.noise = 1.5;
  c.axis_offset = 0;
  c.seed = uint64_t(4400 + k);
  rawsim::sw::Simulator sim(c);
  const double r0 = rawsim::sw::kR0, pitch = rawsim::sw::kRowPitch;
  const double lo = r0 + pitch * (std::max(kFirstRow[region] - 3, 0)), hi = r0 + pitch * std::min(kLastRow[region] + 2, 32);
  const double z8 = rawsim::sw::layer_z(8, 1);
  std::array<std::vector<Point>, 19> pts;
  for (int ev = 1; ev <= kEvents; ++ev) {
    xtavo_test::new_event();
    CRO.I(cro::kExperiment) = 1008, CRO.I(cro::kRun) = 7500, CRO.I(cro::kEvent) = ev;
    rawsim::sw::Particle p = sim.electron(kEbeam, kEbeam);
    p.end = end;
    p.theta = std::atan((lo + (hi - lo) * (ev - 0.5) / kEvents) / z8);
    const auto truth = sim.shower({p});
    sim.book_raw(ev);
    SWBAT();
    const int tower = truth[0].tower;
    int irow[19] = {};
    SWRMAX(end, tower, 1, 32, irow);
    for (int l = 1; l <= 19; ++l) {
      const int r = irow[l - 1];
      if (r < 2 || r > 31 || region_of(r) != region) continue;
      float rr = 0, dr = 0, e3[3] = {};
      SWRPO2(end, tower, l, r, rr, dr, e3);
      const double u = e3[0], o = e3[1], t = e3[2], den = 2 * o - u - t;
      if (rr <= 0 || !(o > u && o > t) || den <= 0 || (u <= 10 && t <= 10)) continue;
      const double x = (t - u) / den;
      if (std::fabs(x) > 1) continue;
      const double rb = 10.0 * sws::R(1, 1, end) + (r - 0.5) * 2.5;
      const double d = 10.0 * rawsim::sw::layer_z(l, 1) * std::tan(p.theta) - rb;
      // The line must cross the row: the offset function stays within it.
      if (std::fabs(d) > 1.5) continue;
      pts[size_t(l - 1)].push_back({x, d});
    }
  }
  return pts;
}

double cost(const std::vector<Point>& v, double a, double b) {
  const double den = b + std::atan(1.0 / a) / a;
  if (den < 0.05) return 1e30;
  double s = 0;
  for (const Point& p : v) {
    const double e = offset(p.x, a, b) - p.d;
    s += e * e;
  }
  return s;
}

// a and b closest to the points: a log grid in a and a linear one in b,
// then finer grids about the best point.
void fit(const std::vector<Point>& v, float& a, float& b) {
  double ba = 0.2, bb = 0.0, best = 1e300;
  for (int i = 0; i <= 80; ++i)
    for (int j = 0; j <= 60; ++j) {
      const double ta = kAmin * std::pow(kAmax / kAmin, i / 80.0), tb = kBmin + (kBmax - kBmin) * j / 60.0;
      const double c = cost(v, ta, tb);
      if (c < best) best = c, ba = ta, bb = tb;
    }
  double sa = 0.1, sb = 0.2;
  for (int pass = 0; pass < 12; ++pass, sa *= 0.4, sb *= 0.4) {
    const double ca = ba, cb = bb;
    for (int i = -5; i <= 5; ++i)
      for (int j = -5; j <= 5; ++j) {
        const double ta = ca * std::exp(sa * i), tb = cb + sb * j;
        if (ta < kAmin || ta > kAmax || tb < kBmin || tb > kBmax) continue;
        const double c = cost(v, ta, tb);
        if (c < best) best = c, ba = ta, bb = tb;
      }
  }
  a = float(ba), b = float(bb);
}

void make_entry(int k, float* aa, float* bb) {
  const auto pts = sample(k);
  const int region = kRegion[k - 1], end = kEnd[k - 1];
  for (int l = 1; l <= 19; ++l) {
    const int i = index(l, region, end);
    if (int(pts[size_t(l - 1)].size()) < kMin) {
      aa[i] = aa[index(l, 2, 1)], bb[i] = bb[index(l, 2, 1)];
      continue;
    }
    fit(pts[size_t(l - 1)], aa[i], bb[i]);
  }
}

std::string values(const float* t, int region, int end) {
  std::string s;
  for (int l = 1; l <= 19; ++l) {
    std::string v = calib_tool::literal(t[index(l, region, end)]);
    if (region == 2 && end == 1) {
      // The measured row whole: the shortest literal that gives the float back.
      for (int digits = 4; digits <= 9; ++digits) {
        char b[32];
        std::snprintf(b, sizeof b, "%.*g", digits, double(t[index(l, region, end)]));
        if (std::strtof(b, nullptr) == t[index(l, region, end)]) {
          v = std::string(b) + (std::string(b).find_first_of(".e") == std::string::npos ? ".0f" : "f");
          break;
        }
      }
    }
    s += (l == 1 ? "" : l == 11 ? ",\n    " : ", ") + v;
  }
  return s;
}

void table(FILE* out, const char* name, const char* what, const float* t) {
  std::fprintf(out, "// %s.\nconst float sw::%s[190] = {\n", what, name);
  for (int end = 1; end <= 2; ++end)
    for (int region = 1; region <= 5; ++region)
      std::fprintf(out, "    // end %d, region %d\n    %s,\n", end, region, values(t, region, end).c_str());
  std::fprintf(out, "};\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> list;
  bool check = false;
  if (!calib_tool::arguments(argc, argv, "swshape", "entry", kEntries, list, check)) return 2;
  std::string sink;
  xtavo_test::start_job(xtavo_test::Start::Dst, &sink);
  prepare();
  static float aa[190], bb[190];
  std::copy(sw::kShapeA, sw::kShapeA + 190, aa);
  std::copy(sw::kShapeB, sw::kShapeB + 190, bb);
  if (!check)
    for (int i = 0; i < 95; ++i)
      if (i / 19 == 0) aa[i] = bb[i] = aa[i + 95] = bb[i + 95] = 0.0f;  // region 1 of both ends
  for (int k : list) make_entry(k, aa, bb);
  if (check) {
    int differ = 0;
    for (int k : list) {
      const int region = kRegion[k - 1], end = kEnd[k - 1];
      for (int l = 1; l <= 19; ++l) {
        const int i = index(l, region, end);
        const std::string ka = calib_tool::literal(sw::kShapeA[i]), ma = calib_tool::literal(aa[i]);
        const std::string kb = calib_tool::literal(sw::kShapeB[i]), mb = calib_tool::literal(bb[i]);
        if (ka != ma || kb != mb) {
          ++differ;
          std::printf("entry %d layer %d: kept %s %s, made %s %s\n", k, l, ka.c_str(), kb.c_str(), ma.c_str(),
                      mb.c_str());
        }
      }
    }
    return differ ? 1 : 0;
  }
  FILE* out = std::fopen(argv[1], "w");
  if (!out) {
    std::fprintf(stderr, "swshape: cannot write %s\n", argv[1]);
    return 1;
  }
  std::fprintf(out,
               "// The luminometer's shower-shape tables of the radius per layer, fitted to\n"
               "// the simulation by tools/swshape (regenerate, do not edit); region 2 of end 1\n"
               "// measured and kept, region 1 unused. Index: layer, then region, then end.\n"
               "#include \"forward/sw/sw.hpp\"\n\n");
  table(out, "kShapeA", "AA", aa);
  std::fprintf(out, "\n");
  table(out, "kShapeB", "BB", bb);
  std::fclose(out);
  return 0;
}

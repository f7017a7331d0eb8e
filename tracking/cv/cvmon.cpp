// The MONI process: hit rates, multiple hits, z fractions, mean ADC, TDC and
// raw z, single-wire efficiencies from tracks, noise and residual widths
// per wire over the job, a census of track kinds per sector, the monitor
// table at the end and the per-sector ntuple of MONI.DATA.
#include "fortran/intrinsics.hpp"
#include "tracking/cv/cvmon.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "hbook/hbook.hpp"
#include "libs/qw.hpp"
#include "tracking/cv/detail/cvtrack.hpp"

namespace {

using namespace cv::detail;
using fortran::A;
using fortran::F;
using fortran::I;
using fortran::X;

constexpr int kQuantities = 12;
constexpr int kNtuple = 2001;
// /CVLINK/ words of the sector and wire banks being booked.
constexpr int kLCVMS = 22, kLCVBS = 24, kLCVMW = 25;

bool monitored(int s) { return s >= 0 && s <= 72 && CVMCOM.I(s + 1) != 0; }

// A line through /RCLINE/ with b blank lines before and a after.
int form_mw() {
  static int32_t iod = 0;
  if (iod == 0) MZFORM("CVMW", "10I -F", iod);
  return iod;
}

// The CVMS of sector s and the CVMW of its wire w (0 when absent).
int cvms(int s) {
  const int lmt = L(cvl::LCVMT);
  return live(lmt) && s >= 1 && s <= IQ(lmt + 1) && s <= nl(lmt) ? link(lmt, s) : 0;
}
int cvmw(int s, int w) {
  const int lms = cvms(s);
  return live(lms) && w >= 1 && w <= nl(lms) ? link(lms, w) : 0;
}

int hit_sector(int lh) { return IQ(lh + 3) / 10000; }
int hit_wire(int lh) { return (IQ(lh + 3) / 100) % 100; }

// The geometry of wire w of sector s that the expected crossings need.
struct WireGeometry {
  float r, half, p1, p2, q1, q2;
};
bool wire_geometry(int s, int w, WireGeometry& g) {
  const int g1 = group(1), g2 = group(2), g3 = group(3), g4 = group(4);
  if (!gvalid(g1) || !gvalid(g2) || !gvalid(g3) || !gvalid(g4)) return false;
  const float r1 = par(g1, s, w, 1), r2 = par(g1, s, w, 2), t1 = par(g4, s, w, 1), t2 = par(g4, s, w, 2);
  g.r = 0.5f * (std::sqrt(t1 * t1 + r1 * r1) + std::sqrt(t2 * t2 + r2 * r2));
  g.half = 0.5f * (std::fabs(par(g2, s, w, 1)) + std::fabs(par(g2, s, w, 2)));
  // The neighbour on the low side of the same kind; the first sector of
  // each kind takes the one above, so that no pair straddles 2 pi.
  const int sn = s == 1 ? 2 : s == 37 ? 38 : s - 1;
  g.p1 = par(g3, s, w, 1), g.p2 = par(g3, s, w, 2);
  g.q1 = par(g3, sn, w, 1), g.q2 = par(g3, sn, w, 2);
  return true;
}

// The mean azimuth of an anode plane at height z along wires of half length l.
float plane_azimuth(float a1, float a2, float z, float l) {
  const float m = 0.5f * (a1 + a2);
  if (l <= 0) return m;
  return m + std::atan(std::tan(0.5f * (a2 - a1)) * z / l);
}

void swim(const float* helix, const float* point, float* out) {
  float dir[3], s[1];
  QWSWIM(helix[0], helix[1], helix[2], helix[3], helix[4], 1, point, out, dir, s);
}

// Does the track cross wire w of its principal sector s inside the cell?
// False also when a stereo track lies too far along z to be judged.
bool crosses(int lts, int s, int w, bool stereo, bool& judged) {
  judged = false;
  WireGeometry g;
  if (!wire_geometry(s, w, g)) return false;
  const float* helix = &Q(lts + 11);
  float m = 0.5f * (g.p1 + g.p2), mn = 0.5f * (g.q1 + g.q2);
  float h = 0.5f * std::fabs(m - mn);
  const float r0 = g.r * std::cos(0.5f * (g.p1 - g.p2));
  float point[3] = {r0 * std::cos(m), r0 * std::sin(m), 0}, out[3];
  swim(helix, point, out);
  if (std::fabs(helix[4]) > 50) {
    if (stereo) return false;
  } else if (g.half > 0) {
    const float c = std::cos(h);
    float z = out[2];
    for (int k = 0; k < 4; ++k) {
      const float rad = g.r * (c + std::fabs(z / g.half) * (1 - c));
      const float az = plane_azimuth(g.p1, g.p2, z, g.half);
      const float p[3] = {rad * std::cos(az), rad * std::sin(az), z};
      swim(helix, p, out);
      const bool done = std::fabs(out[2] - z) <= 2.0f;
      z = out[2];
      if (done) break;
    }
    m = plane_azimuth(g.p1, g.p2, z, g.half);
    mn = plane_azimuth(g.q1, g.q2, z, g.half);
    h = 0.5f * std::fabs(m - mn);
  }
  judged = true;
  double phi = std::atan2(out[1], out[0]);
  if (phi < 0) phi += 2 * fortran::pi<double>;
  // Sectors whose planes lie near 2 pi are compared on their own turn.
  phi = m + fortran::fold_angle(phi - m);
  return phi >= m - h + 0.01 && phi <= m + h - 0.01;
}

// One track of a list: hits per wire, census, crossings, residuals.
// False when the calibration does not allow the crossings.
bool track(int lts) {
  const int code = IQ(lts + 1), sub = IQ(lts + 2), ps = IQ(lts + 8);
  const int lth = link(lts, 1), ltr = link(lts, 2);
  L(cvl::LCVTH) = lth, L(cvl::LCVTR) = ltr;
  const int nh = live(lth) ? std::min(IQ(lts + 4), nl(lth)) : 0;
  const int nws = ps >= 1 && ps <= 72 ? sector_wires(ps) : 0;
  std::vector<int> hits;
  for (int i = 1; i <= nh; ++i) hits.push_back(LQ(lth - i));
  auto on_wire = [&](int lh, int s, int w) { return live(lh) && hit_sector(lh) == s && hit_wire(lh) == w; };
  // Hits of tracks per wire.
  if (code > 0 && (code < 100 || code % 100 != 0))
    for (int lh : hits) {
      if (!live(lh)) continue;
      const int s = hit_sector(lh), w = hit_wire(lh);
      if (!monitored(s) || w < 1 || w > nws) continue;
      const int lmw = cvmw(s, w);
      if (live(lmw)) ++IQ(lmw + 4);
    }
  const int lms = monitored(ps) ? cvms(ps) : 0;
  if (!live(lms)) return true;
  const int nw = IQ(lms + 1);
  bool good = false;
  if (code < 100) {
    if (code == -2) ++IQ(lms + nw + 8);
    if (sub == 0) ++IQ(lms + nw + 5), good = true;
    if (sub == 1 || sub == 11) ++IQ(lms + nw + 6);
    if (sub == 10) ++IQ(lms + nw + 7);
  } else if (code % 100 != 0) {
    ++IQ(lms + nw + 8);
  }
  if (!good) return true;
  if (code >= -2 && code <= 2) {
    ++IQ(lms + 2);
    const bool stereo = sector_type(ps) == 2;
    bool ok = true;
    for (int w = 1; w <= nws; ++w) {
      WireGeometry g;
      if (!wire_geometry(ps, w, g)) return false;
      bool judged = false;
      const bool in = crosses(lts, ps, w, stereo, judged);
      if (!judged) {
        ok = false;
        break;
      }
      if (!in) continue;
      const int lmw = cvmw(ps, w);
      if (!live(lmw)) continue;
      ++IQ(lmw + 6);
      for (int lh : hits)
        if (on_wire(lh, ps, w)) {
          ++IQ(lmw + 7);
          if (IQ(lh + 2) > 0) ++IQ(lmw + 8);
        }
    }
    // Counting efficiency between the first and last wire hit in the sector.
    if (ok) {
      int lo = 99, hi = 0, n = 0;
      for (int lh : hits)
        if (live(lh) && hit_sector(lh) == ps) {
          lo = std::min(lo, hit_wire(lh)), hi = std::max(hi, hit_wire(lh));
          ++n;
        }
      if (lo < hi && n > (stereo ? 3 : 5))
        for (int w = lo + 1; w < hi; ++w) {
          const int lmw = cvmw(ps, w);
          if (!live(lmw)) continue;
          ++IQ(lmw + 5);
          for (int lh : hits)
            if (on_wire(lh, ps, w)) ++IQ(lmw + 9);
        }
    }
  }
  // Residuals of consecutive-wire triplets.
  const int r5 = live(ltr) ? link(ltr, 5) : 0, r7 = live(ltr) ? link(ltr, 7) : 0;
  for (int i = 1; i <= nh; ++i) {
    const int lh = hits[static_cast<size_t>(i - 1)];
    if (!live(lh)) continue;
    const int lmw = cvmw(hit_sector(lh), hit_wire(lh));
    if (!live(lmw) || !monitored(hit_sector(lh))) continue;
    if (live(r5) && i <= nd(r5) && std::fabs(Q(r5 + i)) < 0.02f) {
      Q(lmw + 15) += 1, Q(lmw + 16) += Q(r5 + i), Q(lmw + 17) += Q(r5 + i) * Q(r5 + i);
    }
    if (live(r7) && i <= nd(r7) && std::fabs(Q(r7 + i)) < 15.0f) {
      Q(lmw + 18) += 1, Q(lmw + 19) += Q(r7 + i), Q(lmw + 20) += Q(r7 + i) * Q(r7 + i);
    }
  }
  return true;
}

// Count, sum and sum of squares of one quantity.
struct Sum {
  double n = 0, s = 0, q = 0;
  void add(float v) { n += 1, s += v, q += static_cast<double>(v) * v; }
  float mean() const { return n >= 2 ? static_cast<float>(s / n) : 0.0f; }
  float spread() const {
    if (n < 2) return 0;
    const double m = s / n, v = q / n - m * m;
    return v > 0 ? static_cast<float>(std::sqrt(v)) : 0.0f;
  }
};
using Sums = std::array<Sum, kQuantities>;

// The twelve quantities of a wire from its CVMW words.
std::array<float, kQuantities> quantities(int lmw, int nev) {
  std::array<float, kQuantities> v{};
  auto iw = [&](int k) { return static_cast<float>(IQ(lmw + k)); };
  auto rw = [&](int k) { return Q(lmw + k); };
  const float ev = static_cast<float>(nev);
  v[0] = iw(1) / ev;
  if (iw(1) > 0) v[1] = iw(2) / iw(1) - 1, v[2] = iw(3) / iw(2);
  if (iw(2) > 0) v[3] = rw(11) / iw(2), v[4] = rw(13) / iw(2);
  if (iw(3) > 0) v[5] = rw(14) / iw(3);
  if (iw(6) > 0) {
    v[6] = iw(7) / iw(6), v[7] = iw(8) / iw(6);
    if (iw(5) > 0.1f) v[8] = iw(9) / iw(5);
  }
  v[9] = (iw(2) - iw(4)) / ev;
  auto width = [&](int k) {
    if (!(rw(k) > 2)) return 0.0f;
    const float m = rw(k + 1) / rw(k), d = rw(k + 2) / rw(k) - m * m;
    return d > 0 ? std::sqrt(d) : 0.0f;
  };
  v[10] = width(15), v[11] = width(18);
  return v;
}

// Decimals of the quantities on the wire lines and on the lines of means.
constexpr int kWireDec[kQuantities] = {4, 4, 3, 3, 3, 2, 3, 3, 3, 4, 4, 3};
constexpr int kMeanDec[kQuantities] = {4, 2, 3, 3, 3, 2, 3, 3, 3, 4, 4, 3};

// A line of means: blanks (or the wire number) then the twelve values.
std::string means_line(const Sums& s, int wire = 0) {
  std::string line = wire > 0 ? fortran::format(X(6), I(3, wire)) + "  " : std::string(11, ' ');
  for (int q = 0; q < kQuantities; ++q) line += fortran::format(F(8, kMeanDec[q], s[static_cast<size_t>(q)].mean())) + "  ";
  return line;
}

const char* const kTags[14] = {"RUN",    "SECTOR", "HTRATE", "MULHIT", "ZRPHI",  "ADC",    "TDC",
                               "RAWZ",   "RPHIEF", "ZEFF",   "CNTEFF", "NOISE",  "RPHRES", "ZRES"};
const char* const kDescriptions[14] = {"RUN NUMBER",         "SECTOR NUMBER",     "AVERAGE HIT RATE",
                                       "MULTIPLE HITS",      "GOOD Z HITS TO TOTAL HITS",
                                       "AVERAGE ADC",        "AVERAGE TDC",       "AVERAGE RAW Z",
                                       "R-PHI EFFICIENCY",   "Z EFFICIENCY",      "COUNTING EFFICIENCY",
                                       "MEAN UNUSED HITS",   "R-PHI RESOLUTION",  "Z RESOLUTION"};

const std::string kHeader = std::string("     Wire  Hit Rate Mult Hits   Z/R-phi") +
                            "  Mean ADC  Mean TDC Mean RAWZ R-phi Eff     Z Eff" +
                            " Counting Eff  Noise R-phi Res     Z Res";

// Open MONI.DATA and book the ntuple; false when the file cannot be opened.
bool open_ntuple() {
  print_line(fortran::format(X(20), "Analysis data being written to MONI.DATA"));
  HCDIR("//PAWC", " ");
  HMDIR("CVMON", "S");
  int lrecl = 1024, istat = 0;
  HROPEN(1, "HISTO", "MONI.DATA", "N", lrecl, istat);
  if (istat != 0) {
    print_line(fortran::format(X(20), "Error in setting up Ntuple. Error code: ISTAT =", I(4, istat)));
    HCDIR("//PAWC", " ");
    return false;
  }
  HBOOKN(kNtuple, "CVMON$", 14, "HISTO", 10000, std::vector<std::string>(kTags, kTags + 14));
  print_line(fortran::format(X(1), "CVIUSE: Definition of NTUPLE ", I(6, kNtuple), ":"));
  for (int k = 0; k < 14; ++k)
    print_line(fortran::format(X(1), I(2, k + 1), X(1), A(kTags[k]), "=", X(1), A(kDescriptions[k])));
  return true;
}

void close_ntuple() {
  HCDIR("//HISTO", " ");
  int icycle = 0;
  HROUT(0, icycle, " ");
  HREND("HISTO");
  HCDIR("//PAWC", " ");
}

}  // namespace

void CVIMON() {
  const int lct = L(cvl::LCVCT) > 0 ? L(cvl::LCVCT) : cvct();
  const int nsect = live(lct) ? IQ(lct + 1) : 0;
  L(cvl::LCVMT) = 0;
  if (live(LCVS()) && nsect > 0) {
    MZBOOK(ixstat(), L(cvl::LCVMT), LCVS(), -1, "CVMT", 2 * nsect, 2 * nsect, 4, 2, 0);
    IQ(L(cvl::LCVMT) + 1) = nsect;
    IQ(L(cvl::LCVMT) + 3) = 0;
  }
  const int iod = form_mw();
  for (int k = 1; k <= 73; ++k) CVMCOM.I(k) = 0;
  for (int p = 0; p < 5; ++p) {
    int a = static_cast<int>(CVFFRD.R(cvf::CVMSECT + 2 * p)), b = static_cast<int>(CVFFRD.R(cvf::CVMSECT + 2 * p + 1));
    if (a == -1 && b == -1) continue;
    if (b == -1) b = a;
    if (a < 0 || a > 72 || b < 0 || b > 72) {
      const std::string line = fortran::format("Sectors ", I(4, a), I(4, b), " out of range on CVMSECT card");
      report("CVIMON", 3, Severity::warning, line);
      continue;
    }
    for (int s = a; s <= b; ++s) CVMCOM.I(s + 1) = 1;
  }
  if (!live(L(cvl::LCVMT))) return;
  for (int s = 1; s <= nsect; ++s) {
    if (!monitored(s)) continue;
    const int nw = sector_wires(s);
    L(kLCVMS) = 0;
    MZBOOK(ixstat(), L(kLCVMS), L(cvl::LCVMT), -s, "CVMS", nw, nw, nw + 8, 2, 0);
    IQ(L(kLCVMS) + 1) = nw;
    L(kLCVBS) = 0;
    MZBOOK(ixstat(), L(kLCVBS), L(cvl::LCVMT), -(nsect + s), "CVBS", nw, nw, nw + 8, 2, 0);
    IQ(L(kLCVBS) + 1) = nw;
    for (int w = 1; w <= nw; ++w) {
      L(kLCVMW) = 0;
      L(kLCVMS) = link(L(cvl::LCVMT), s);
      MZBOOK(ixstat(), L(kLCVMW), L(kLCVMS), -w, "CVMW", 0, 0, 20, iod, 0);
      int32_t lbw = 0;
      L(kLCVBS) = link(L(cvl::LCVMT), nsect + s);
      MZBOOK(ixstat(), lbw, L(kLCVBS), -w, "CVBW", 3, 3, 0, 2, 0);
      const char* const names[3] = {"CVBA", "CVBZ", "CVBT"};
      const int sizes[3] = {32, 64, 22};
      for (int k = 0; k < 3; ++k) {
        int32_t lb = 0, up = link(link(L(cvl::LCVMT), nsect + s), w);
        MZBOOK(ixstat(), lb, up, -(k + 1), names[k], 0, 0, sizes[k], 2, 0);
      }
    }
  }
}

void CVMONI() {
  const int lmt = L(cvl::LCVMT);
  if (!live(lmt)) return;
  if (IQ(lmt + 2) == 0) IQ(lmt + 2) = CRO.I(cro::kRun);
  ++IQ(lmt + 3);
  // Occupancy, ADC, TDC and raw z of every hit.
  L(cvl::LCVHT) = live(LCV()) ? link(LCV(), 1) : 0;
  const int lht = L(cvl::LCVHT);
  if (live(lht)) {
    for (int s = 1; s <= std::min(IQ(lmt + 1), nl(lht)); ++s) {
      if (!monitored(s) || !live(cvms(s))) continue;
      const int lhs = link(lht, s);
      L(cvl::LCVHS) = lhs;
      if (!live(lhs) || IQ(lhs + 2) <= 0) continue;
      const int nw = IQ(lhs + 1);
      for (int w = 1; w <= nw; ++w) {
        const int nhit = IQ(lhs + 3 + w), first = IQ(lhs + 3 + nw + w);
        const int lmw = cvmw(s, w);
        if (nhit <= 0 || !live(lmw)) continue;
        ++IQ(lmw + 1);
        IQ(lmw + 2) += nhit;
        for (int j = first; j < first + nhit; ++j) {
          if (j < 1 || j > nl(lhs)) continue;
          const int lh = LQ(lhs - j);
          if (!live(lh)) continue;
          L(cvl::LCVHD) = lh;
          Q(lmw + 11) += Q(lh + 17);
          Q(lmw + 13) += Q(lh + 15);
          if (Q(lh + 16) != 0) {
            ++IQ(lmw + 3);
            Q(lmw + 14) += Q(lh + 16);
          }
        }
      }
    }
  }
  // Tracks: the preferred solutions of the final, axial and stereo lists.
  L(cvl::LCVTT) = live(LCV()) ? link(LCV(), 2) : 0;
  const int ltt = L(cvl::LCVTT);
  if (!live(ltt)) return;
  for (int t = 1; t <= 3; ++t) {
    const int list = link(ltt, t);
    if (!live(list)) continue;
    for (int k = 1; k <= std::min(IQ(list + 1), nl(list)); ++k) {
      const int lts = LQ(list - k);
      if (!live(lts)) continue;
      L(cvl::LCVTS) = lts;
      if (!track(lts)) return;
    }
  }
}

void CVFMON() {
  const int lmt = L(cvl::LCVMT);
  const int run = live(lmt) ? IQ(lmt + 2) : 0, nev = live(lmt) ? IQ(lmt + 3) : 0;
  print_line(fortran::format(X(50), "ZELM Vertex Chamber Monitor"));
  print_line(fortran::format(X(38), "Run ", I(10, run), " Number of events ", I(10, nev)));
  const bool file = CVFFRD.R(cvf::CVMONI + 1) != 0;
  const bool ntuple = file && open_ntuple();
  if (nev == 0 || !live(lmt)) {
    if (ntuple) close_ntuple();
    return;
  }
  const int level = static_cast<int>(CVFFRD.R(cvf::CVMONI));
  const int nsect = IQ(lmt + 1);
  Sums all{}, axall{}, stall{};
  std::array<Sums, 13> axw{}, stw{};
  for (int s = 1; s <= nsect; ++s) {
    if (!monitored(s)) continue;
    const int lms = cvms(s);
    if (!live(lms)) {
      print_line(fortran::format(" Vertex Detector sector number", I(3, s), " not monitored this run"));
      continue;
    }
    if (level > 1) {
      print_line(fortran::format(" Vertex Detector Monitor sector number", I(3, s)));
      print_line(kHeader);
    }
    const int nw = IQ(lms + 1);
    std::vector<std::array<float, kQuantities>> values(static_cast<size_t>(nw) + 1);
    Sums sector{};
    const bool axial = s <= 36;
    for (int w = 1; w <= nw; ++w) {
      const int lmw = cvmw(s, w);
      if (!live(lmw)) continue;
      auto& v = values[static_cast<size_t>(w)];
      v = quantities(lmw, nev);
      for (size_t q = 0; q < kQuantities; ++q) {
        if (v[q] == 0) continue;
        sector[q].add(v[q]);
        all[q].add(v[q]);
        (axial ? axall : stall)[q].add(v[q]);
        if (w <= 12) (axial ? axw : stw)[static_cast<size_t>(w)][q].add(v[q]);
      }
    }
    if (level > 2) {
      for (int w = 1; w <= nw; ++w) {
        const auto& v = values[static_cast<size_t>(w)];
        std::string body;
        bool marked = false;
        for (size_t q = 0; q < kQuantities; ++q) {
          const float mean = sector[q].mean(), spread = sector[q].spread();
          const bool nonzero_only = q == 8 || q == 10 || q == 11;
          std::string flag = "  ";
          if (mean != 0 && !(nonzero_only && v[q] == 0)) {
            const float dev = std::fabs(v[q] - mean);
            if (v[q] == 0 || dev > 5 * spread) flag = "**";
            else if (dev > 3 * spread) flag = " *";
          }
          if (flag != "  ") marked = true;
          body += fortran::format(F(8, kWireDec[q], v[q]), A(2, flag));
        }
        print_line(fortran::format(X(1), A(5, marked ? "  +++" : "     "), I(3, w)) + "  " + body);
      }
    }
    if (ntuple) {
      float row[14] = {static_cast<float>(run), static_cast<float>(s)};
      for (size_t q = 0; q < kQuantities; ++q) row[q + 2] = sector[q].mean();
      HCDIR("//PAWC/CVMON", " ");
      HFN(kNtuple, row);
    }
    if (level > 1) print_line(means_line(sector));
  }
  if (ntuple) close_ntuple();
  print_line(" Averages over all axial sectors");
  print_line(kHeader);
  for (int w = 1; w <= 12; ++w) print_line(means_line(axw[static_cast<size_t>(w)], w));
  print_line(" Averages over all axial wires");
  print_line(kHeader);
  print_line(means_line(axall));
  print_line(" Averages over all stereo sectors");
  print_line(kHeader);
  for (int w = 1; w <= 6; ++w) print_line(means_line(stw[static_cast<size_t>(w)], w));
  print_line(" Averages over all stereo wires");
  print_line(kHeader);
  print_line(means_line(stall));
  print_line(" Averages over all wires");
  print_line(kHeader);
  print_line(means_line(all));
  // Track census.
  print_line(fortran::format(" Track finding summary for", I(8, nev), " events"));
  print_line(std::string(" Sector") + std::string(9, ' ') + "Non-crossing " + std::string(8, ' ') + "Anode crossing" +
             std::string(6, ' ') + "Cathode crossing" + std::string(2, ' ') + "Axial/Stereo matched");
  int total[4] = {}, ax[4] = {}, st[4] = {};
  for (int s = 1; s <= nsect; ++s) {
    const int lms = monitored(s) ? cvms(s) : 0;
    if (!live(lms)) continue;
    const int nw = IQ(lms + 1);
    std::string line = fortran::format(I(7, s));
    for (int k = 0; k < 4; ++k) {
      const int n = IQ(lms + nw + 5 + k);
      total[k] += n;
      (s <= 36 ? ax : st)[k] += n;
      line += fortran::format(X(14), I(8, n));
    }
    print_line(line);
  }
  std::string tl = "  Total", rl = "   Rate";
  for (int k = 0; k < 4; ++k) {
    tl += fortran::format(X(14), I(8, total[k]));
    rl += fortran::format(X(14), F(8, 3, static_cast<float>(total[k]) / static_cast<float>(nev)));
  }
  print_line(tl);
  print_line(rl);
  print_line(fortran::format(" Axial tracks ", I(6, ax[0]), " Stereo tracks ", I(6, st[0])));
  print_line(fortran::format(" Ax anode crossers ", I(6, ax[1]), " St anode crossers ", I(6, st[1])));
  // A zero track count prints what the division gives.
  print_line(fortran::format(" Fraction of axial tracks matched ",
                             F(7, 3, static_cast<float>(ax[3]) / static_cast<float>(ax[0]))));
  print_line(fortran::format(" Fraction of stereo tracks matched ",
                             F(7, 3, static_cast<float>(ax[3]) / static_cast<float>(st[0]))));
}

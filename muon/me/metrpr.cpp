// The end-cap prints: tracks and their points, all clusters, the unused
// clusters, and the hit summary per end, layer group and quadrant.
#include <algorithm>
#include <cmath>

#include "muon/me/detail/meutil.hpp"
#include "muon/me/meprint.hpp"

using namespace me::detail;

namespace {
using fortran::A;
using fortran::F;
using fortran::I;
using fortran::X;

void print(const std::string& line) { fortran::uwrite_line(6, line); }
int me_top() { return link(mu(), 2); }

// Plane of a layer group (1-8) by the sign of the identifier.
constexpr int kPlaneNeg[8] = {1, 3, 6, 8, 9, 11, 14, 16};
constexpr int kPlanePos[8] = {2, 4, 5, 7, 10, 12, 13, 15};
int plane_of(int id) {
  const int g = (std::abs(id) - 1) / 6;
  return id < 0 ? kPlaneNeg[g] : kPlanePos[g];
}
const char* plane_label(int p) {
  const int m = (p - 1) % 4;
  return m == 0 || m == 3 ? "PARA" : "PERP";
}
double xycor(double u, double z) { return z != 0 ? u * 539.55 / std::fabs(z) : 0.0; }

// The strip cluster of plane p, quadrant q within 0.02 cm of xy: its seven
// words, false when there is none.
bool strip_cluster(int p, int q, double xy, int32_t* w) {
  const int lc = link(link(link(me_top(), 1), p), q);
  const int n = std::min(iw(lc, 1), std::max(0, (nd(lc) - 1) / 7));
  for (int c = 1; c <= n; ++c) {
    const int b = 1 + 7 * (c - 1);
    if (std::fabs(iw(lc, b + 6) * 0.01 - xy) <= 0.02) {
      for (int k = 0; k < 7; ++k) w[k] = iw(lc, b + 1 + k);
      return true;
    }
  }
  return false;
}

void add_hit(int id, double xyc, int32_t strips, int32_t charge) {
  const int n = MEDLIN.I(medlin::kCount);
  if (n >= medlin::kMaxHits) return;
  MEDLIN.I(medlin::kCount) = n + 1;
  MEDLIN.R(medlin::kQid + n) = static_cast<float>(id);
  MEDLIN.R(medlin::kXycor + n) = static_cast<float>(xyc);
  MEDLIN.I(medlin::kStrips + n) = strips;
  MEDLIN.I(medlin::kCharge + n) = charge;
}
}  // namespace

void MEFIQD(float XY, float Z, float& QDID) {
  QDID = 0;
  const int lmc = link(me_top(), 2);
  for (int w = 33; w + 4 <= nd(lmc); w += 5)
    if (std::fabs(rw(lmc, w) - XY) < 0.0001f && std::fabs(rw(lmc, w + 2) - Z) < 0.0001f) {
      QDID = rw(lmc, w + 4);
      return;
    }
}

void MECLPR(const std::string& LABEL, float QDID, float XY, float Z, int INDEX, float RESI) {
  const int id = zebra::bank::int_part(QDID);
  if (id == 0 || std::abs(id) > 48) {
    print(fortran::format(X(1), " METRPR UNPHYSICAL QUADID ", I(6, id)));
    return;
  }
  const int q = (std::abs(id) - 1) % 6 + 1, p = plane_of(id);
  const double xyc = xycor(XY, Z);
  std::string line = fortran::format(X(1), A(4, LABEL), I(2, INDEX), F(8, 2, XY), F(8, 2, Z), F(8, 2, xyc),
                                     F(5, 0, QDID), I(3, q), I(3, p), X(1), A(4, plane_label(p)));
  int32_t w[7];
  if (strip_cluster(p, q, XY, w)) {
    add_hit(id, xyc, w[2], w[6]);
    line += fortran::format(I(3, w[0]), I(2, w[1]), I(4, w[2]), I(6, w[3]), I(6, w[4]), I(6, w[6]), F(8, 2, RESI));
  }
  print(line);
}

void METRPR(int ISEG, int IFLAG, int, int, int MAXS) {
  if (MAXS == 0) MAXS = 999999;
  const int ltr = link(me_top(), 3);
  if (!live(ltr)) {
    REPORT("METRPR", 1, Severity::error, "No METR bank found");
    return;
  }
  const int ntrk = iw(ltr, 1);
  MEDLIN.I(medlin::kTracks) = ntrk;
  if (ntrk > MAXS) {
    print(fortran::format(X(1), " METRPR  TOO MANY SEGMENTS ", I(10, CRO.I(cro::kEvent)), I(10, ntrk), I(10, MAXS)));
    return;
  }
  if (ntrk <= 0) return;
  print(fortran::format(X(1), " METRPR R/E ", I(10, CRO.I(cro::kRun)), I(10, CRO.I(cro::kEvent)), " NSEG ",
                        I(10, ntrk)));
  const int n = std::min(ntrk, nl(ltr));
  auto points = [ltr](int k) { return iw(link(ltr, k), 5) + iw(link(ltr, k), 6); };
  std::vector<int> show;
  for (int k = 1; k <= n; ++k)
    if (ISEG == 0 || ISEG == k) show.push_back(k);
  if (IFLAG == 3) {
    int best[2] = {0, 0};
    for (int k : show) {
      const int end = rw(link(ltr, k), 16) < 0 ? 0 : 1;
      if (live(link(ltr, k)) && (best[end] == 0 || points(k) > points(best[end]))) best[end] = k;
    }
    print(fortran::format(X(1), " -Z INDEX & NXY", I(5, best[0]), I(5, best[0] ? points(best[0]) : 0),
                          " +Z INDEX & NXY", I(5, best[1]), I(5, best[1] ? points(best[1]) : 0)));
    show.clear();
    for (int b : best)
      if (b) show.push_back(b);
  }
  for (int k : show) {
    const int lp = link(ltr, k);
    if (!live(lp)) {
      REPORT("METRPR", 2, Severity::error, "No METP bank found");
      continue;
    }
    MEDLIN.I(medlin::kCount) = 0;
    print(fortran::format(X(1), "* X U", F(9, 3, rw(lp, 14)), F(9, 3, rw(lp, 15)), F(9, 3, rw(lp, 16)),
                          F(6, 2, rw(lp, 17)), F(6, 2, rw(lp, 18)), F(6, 2, rw(lp, 19)), " NXY CXY", I(2, iw(lp, 5)),
                          I(2, iw(lp, 6)), F(6, 2, rw(lp, 12)), F(6, 2, rw(lp, 13))));
    if (IFLAG != 2 && IFLAG != 3) continue;
    print(fortran::format(X(7), "I   XY       Z     XYCOR  QDID  Q  P      IC O  NS D    PH   PHC   RESI"));
    const int nx = std::max(0, iw(lp, 5)), ny = std::max(0, iw(lp, 6));
    for (int r = 0; r < nx + ny && 34 + 4 * r <= nd(lp); ++r) {
      const int w = 31 + 4 * r;
      const bool x = r < nx;
      const float xy = rw(lp, w + (x ? 0 : 1)), z = rw(lp, w + 2);
      float qd = 0;
      MEFIQD(xy, z, qd);
      MECLPR(x ? "MEMX" : "MEMY", qd, xy, z, x ? r + 1 : r - nx + 1, rw(lp, w + 3));
    }
    MEDPAT("MSEG");
  }
}

namespace {
// The cluster bank MEMC, reported missing under the routine's name.
int memc(const char* routine) {
  const int lmc = link(me_top(), 2);
  if (!live(lmc)) REPORT(routine, 2, Severity::error, "No MEMC bank found");
  return live(lmc) ? lmc : 0;
}
}  // namespace

void MECLDB() {
  const int lmc = memc("MECLDB");
  if (!lmc) return;
  MEDLIN.I(medlin::kCount) = 0;
  for (int w = 33; w + 4 <= nd(lmc); w += 5) {
    const float u = rw(lmc, w), z = rw(lmc, w + 2);
    const int id = fortran::nint(rw(lmc, w + 4));
    if (id == 0 || std::abs(id) > 48) {
      print(fortran::format(X(1), " MECLDB UNPHYSICAL QUADID ", I(6, id)));
      continue;
    }
    const int q = (std::abs(id) - 1) % 6 + 1, p = plane_of(id);
    const char* view = id < 0 ? "ALLY" : "ALLX";  // the planes of y strips
    const double xyc = xycor(u, z);
    std::string line = fortran::format(X(1), A(4, view), X(2), F(8, 2, u), F(8, 2, z), F(8, 2, xyc),
                                       F(5, 0, static_cast<double>(id)), I(3, q), I(3, p), X(1), A(4, plane_label(p)));
    int32_t c[7];
    if (strip_cluster(p, q, u, c)) {
      add_hit(id, xyc, c[2], c[6]);
      line += fortran::format(I(3, c[0]), I(2, c[1]), I(4, c[2]), I(6, c[3]), I(6, c[4]), I(6, c[6]));
    }
    print(line);
  }
  MEDPAT("ALL ");
}

void MEUNPR() {
  const int lmc = memc("MEUNPR");
  if (!lmc) return;
  for (int p = 1; p <= 4; ++p) {
    const int lun = link(link(lmc, p), 1);
    const int n = std::min(iw(lun, 1), std::max(0, (nd(lun) - 17) / 5));
    for (int c = 1; c <= n; ++c) {
      const int r = 18 + 5 * (c - 1);
      MECLPR(p % 2 == 1 ? "UNUX" : "UNUY", rw(lun, r + 4), rw(lun, r), rw(lun, r + 1), c, static_cast<float>(p));
    }
  }
}

void MEDPAT(const std::string& LABEL) {
  const int n = std::min(MEDLIN.I(medlin::kCount), medlin::kMaxHits);
  if (n <= 0) return;
  int count[4][24] = {};
  float kept[4][24][4] = {};
  bool end_hit[2] = {false, false};
  for (int h = 1; h <= n; ++h) {
    const int id = fortran::nint(MEDLIN.R(medlin::kQid + h - 1));
    int k = std::abs(id);
    if (k < 1 || k > 48) continue;
    const bool plus = k > 24;
    if (plus) k -= 24;
    const int r = (k - 1) / 6, col = 2 * ((k - 1) % 6) + (id < 0 ? 1 : 0) + (plus ? 12 : 0);
    end_hit[plus] = true;
    const int c = count[r][col]++;
    kept[r][col][std::min(c, 3)] = MEDLIN.R(medlin::kXycor + h - 1);
  }
  float shown[4][24] = {};
  for (int col = 0; col < 24; ++col) {
    double sum = 0;
    int singles = 0;
    bool multi = false;
    for (int r = 0; r < 4; ++r) {
      if (count[r][col] == 1) sum += kept[r][col][0], ++singles;
      multi = multi || count[r][col] >= 2;
      if (count[r][col] > 0) shown[r][col] = kept[r][col][0];
    }
    if (!multi || singles == 0) continue;
    const double mean = sum / singles;
    for (int r = 0; r < 4; ++r) {
      if (count[r][col] < 2) continue;
      const int m = std::min(count[r][col], 4);
      for (int i = 1; i < m; ++i)
        if (std::fabs(kept[r][col][i] - mean) < std::fabs(shown[r][col] - mean)) shown[r][col] = kept[r][col][i];
    }
  }
  for (int e = 0; e < 2; ++e) {
    if (!end_hit[e]) continue;
    print(fortran::format(X(1), A(4, LABEL), e == 0 ? " HIT SUMMARY AT -Z   " : " HIT SUMMARY AT +Z    "));
    for (int r = 0; r < 4; ++r) {
      std::string line = " ";
      for (int c = 0; c < 12; ++c) line += fortran::format(I(7, count[r][12 * e + c]));
      print(line);
    }
    print("");
    std::string ids;  // (2X,12(I5,2X)): the last two blanks end the line unwritten
    for (int c = 0; c < 12; ++c) ids += "  " + fortran::format(I(5, (c / 2 + 1 + 24 * e) * (c % 2 ? -1 : 1)));
    print(ids);
    for (int r = 0; r < 4; ++r) {
      std::string line = " ";
      for (int c = 0; c < 12; ++c) line += fortran::format(F(7, 1, shown[r][12 * e + c]));
      print(line);
    }
  }
}

// MB simulation smearing: noise hits by the wires' rates, inefficiency,
// merging of close hits and resolution smearing of simulated coordinates.
#include <algorithm>
#include <cmath>
#include <vector>

#include "fortran/intrinsics.hpp"
#include "geant/geant.hpp"
#include "muon/mb/detail/mbutil.hpp"
#include "fortran/job_state.hpp"

using namespace mb::detail;

namespace {
bool g_ready = false;
constexpr int kMaxList = 1000;
float uniform() {
  float r = 0;
  GRNDM(&r, 1);
  return r;
}
}  // namespace

void MBSMR(float sx, float sc, float sm, float sf, float dc, int ixdiv) {
  using fortran::F;
  using fortran::I;
  if (!g_ready) {
    if (MBRCFF.I(mbr::kStat) == 0) {
      REPORT("MBSMR", 4, Severity::error, "Chamber efficiency data not found");
      return;
    }
    g_ready = true;
    REPORT("MBSMR", 1, Severity::info,
           fortran::format("MB Resolutions: X", F(7, 2, sx), " Zc", F(7, 2, sc), " Zm", F(7, 2, sm), " Zf",
                           F(7, 2, sf), " cm"));
    std::vector<int> bad;
    for (int w = 1; w <= kMbWires; ++w)
      if (mbc::eff(w) < 0.9f) bad.push_back(w);
    std::string line = "Bad MB chambers: ";
    for (size_t k = 0; k < bad.size() && k < 20; ++k) line += fortran::format(I(4, bad[k]));
    REPORT("MBSMR", 5, Severity::info, line);
    if (bad.size() > 20) REPORT("MBSMR", 6, Severity::warning, "More than 20 bad chambers");
  }
  const int lda = da();
  const int lraw = link(lda, 12);
  const bool new_style = nl(lraw) == 6;
  REPORT("MBSMR", new_style ? 2 : 3, Severity::success, new_style ? "New style raw data banks" : "Old style raw data banks");
  int src = new_style ? link(lraw, 3) : lraw;
  if (!live(src)) return;
  if (new_style)
    for (int l : zebra::bank::chain(src)) src = l;
  const int wpc = iw(src, 2);
  int n = iw(src, 1);
  // A smeared record fills words 1-7, so a shorter layout has no room.
  if (wpc < 7 || wpc > 100) {
    REPORT("MBSMR", 9, Severity::error,
           fortran::format("Simulated coordinates of", I(11, wpc), " words: not smeared"));
    return;
  }
  n = std::clamp(n, 0, (nd(src) - 4) / wpc);
  if (n > kMaxList) {
    REPORT("MBSMR", 7, Severity::error, "More than 1000 simulated hits - the first 1000 smeared");
    n = kMaxList;
  }
  std::vector<int32_t> wire, drift, z;
  for (int h = 0; h < n; ++h) {
    const int o = 4 + h * wpc;
    wire.push_back(iw(src, o + 1)), drift.push_back(iw(src, o + 2)), z.push_back(iw(src, o + 3));
  }
  bool full = false;
  for (int w = 1; w <= kMbWires && !full; ++w) {
    const double mu = mbc::noise(w);
    const double u = uniform();
    double p = std::exp(-mu), r = u - p;
    for (int j = 1; r > 0 && mu >= 0; ++j) {
      if (static_cast<int>(wire.size()) >= kMaxList) {
        REPORT("MBSMR", 8, Severity::error, "Hit list full - no more noise hits");
        full = true;
        break;
      }
      const float u1 = uniform(), u2 = uniform();
      wire.push_back(w);
      drift.push_back(static_cast<int32_t>(u1 * 29.7 * 1e4));
      z.push_back(static_cast<int32_t>((u2 - 0.5) * mbc::length(w) * 1e4));
      p = p * mu / j;
      r -= p;
      if (0.1 * j > mu) break;
    }
  }
  const int nh = static_cast<int>(wire.size());
  std::vector<int> mark(static_cast<size_t>(nh), 0);
  std::vector<int32_t> a(static_cast<size_t>(nh)), b(a), c(a);
  // A wire's z offset; a damaged (not finite) constant counts as none.
  auto off = [](int w) {
    const float o = w >= 1 && w <= kMbWires ? mbc::calf(w, 5) : 0.0f;
    return std::isfinite(o) ? o : 0.0f;
  };
  for (int k = 0; k < nh; ++k) {
    const double zd = std::clamp(z[k] - 1e4 * off(wire[k]), -2.0e9, 2.0e9);
    const int32_t zt = static_cast<int32_t>(zd);
    a[k] = zt, b[k] = zt % 1710000, c[k] = zt % 171000;
  }
  int32_t lsm = 0;
  int32_t lsrc = src;
  MZBOOK(ixdiv, lsm, lsrc, 0, "MBLC", 1, 1, 4 + wpc * nh, 2, 0);
  for (int k = 2; k <= 4; ++k) IQ(lsm + k) = iw(lsrc, k);
  MBLINK.I(mbl::kMBLC) = lsm;
  int nrec = 0;
  for (int k = 0; k < nh; ++k) {
    const int w = wire[k];
    const float u = uniform();
    int code;
    if (k >= n) code = 7;
    else if (w >= 1 && w <= kMbWires && u <= mbc::eff(w)) code = 3;
    else continue;
    int m = 1;
    int32_t am = a[k], bm = b[k], cm = c[k];
    for (int j = 0; j < nh; ++j) {
      if (j == k || wire[j] != w || std::abs(drift[k] - drift[j]) >= dc * 1e4) continue;
      ++m;
      am += (a[j] - am) / m, bm += (b[j] - bm) / m, cm += (c[j] - cm) / m;
      const int far = drift[k] >= drift[j] ? k : j, near = far == k ? j : k;
      mark[static_cast<size_t>(far)] = -1;
      if (mark[static_cast<size_t>(near)] != -1) mark[static_cast<size_t>(near)] = 1;
    }
    if (mark[static_cast<size_t>(k)] == -1) continue;
    float g1, g2, g3, g4;
    GRANOR(g1, g2);
    GRANOR(g3, g4);
    const bool merged = mark[static_cast<size_t>(k)] == 1;
    lsm = MBLINK.I(mbl::kMBLC);
    const int o = lsm + 4 + wpc * nrec++;
    IQ(o + 1) = w;
    IQ(o + 2) = static_cast<int32_t>(sx * g1 * 1e4 + drift[k]);
    const int32_t zc = static_cast<int32_t>((merged ? 5 * sc : sc) * g2 * 1e4 + am);
    const int32_t zm = static_cast<int32_t>(sm * g3 * 1e4 + bm) % 1710000;
    const int32_t zf = static_cast<int32_t>(sf * g4 * 1e4 + cm) % 171000;
    IQ(o + 4) = merged ? 9 : code;
    IQ(o + 5) = zc, IQ(o + 6) = zm, IQ(o + 7) = zf;
    float zz = 0;
    MBZGET(zz, zc * 1e-4f, zm * 1e-4f, zf * 1e-4f, sc, sm);
    IQ(o + 3) = static_cast<int32_t>((off(w) + zz) * 1e4);
  }
  lsm = MBLINK.I(mbl::kMBLC);
  IQ(lsm + 1) = nrec;
  if (nrec < nh) MZPUSH(ixstor(), lsm, 0, -wpc * (nh - nrec), "I");
  MBLINK.I(mbl::kMBLC) = lsm;
  // The smeared bank in front of the chain.
  if (new_style) {
    int32_t sup = MBLINK.I(mbl::kMBRA);
    ZSHUNT(ixstor(), MBLINK.I(mbl::kMBLC), sup, -3, 0);
    if (nd(MBLINK.I(mbl::kMBRA)) >= 3) IQ(MBLINK.I(mbl::kMBRA) + 3) = nrec;
  } else {
    int32_t sup = da();
    ZSHUNT(ixstor(), MBLINK.I(mbl::kMBLC), sup, -12, 0);
  }
}

namespace mb {
void reset_smear_state() { g_ready = false; }
XTAVO_JOB_RESET(reset_smear_state, kProcessor)
}  // namespace mb

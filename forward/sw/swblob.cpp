// Blobs: connected regions of hit pad columns in the (row, tower) plane of
// each end, and the blob clusters made of those that no shower covers.
#include <cmath>
#include <cstdlib>
#include <string>

#include "fortran/format.hpp"
#include "forward/sw/detail/swutil.hpp"
#include "framework/framework.hpp"

namespace {

constexpr int kStack = 1024, kBlobs = 25, kWords = 140;
constexpr float kRowPitch = 0.25f;

int& bi(int first, int b, int e) { return SWBLB.I(swb::blob(first, b, e)); }
float& br(int first, int b, int e) { return SWBLB.R(swb::blob(first, b, e)); }

// Radius of the centre of row r of tower t.
float radius(int r, int t, int e) { return sws::R(1, sw_wrap(t), e) + (r - 0.5f) * kRowPitch; }

// The hit map of one end, rows 0-33 so that the edges read as unset.
struct HitMap {
  bool m[34][33] = {};
  bool& at(int r, int t) { return m[r][sw_wrap(t)]; }
};

void filter(HitMap& h, const bool* flagged) {
  for (int t = 1; t <= 32; ++t) {
    if (!flagged[t]) continue;
    for (int r = 1; r <= 32; ++r) {
      if (!h.at(r, t)) continue;
      if (!(h.at(r + 1, t) || h.at(r, t - 1) || h.at(r, t + 1))) h.at(r, t) = h.at(r - 1, t);
    }
  }
}

struct Column {
  int t, r;  // tower counted continuously from the seed's, row
};

void grow(HitMap& h, int e, int t0, int r0, int& nblob) {
  static Column stack[kStack];
  int n = 1;
  stack[0] = {t0, r0};
  h.at(r0, t0) = false;
  float energy = sww::TRSUM(r0, t0, e), sum_r = energy * radius(r0, t0, e), emax = energy;
  int npad = sww::NPAD(r0, t0, e), tmax = t0, rmax = r0;
  int t1 = t0, t2 = t0, r1 = r0, r2 = r0;
  for (int i = 0; i < n; ++i) {
    const Column c = stack[i];
    const Column next[4] = {{c.t, c.r + 1}, {c.t, c.r - 1}, {c.t + 1, c.r}, {c.t - 1, c.r}};
    const bool allowed[4] = {c.r + 1 <= 32, c.r - 1 >= 1, c.t + 1 < 65, c.t - 1 > -32};
    for (int k = 0; k < 4; ++k) {
      const Column q = next[k];
      if (!allowed[k] || !h.at(q.r, q.t) || n >= kStack) continue;
      stack[n++] = q;
      h.at(q.r, q.t) = false;
      r2 = std::max(r2, q.r), r1 = std::min(r1, q.r), t2 = std::max(t2, q.t), t1 = std::min(t1, q.t);
      const int tw = sw_wrap(q.t);
      const float s = sww::TRSUM(q.r, tw, e);
      energy += s;
      npad += sww::NPAD(q.r, tw, e);
      sum_r += s * (sws::R(1, t0, e) + (q.r - 0.5f) * kRowPitch);
      if (s > emax) emax = s, tmax = tw, rmax = q.r;
    }
  }
  if (energy <= 250.0f) return;
  if (nblob >= kBlobs) {
    REPORT("SWBLOB", 2, Severity::warning, "Too many blobs");
    return;
  }
  const int b = ++nblob;
  for (int i = 0; i < n; ++i) SWBLB.I(swb::map(stack[i].r, sw_wrap(stack[i].t), e)) = b;
  bi(swb::kTowerMax, b, e) = sw_wrap(tmax);
  bi(swb::kTower1, b, e) = t1, bi(swb::kTower2, b, e) = t2;
  bi(swb::kRowMax, b, e) = rmax, bi(swb::kRow1, b, e) = r1, bi(swb::kRow2, b, e) = r2;
  bi(swb::kColumns, b, e) = n;
  br(swb::kEnergy, b, e) = energy;
  bi(swb::kClass, b, e) = energy > 10000.0f ? 1 : (energy > 1250.0f ? 3 : 2);
  bi(swb::kNpad, b, e) = npad;
  br(swb::kRadius, b, e) = sum_r / energy;
  if (sw_level() > 3)
    print_line(fortran::format(fortran::X(5), "  ER,ETOT,RADBLB =", fortran::E(12, 4, energy), fortran::E(12, 4, energy),
                               fortran::E(12, 4, sum_r / energy)));
}

// Calls f(row, tower) for every column of blob b's bounding box that it owns.
template <class F>
void each_column(int b, int e, F f) {
  for (int t = bi(swb::kTower1, b, e); t <= bi(swb::kTower2, b, e); ++t)
    for (int r = bi(swb::kRow1, b, e); r <= bi(swb::kRow2, b, e); ++r)
      if (SWBLB.I(swb::map(r, sw_wrap(t), e)) == b) f(r, sw_wrap(t));
}

}  // namespace

void SWBLOB() {
  for (int w = 1; w <= 2048; ++w) SWBLB.I(w) = 0;
  for (int e = 1; e <= 2; ++e) {
    SWBLB.I(swb::kCount + e - 1) = 0;
    static HitMap h;
    h = HitMap();
    bool flagged[33] = {};
    for (int t = 1; t <= 32; ++t) {
      flagged[t] = SWFLAG.I(swf::tower(t, e)) != 0;
      if (flagged[t])
        for (int r = 1; r <= 32; ++r) h.at(r, t) = sww::TRSUM(r, t, e) > 8.0f;
    }
    filter(h, flagged);
    for (int t = 1; t <= 32; ++t) {
      bool any = false;
      for (int r = 1; r <= 32; ++r) any = any || h.at(r, t);
      SWFLAG.I(swf::tower(t, e)) = any ? 1 : 0;
    }
    int nblob = 0;
    for (int t = 1; t <= 32; ++t) {
      if (SWFLAG.I(swf::tower(t, e)) == 0) continue;
      for (int r = 1; r <= 32; ++r) {
        if (!h.at(r, t)) continue;
        if (sw_level() > 3)
          print_line(fortran::format(" Blob ", fortran::I(2, nblob + 1), ", seed end,tower,row =", fortran::I(3, e),
                                     fortran::I(3, t), fortran::I(3, r)),
                     1, 0);
        grow(h, e, t, r, nblob);
      }
    }
    SWBLB.I(swb::kCount + e - 1) = nblob;
  }
  for (int e = 1; e <= 2; ++e)
    for (int b = 1; b <= SWBLB.I(swb::kCount + e - 1); ++b) {
      double d = 0.0;
      const float rad = br(swb::kRadius, b, e), energy = br(swb::kEnergy, b, e);
      each_column(b, e, [&](int r, int t) { d += std::pow(radius(r, t, e) - rad, 2.0) * sww::TRSUM(r, t, e); });
      br(swb::kSpread, b, e) = static_cast<float>(std::sqrt(std::max(0.0, d / energy)));
    }
  if (sw_level() > 2) SWPBLB(std::min(sw_level() - 3, 1));
  sw_done(5);
}

void SWCLBL() {
  const float f = sw::factor();
  bool candidate[3][kBlobs + 1] = {};
  // Without an energy scale no blob becomes a cluster.
  for (int e = 1; e <= 2; ++e)
    for (int b = 1; b <= std::min(SWBLB.I(swb::kCount + e - 1), kBlobs); ++b)
      candidate[e][b] = f > 0 && br(swb::kEnergy, b, e) > f;
  int n = 0;
  SWGNGC(n);
  float v[kWords];
  for (int i = 1; i <= n; ++i) {
    SWGTGC(i, v);
    const int e = static_cast<int>(std::lround(v[0])), t = static_cast<int>(std::lround(v[19])),
              r = static_cast<int>(std::lround(v[20]));
    const bool inside = e >= 1 && e <= 2 && t >= 1 && t <= 32 && r >= 1 && r <= 32;
    const int b = inside ? SWBLB.I(swb::map(r, t, e)) : 0;
    if (b == 0) {
      REPORT("SWCLBL", 2, Severity::warning,
             fortran::format("Cluster not associated to blob; I/E/T/R =", fortran::I(3, i), fortran::I(3, e),
                             fortran::I(3, t), fortran::I(3, r)));
    } else {
      candidate[e][b] = false;
      const float eb = f > 0 ? br(swb::kEnergy, b, e) / f : 0.0f;
      if (v[10] > 20.0f && 2 * v[10] < eb)
        REPORT("SWCLBL", 1, Severity::warning,
               fortran::format(" Blob E (", fortran::F(9, 3, eb), ") >> cluster E (", fortran::F(9, 3, v[10]), ")"));
    }
    if (std::lround(v[24]) == 1 && (e == 1 || e == 2))
      for (int k = 1; k <= std::min(SWBLB.I(swb::kCount + e - 1), kBlobs); ++k) {
        const int d = std::abs(t - bi(swb::kTowerMax, k, e));
        if (std::min(d, 32 - d) < 3) candidate[e][k] = false;
      }
  }
  bool added = false;
  for (int e = 1; e <= 2; ++e)
    for (int b = 1; b <= std::min(SWBLB.I(swb::kCount + e - 1), kBlobs); ++b) {
      if (!candidate[e][b]) continue;
      float rec[kWords] = {};
      auto V = [&](int k) -> float& { return rec[k - 1]; };
      const float energy = br(swb::kEnergy, b, e) / f;
      const int t = bi(swb::kTowerMax, b, e);
      float phi = 0.0f;
      SWT2PH(e, t, phi);
      int rows[19];
      SWRMAX(e, t, bi(swb::kRow1, b, e), bi(swb::kRow2, b, e), rows);
      float layer[19] = {};
      each_column(b, e, [&](int r, int tw) {
        for (int l = 1; l <= 19; ++l) layer[l - 1] += (l <= 15 ? 1.0f : 2.0f) * sww::PCOR(r, l, tw, e);
      });
      for (float& x : layer) x /= f;
      float e15[19], e21[19], shape[4], esum = 0.0f;
      int lmax = 0;
      SWECAL(e, t, rows, e15, e21);
      SWECOP(layer, lmax, shape, esum);
      const float theta = br(swb::kRadius, b, e) / std::abs(sws::Z(std::max(lmax, 1), t, e));
      V(1) = static_cast<float>(e);
      V(3) = br(swb::kRadius, b, e);
      V(4) = br(swb::kSpread, b, e);
      V(5) = theta;
      V(8) = phi;
      V(11) = std::clamp(energy, 0.0f, 99.99f);
      V(13) = static_cast<float>(bi(swb::kNpad, b, e));
      V(14) = 64.0f * energy;
      V(19) = static_cast<float>(lmax - 1);
      V(20) = static_cast<float>(t);
      V(21) = static_cast<float>(bi(swb::kRowMax, b, e));
      V(23) = shape[1];
      V(25) = 4.0f;
      for (int k = 0; k < 4; ++k) V(29 + k) = shape[k];
      for (int l = 0; l < 19; ++l) {
        V(33 + l) = static_cast<float>(rows[l]);
        V(52 + l) = layer[l];
        V(71 + l) = e15[l];
        V(90 + l) = e21[l];
      }
      SWGCFL(rec);
      REPORT("SWCLBL", 3, Severity::info,
             fortran::format("Added blob with energy,theta,phi =", fortran::F(9, 3, energy), fortran::F(9, 3, theta * 1000),
                             fortran::F(9, 3, phi)));
      added = true;
    }
  if (added) SWGCEN();
  sw_done(8);
}

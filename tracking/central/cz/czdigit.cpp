// Digitisation: every unpacked digit into a hit on each wire its channel
// reads, grouped per cluster and cell, with calibrated charges, pile-up
// correction, the coordinate along the wire, both drift solutions and
// their place in the global frame.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "fortran/intrinsics.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "tracking/central/cz/cz.hpp"
#include "tracking/central/cz/detail/links.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::F;
using fortran::I;

constexpr int kMaxGroups = 192, kMaxHits = 300;

using cz::detail::lq;
int group_bank(int g) { return lq(CZLINT.I(cz::kLCZDI), g); }
int sub(int g, int k) { return lq(group_bank(g), k); }

int map_code(int crate, int p, int ich) {
  const int lm = crate >= 1 && crate <= 12 ? CZLINK.I(cz::czmx_map(crate, p)) : 0;
  return lm > 0 && ich >= 1 && ich <= IQ(lm - 1) ? IQ(lm + ich) : 0;
}

// The cell frame: offsets and the cosine and sine of the chamber azimuth.
bool frame(int ich, int icell, float& x0, float& y0, float& z0, float& c, float& s) {
  const int lg = ich >= 1 && ich <= 24 && icell >= 1 && icell <= 8 ? CZLINK.I(cz::czge_cell(ich, icell)) : 0;
  if (lg > 0 && IQ(lg - 1) >= 5) {
    x0 = Q(lg + 1), y0 = Q(lg + 2), z0 = Q(lg + 3), c = Q(lg + 4), s = Q(lg + 5);
    return true;
  }
  const int lgo = CZLINK.I(cz::kCZGO);
  if (lgo <= 0 || IQ(lgo - 1) < 10) return false;
  const double phi = (ich - 1) * 15.0 * fortran::pi<double> / 180.0;
  x0 = 3.5f * Q(lgo + 10) + Q(lgo + 9);
  y0 = 0;
  z0 = static_cast<float>(2 * icell - 9) * Q(lgo + 6);
  c = static_cast<float>(std::cos(phi));
  s = static_cast<float>(std::sin(phi));
  return true;
}

}  // namespace

void CZDTOM(const float p[3], int ich, int icell, float g[3]) {
  float x0, y0, z0, c, s;
  if (!frame(ich, icell, x0, y0, z0, c, s)) return;
  g[0] = c * (x0 + p[0]) - s * (y0 + p[1]);
  g[1] = s * (x0 + p[0]) + c * (y0 + p[1]);
  g[2] = z0 + p[2];
}

void CZMTOD(const float g[3], int ich, int icell, int iopt, float p[3]) {
  float x0, y0, z0, c, s;
  if (!frame(ich, icell, x0, y0, z0, c, s)) return;
  const float g0 = g[0], g1 = g[1], g2 = g[2];
  p[0] = c * g0 + s * g1;
  p[1] = c * g1 - s * g0;
  p[2] = g2;
  if (iopt == 1) p[0] -= x0, p[1] -= y0, p[2] -= z0;
}

void CZROTM(const float p[3], int ich, float g[3]) {
  float x0, y0, z0, c, s;
  if (!frame(ich, 1, x0, y0, z0, c, s)) return;
  g[0] = c * (x0 + p[0]) - s * (y0 + p[1]);
  g[1] = s * (x0 + p[0]) + c * (y0 + p[1]);
  g[2] = p[2];
}

void CZDST3(int igrp, int ihit, int iwire, float y, float zl, float zr, float ey, float ez) {
  const int ldi = CZLINT.I(cz::kLCZDI);
  const int key = ldi > 0 && igrp >= 1 && igrp <= IQ(ldi + 1) ? IQ(ldi + 1 + igrp) : 0;
  const int ich = (key % 1000) / 10, icell = key % 10;
  float s = 0;
  int ierr = 0;
  CZDWSP(ich, 0, 0, zl, zr, s, ierr);
  if (ierr != 0) return;
  const int ldg = group_bank(igrp);
  if (ldg <= 0) {
    REPORT("CZDSTO", 1, Severity::error, fortran::format(" No link for group", I(3, igrp)));
    return;
  }
  if (ihit < 1 || ihit > IQ(ldg + 1)) {
    REPORT("CZDSTO", 2, Severity::error, fortran::format(" Lost digit", I(3, ihit), " in group", I(3, igrp)));
    return;
  }
  if (IQ(LQ(ldg - 13) + ihit) != iwire) {
    REPORT("CZDSTO", 3, Severity::error, fortran::format(" Inconsistency for group", I(3, igrp), ", Digit ", I(3, ihit)));
    return;
  }
  const float x = (static_cast<float>(iwire) - 3.5f) * s;
  Q(LQ(ldg - 1) + ihit) = x;
  Q(LQ(ldg - 2) + ihit) = y;
  Q(LQ(ldg - 4) + ihit) = zr;
  Q(LQ(ldg - 5) + ihit) = zl;
  Q(LQ(ldg - 6) + ihit) = ey;
  Q(LQ(ldg - 7) + ihit) = ez;
  float p[3] = {x, y, zr}, g[3] = {0, 0, 0};
  CZDTOM(p, ich, icell, g);
  Q(LQ(ldg - 8) + ihit) = g[0];
  Q(LQ(ldg - 9) + ihit) = g[1];
  Q(LQ(ldg - 11) + ihit) = g[2];
  p[2] = zl;
  CZDTOM(p, ich, icell, g);
  Q(LQ(ldg - 12) + ihit) = g[2];
  if (CZPRM0.I(czp::kPrintFlag) == 1) {
    auto qv = [&](int k) { return static_cast<double>(Q(LQ(ldg - k) + ihit)); };
    fortran::uwrite_line(CRO.I(cro::kPrintUnit),
                         fortran::format(I(3, igrp), I(3, ihit), I(3, ich), I(2, icell), I(2, iwire), F(8, 3, x),
                                         F(6, 1, y), F(7, 2, zl), F(7, 2, zr), F(6, 2, ey), F(6, 3, ez),
                                         F(7, 1, qv(24)), F(6, 1, qv(26)), F(7, 1, qv(25)), F(6, 1, qv(27))));
  }
}

void CZDIGC() {
  const int lud0 = CZLINT.I(cz::kLCZUD);
  if (lud0 <= 0 || IQ(lud0 + 1) < 1 || RCLINK.I(lk::kCZ) <= 0) return;
  const int nclu = std::min(IQ(lud0 + 1), IQ(lud0 - 2));
  const int lct = CZLINK.I(cz::kCZCT);
  const int npart = std::clamp(lct > 0 && IQ(lct - 1) >= 12 ? IQ(lct + 11) : 1, 1, 2);
  const int ngpc = std::clamp(lct > 0 && IQ(lct - 1) >= 12 ? IQ(lct + 12) : 1, 1, 4);
  int32_t l = 0;
  MZBOOK(ixevent(), l, RCLINK.I(lk::kCZ), -1, "CZDI", kMaxGroups, kMaxGroups, 2 * kMaxGroups + 1, 2, 0);
  CZLINT.I(cz::kLCZDI) = l;
  MZBOOK(ixevent(), l, RCLINK.I(lk::kCZ), -4, "CZGM", 0, 0, ngpc * nclu + 1, 2, 0);
  CZLINT.I(cz::kLCZGM) = l;
  IQ(l + 1) = nclu;
  std::vector<int> keys, counts;
  bool refused = false;
  const bool swap_run = CRO.I(cro::kExperiment) == 2 && CRO.I(cro::kRun) == 2547;
  for (int j = 1; j <= nclu; ++j) {
    const int ckey = IQ(CZLINT.I(cz::kLCZUD) + 1 + j);
    const int crate = ckey / 10, iset = ckey % 10;
    const int m = std::min(IQ(LQ(CZLINT.I(cz::kLCZUD) - j) + 1), kMaxHits);
    for (int d = 1; d <= m; ++d) {
      auto ua = [&](int k) { return LQ(LQ(CZLINT.I(cz::kLCZUD) - j) - k) + d; };
      const int ich = IQ(ua(1));
      float t[2] = {Q(ua(2)), Q(ua(3))}, q[2] = {Q(ua(4)), Q(ua(5))};
      int qual = IQ(ua(6));
      const int czum = IQ(ua(7));
      if (swap_run && crate == 5) {
        const int lcr = CZLINK.I(cz::czmx_crate(5));
        const int id = lcr > 0 && ich >= 1 && ich <= IQ(lcr - 1) ? IQ(lcr + ich) : 0;
        if (id >= 25 && id <= 32) {
          std::swap(t[0], t[1]);
          std::swap(q[0], q[1]);
          auto bit = [&](int b) { return (qual >> (b - 1)) & 1; };
          qual = bit(2) | bit(1) << 1 | bit(4) << 2 | bit(3) << 3 | bit(5) << 4;
        }
      }
      for (int k = 0; k < 2; ++k) {
        if (t[k] <= 1.0f)
          t[k] = q[k] = 0;
        else if (q[k] <= 1.0f)
          q[k] = 0;
      }
      if (!(t[0] > 0 || t[1] > 0)) continue;
      int copy_g[2] = {0, 0}, copy_n[2] = {0, 0};
      for (int p = 1; p <= npart; ++p) {
        const int code = map_code(crate, p, ich);
        const int w = code % 10;
        if (code <= 0 || w < 1 || w > 6) continue;  // a channel without a wire gives no hit
        const int key = 1000 * j + code / 10;
        int g = 0;
        for (std::size_t k = 0; k < keys.size(); ++k)
          if (keys[k] == key) g = static_cast<int>(k) + 1;
        if (g == 0) {
          if (static_cast<int>(keys.size()) >= kMaxGroups) {
            if (!refused) REPORT("CZDSTO", 4, Severity::error, fortran::format(" More than", I(4, kMaxGroups), " digit groups"));
            refused = true;
            continue;
          }
          keys.push_back(key);
          counts.push_back(0);
          g = static_cast<int>(keys.size());
          CZDBOK(g);
          int r = 0;
          CZDCGI(crate, iset, code, r);
          if (r >= 1 && r <= ngpc) IQ(CZLINT.I(cz::kLCZGM) + 1 + (j - 1) * ngpc + r) = g;
        }
        const int ldg = group_bank(g);
        if (ldg <= 0) continue;
        if (IQ(ldg + 1) >= kMaxHits) {
          REPORT("CZDSTO", 5, Severity::error, fortran::format(" Group", I(4, g), " with more than", I(4, kMaxHits), " hits"));
          continue;
        }
        float cq1 = 0, cq2 = 0;
        CZDCAQ(code / 100, (code / 10) % 10, w, q[0], q[1], cq1, cq2);
        const int n = ++IQ(ldg + 1);
        ++counts[g - 1];
        if (IQ(ldg + 1 + w) == 0) IQ(ldg + 1 + w) = n;
        IQ(ldg + 7 + w) += 1;
        IQ(LQ(ldg - 13) + n) = w;
        IQ(LQ(ldg - 15) + n) = qual;
        Q(LQ(ldg - 20) + n) = t[0];
        Q(LQ(ldg - 21) + n) = t[1];
        Q(LQ(ldg - 22) + n) = cq1;
        Q(LQ(ldg - 23) + n) = cq2;
        IQ(LQ(ldg - 16) + n) = czum == 0 ? 0 : (czum == code ? 1 : -1);
        IQ(LQ(ldg - 18) + n) = d;
        copy_g[p - 1] = g;
        copy_n[p - 1] = n;
      }
      // The partner copies point at each other; the cluster points at both.
      if (npart > 1 && copy_g[0] > 0 && copy_g[1] > 0) {
        IQ(sub(copy_g[0], 19) + copy_n[0]) = 1000 * copy_g[1] + copy_n[1];
        IQ(sub(copy_g[1], 19) + copy_n[1]) = 1000 * copy_g[0] + copy_n[0];
      }
      for (int p = 1; p <= npart; ++p)
        if (copy_g[p - 1] > 0) IQ(ua(8 + p)) = 1000 * copy_g[p - 1] + copy_n[p - 1];
    }
  }
  const int ng = static_cast<int>(keys.size());
  const int ldi = CZLINT.I(cz::kLCZDI);
  IQ(ldi + 1) = ng;
  for (int g = 1; g <= ng; ++g) {
    IQ(ldi + 1 + g) = keys[g - 1];
    IQ(ldi + 1 + ng + g) = counts[g - 1];
  }
  // Pile-up, wire by wire (the work lists kept from wire to wire).
  std::vector<int> idx;
  std::vector<float> t1, t2, q1, q2, q1c, q2c, e1, e2, p1, p2;
  for (int g = 1; g <= ng; ++g) {
    const int key = keys[g - 1];
    const int ich = (key % 1000) / 10, icell = key % 10;
    const int ldg = group_bank(g);
    const int n = IQ(ldg + 1);
    for (int w = 1; w <= 6; ++w) {
      if (IQ(ldg + 7 + w) <= 0) continue;
      idx.clear();
      for (int i = IQ(ldg + 1 + w); i >= 1 && i <= n; ++i)
        if (IQ(LQ(ldg - 13) + i) == w) idx.push_back(i);
      const int k = static_cast<int>(idx.size());
      for (auto* v : {&t1, &t2, &q1, &q2, &q1c, &q2c, &e1, &e2, &p1, &p2}) v->assign(k, 0.0f);
      for (int i = 0; i < k; ++i) {
        t1[i] = Q(LQ(ldg - 20) + idx[i]), t2[i] = Q(LQ(ldg - 21) + idx[i]);
        q1[i] = Q(LQ(ldg - 22) + idx[i]), q2[i] = Q(LQ(ldg - 23) + idx[i]);
      }
      CZDCQP(k, ich, icell, w, t1.data(), t2.data(), q1.data(), q2.data(), q1c.data(), q2c.data(), e1.data(),
             e2.data(), p1.data(), p2.data());
      for (int i = 0; i < k; ++i) {
        Q(LQ(ldg - 24) + idx[i]) = q1c[i], Q(LQ(ldg - 25) + idx[i]) = q2c[i];
        Q(LQ(ldg - 26) + idx[i]) = e1[i], Q(LQ(ldg - 27) + idx[i]) = e2[i];
        Q(LQ(ldg - 28) + idx[i]) = p1[i], Q(LQ(ldg - 29) + idx[i]) = p2[i];
      }
    }
  }
  // Coordinates.
  for (int g = 1; g <= ng; ++g) {
    const int key = keys[g - 1];
    const int j = key / 1000, ich = (key % 1000) / 10, icell = key % 10;
    const int crate = IQ(CZLINT.I(cz::kLCZUD) + 1 + j) / 10;
    const int n = IQ(group_bank(g) + 1);
    for (int i = 1; i <= n; ++i) {
      const int ldg = group_bank(g);
      auto qv = [&](int k) { return Q(LQ(ldg - k) + i); };
      const int w = IQ(LQ(ldg - 13) + i);
      float y = 0, eyq = 0, tl = 0, tr = 0, zl = 0, zr = 0, ey = 0, ez = 0;
      CZDCAY(ich, icell, w, qv(24), qv(25), qv(26), qv(27), y, eyq);
      CZDCAT(crate, ich, icell, w, qv(20), qv(21), y, tl, tr);
      CZDCAZ(ich, icell, w, tl, tr, zl, zr);
      CZDERY(ich, icell, w, y, eyq, ey);
      CZDERZ(ich, icell, w, ez);
      CZDST3(g, i, w, y, zl, zr, ey, ez);
    }
  }
  // Trim to what was filled.
  const int ix = ixstor();
  for (int g = 1; g <= ng; ++g) {
    const int n = IQ(group_bank(g) + 1);
    for (int k = 1; k <= 29; ++k) {
      int32_t lb = sub(g, k);
      if (lb > 0 && IQ(lb - 1) > n) MZPUSH(ix, lb, 0, n - IQ(lb - 1), "I");
    }
  }
  const int ldi2 = CZLINT.I(cz::kLCZDI);
  MZPUSH(ix, CZLINT.I(cz::kLCZDI), ng - IQ(ldi2 - 3), 2 * ng + 1 - IQ(ldi2 - 1), "I");
}

void CZRTOD() {
  const int lrt = CZLINT.I(cz::kLCZRT);
  if (lrt <= 0 || RCLINK.I(lk::kCZ) <= 0) return;
  const int ix = ixstor();
  if (lq(lrt, 2) > 0 && lq(RCLINK.I(lk::kCZ), 1) <= 0) {
    MZCOPY(ixevent(), LQ(CZLINT.I(cz::kLCZRT) - 2), ixevent(), RCLINK.I(lk::kCZ), -1, " ");
    IQ(LQ(RCLINK.I(lk::kCZ) - 1) - 4) = fortran::hollerith("CZDI");
  }
  if (lq(CZLINT.I(cz::kLCZRT), 3) > 0 && lq(RCLINK.I(lk::kCZ), 4) <= 0) {
    MZCOPY(ixevent(), LQ(CZLINT.I(cz::kLCZRT) - 3), ixevent(), RCLINK.I(lk::kCZ), -4, " ");
    IQ(LQ(RCLINK.I(lk::kCZ) - 4) - 4) = fortran::hollerith("CZGM");
  }
  CZLINT.I(cz::kLCZDI) = lq(RCLINK.I(lk::kCZ), 1);
  CZLINT.I(cz::kLCZGM) = lq(RCLINK.I(lk::kCZ), 4);
  if (CZLINT.I(cz::kLCZDI) <= 0 || CZLINT.I(cz::kLCZGM) <= 0) return;
  const int ng = std::min(IQ(CZLINT.I(cz::kLCZDI) + 1), (IQ(CZLINT.I(cz::kLCZDI) - 1) - 1) / 2);
  static const std::pair<int, const char*> kCarried[] = {{1, "CZD1"}, {2, "CZD2"},  {4, "CZD4"},
                                                         {5, "CZD5"}, {6, "CZDU"},  {7, "CZDV"},
                                                         {13, "CZDW"}, {15, "CZDQ"}, {19, "CZDO"}};
  static const std::pair<int, const char*> kBooked[] = {{3, "CZD3"},  {8, "CZDX"},  {9, "CZDY"},
                                                        {10, "CZDZ"}, {11, "CZDR"}, {12, "CZDL"},
                                                        {14, "CZDS"}, {16, "CZDM"}, {17, "CZDF"}};
  for (int g = 1; g <= ng; ++g) {
    const int n = IQ(CZLINT.I(cz::kLCZDI) + 1 + ng + g);
    if (n <= 0 || n > kMaxHits || group_bank(g) <= 0) continue;
    // The carried sub-banks must hold the group's hits.
    bool whole = true;
    for (auto [link, name] : kCarried) {
      const int l = sub(g, link);
      if (l > 0) IQ(l - 4) = fortran::hollerith(name);
      if (link != 19 && (l <= 0 || IQ(l - 1) < n)) whole = false;
    }
    if (!whole) continue;
    IQ(group_bank(g) - 4) = fortran::hollerith("CZDG");
    if (IQ(group_bank(g) - 3) < 29) {
      CZLINT.I(13) = group_bank(g);
      MZPUSH(ix, CZLINT.I(13), 29 - IQ(CZLINT.I(13) - 3), 0, "I");
      CZLINT.I(13) = 0;
    }
    for (auto [link, name] : kBooked) {
      if (sub(g, link) > 0) continue;
      int32_t l = 0;
      CZLINT.I(13) = group_bank(g);
      MZBOOK(ixevent(), l, CZLINT.I(13), -link, name, 0, 0, n, link >= 14 ? 2 : 3, 0);
      CZLINT.I(13) = 0;
    }
    int icl = 0, ich = 0, icell = 0;
    CZFCPC(g, icl, ich, icell);
    for (int i = 1; i <= n; ++i) {
      const int ldg = group_bank(g);
      float p[3] = {Q(LQ(ldg - 1) + i), Q(LQ(ldg - 2) + i), Q(LQ(ldg - 4) + i)}, m[3] = {0, 0, 0};
      CZDTOM(p, ich, icell, m);
      Q(LQ(ldg - 8) + i) = m[0], Q(LQ(ldg - 9) + i) = m[1], Q(LQ(ldg - 11) + i) = m[2];
      p[2] = Q(LQ(ldg - 5) + i);
      CZDTOM(p, ich, icell, m);
      Q(LQ(ldg - 12) + i) = m[2];
    }
  }
}

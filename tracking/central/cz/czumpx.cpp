// Multiplexed wires: which of the wires read by one FADC channel was hit,
// from the time-coincident digits on the other wires of the same cell.
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "framework/blocks.hpp"
#include "tracking/central/cz/cz.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

struct Consts {
  bool loaded = false;
  int nmpx = 0;
  float xmpx = 0;
};
Consts& consts() {
  static Consts c;
  return c;
}

constexpr int kMaxEntries = 200;

struct Entry {
  int d, p;
};

}  // namespace

void cz_reset_multiplex_state() { consts() = Consts{}; }
XTAVO_JOB_RESET(cz_reset_multiplex_state, kProcessor)

void CZUMPX() {
  Consts& c = consts();
  if (!c.loaded) {
    c.loaded = true;
    c.nmpx = static_cast<int>(cz::card(cz::kMplx, 2));
    c.xmpx = cz::card(cz::kMplx, 3);
  }
  const int lud = CZLINT.I(cz::kLCZUD);
  if (lud <= 0) return;
  const int lct = CZLINK.I(cz::kCZCT);
  const int npart = std::clamp(lct > 0 && IQ(lct - 1) >= 11 ? IQ(lct + 11) : 1, 1, 2);
  const int nclu = std::min(IQ(lud + 1), IQ(lud - 2));
  for (int j = 1; j <= nclu; ++j) {
    const int lua = LQ(lud - j);
    if (lua <= 0) continue;
    const int crate = IQ(lud + 1 + j) / 10;
    const int m = std::min(IQ(lua + 1), 300);
    const int lun = LQ(lua - 1), lt1 = LQ(lua - 2), lt2 = LQ(lua - 3), lum = LQ(lua - 7);
    auto code = [&](int d, int p) {
      const int map = crate >= 1 && crate <= 12 ? CZLINK.I(cz::czmx_map(crate, p)) : 0;
      const int ch = IQ(lun + d);
      return map > 0 && ch >= 1 && ch <= IQ(map - 1) ? IQ(map + ch) : 0;
    };
    auto timed = [&](int d) { return Q(lt1 + d) != 0 || Q(lt2 + d) != 0; };
    if (npart == 1) {
      for (int d = 1; d <= m; ++d)
        if (timed(d)) IQ(lum + d) = code(d, 1);
      continue;
    }
    if (m < c.nmpx) continue;
    // The pair lists of every digit and partner.
    std::vector<std::array<std::vector<Entry>, 2>> list(m + 1);
    std::vector<std::array<bool, 2>> full(m + 1, {false, false});
    auto add = [&](int d, int p, int d2, int p2) {
      auto& l = list[d][p - 1];
      if (static_cast<int>(l.size()) < kMaxEntries)
        l.push_back({d2, p2});
      else
        full[d][p - 1] = true;  // an overflowing list decides nothing
    };
    for (int d1 = 1; d1 <= m; ++d1) {
      if (!timed(d1)) continue;
      for (int d2 = d1 + 1; d2 <= m; ++d2) {
        if (!timed(d2)) continue;
        const float a1 = Q(lt1 + d1), b1 = Q(lt1 + d2), a2 = Q(lt2 + d1), b2 = Q(lt2 + d2);
        if ((a1 > 0 && b1 > 0 && std::fabs(a1 - b1) > c.xmpx) || (a2 > 0 && b2 > 0 && std::fabs(a2 - b2) > c.xmpx))
          continue;
        for (int p1 = 1; p1 <= npart; ++p1)
          for (int p2 = 1; p2 <= npart; ++p2) {
            const int c1 = code(d1, p1), c2 = code(d2, p2);
            if (c1 == 0 || c2 == 0 || c1 / 10 != c2 / 10) continue;
            add(d1, p1, d2, p2);
            add(d2, p2, d1, p1);
          }
      }
    }
    auto names = [&](const std::vector<Entry>& l, int d) {
      for (const Entry& e : l)
        if (e.d == d) return true;
      return false;
    };
    for (int d = 1; d <= m; ++d) {
      int w[7] = {};
      for (int p = 1; p <= npart; ++p) {
        const auto& l = list[d][p - 1];
        if (static_cast<int>(l.size()) < c.nmpx) continue;
        const int own = code(d, p);
        bool undecided = full[d][p - 1];
        for (const Entry& e : l) {
          if (undecided) break;
          const int wire = code(e.d, e.p) % 10;
          if (wire == own % 10 || wire < 1 || wire > 6) {
            undecided = true;
            break;
          }
          for (const Entry& f : list[e.d][e.p - 1])
            if (f.d != d && !names(l, f.d)) undecided = true;
          ++w[wire];
        }
        int count = 0;
        for (int k = 1; k <= 6 && !undecided; ++k) {
          if (k == own % 10) continue;
          if (w[k] > 1) undecided = true;
          if (w[k] == 1) ++count;
        }
        if (undecided || count < c.nmpx || IQ(lum + d) != 0) {
          IQ(lum + d) = 0;
          break;
        }
        IQ(lum + d) = own;
      }
    }
  }
}

// DST printing: single blocks and whole events through the display's block
// printer, the terse summary table of tracks and clusters, the invariant
// mass dialogue and the /QG PRINT command.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "kuip/cmdargs.hpp"
#include "dst/dst.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "fortran/fstring.hpp"
#include "fortran/hollerith.hpp"
#include "dst/qg.hpp"
#include "framework/services.hpp"

namespace {

// Names or formats of words 1..n from /QGCDAT/ slots first+1.., concatenated.
std::string slots(int first, int n) {
  std::string s;
  for (int k = 1; k <= n; ++k) {
    int32_t w = QGCDAT.I(first + k);
    s += w == 0 ? std::string(4, ' ') : fortran::hollerith_text(w);
  }
  return s;
}

// A named word of a block, 0 when absent.
float real_of(const char* type, int n, int pos) {
  int iv = 0, oki = 0, okr = 0;
  float r = 0.0f;
  QGFWRD(type, n, 0, iv, oki, pos, r, okr);
  return okr ? r : 0.0f;
}
int int_of(const char* type, int n, int pos) {
  int iv = 0, oki = 0, okr = 0;
  float r = 0.0f;
  QGFWRD(type, n, pos, iv, oki, 0, r, okr);
  return oki ? iv : 0;
}

// A print line of 80 columns, fields placed by their first column.
struct Line {
  std::string s = std::string(84, ' ');
  void put(int col, const std::string& f) {
    for (std::size_t k = 0; k < f.size() && col - 1 + k < s.size(); ++k) s[col - 1 + k] = f[k];
  }
  void F(int col, int w, int d, float v) { put(col, fortran::field(fortran::F(w, d, v))); }
  void I(int col, int w, int v) { put(col, fortran::field(fortran::I(w, v))); }
};

struct Vec {
  float x = 0, y = 0, z = 0;
};
Vec from_angles(float e, float th, float ph) {
  return {e * std::sin(th) * std::cos(ph), e * std::sin(th) * std::sin(ph), e * std::cos(th)};
}

int nblocks(const char* type) {
  int n = 0;
  QGNBLK(type, n);
  return n;
}

std::string total_line(const std::vector<float>& v, const std::string& gap_after3, bool with_total) {
  std::string s(5, ' ');
  for (std::size_t k = 0; k < v.size(); ++k) {
    if (k == 3) s += gap_after3;
    s += fortran::field(fortran::F(7, 2, v[k]));
  }
  if (with_total) s += "  Total";
  return s;
}

}  // namespace

namespace {
qg::BlockPrintHook block_print_hook = nullptr;
}  // namespace

void qg::set_block_print_hook(BlockPrintHook hook) { block_print_hook = hook; }

void QGPBLK(const std::string& name, int n) {
  int t = qg::type_index(name, true);
  if (t == 0) return;
  int nb = 0;
  QGNBLK(name, nb);
  int from = n == 0 ? 1 : n, to = n == 0 ? nb : n;
  const std::string type(fortran::trim(name));
  for (int b = from; b <= to; ++b) {
    if (block_print_hook) block_print_hook(type, b);
    std::vector<int32_t> iw(100, 0);
    std::vector<float> rw(100, 0.0f);
    int ni = 0, nr = 0;
    if (t <= 13) {
      if (t == qg::kUSER) {
        services.QGPBKX(iw.data(), 0, "", "", rw.data(), 0, "", "");
        continue;
      }
      int mi = QGBDEF.I(qgb::kNint + t - 1), mr = QGBDEF.I(qgb::kNreal + t - 1);
      QGFBLK(name, b, mi, iw.data(), ni, mr, rw.data(), nr);
      if (ni + nr == 0) continue;
      services.QGPBKX(iw.data(), ni, slots(qgd::kIntFormats + 88 * (t - 1), ni), slots(88 * (t - 1), ni), rw.data(), nr,
             slots(qgd::kRealFormats + 79 * (t - 1), nr), slots(qgd::kRealNames + 79 * (t - 1), nr));
    } else {
      static const int mi[3] = {10, 3, 0}, mr[3] = {12, 5, 10};
      static const int names_i[3] = {qgd::kTreeIntNames, qgd::kJetsIntNames, 0};
      static const int formats_i[3] = {qgd::kTreeIntFormats, qgd::kJetsIntFormats, 0};
      static const int names_r[3] = {qgd::kTreeRealNames, qgd::kJetsRealNames, qgd::kXtraRealNames};
      static const int formats_r[3] = {qgd::kTreeRealFormats, qgd::kJetsRealFormats, qgd::kXtraRealFormats};
      int v = t - 14;
      QGFBLK(name, b, mi[v], iw.data(), ni, mr[v], rw.data(), nr);
      // The generator's count may claim more entries than its bank holds:
      // past the first one missing there are none.
      if (ni + nr == 0) break;
      services.QGPBKX(iw.data(), ni, slots(formats_i[v], ni), slots(names_i[v], ni), rw.data(), nr,
             slots(formats_r[v], nr), slots(names_r[v], nr));
    }
  }
}

void QGPEVT() {
  QGPBLK("GNRL", 1);
  for (const char* t : {"CTRK", "PRES", "ECAL", "TOF ", "HCAL", "MUON", "FDET", "VRTX", "ATRK", "SIW ", "DTE "})
    QGPBLK(t, 0);
}

void QGPSUM(const std::string& block, int n, float pmin, float emin, float hmin) {
  std::string b = fortran::fixed(fortran::upper(block), 4);
  bool all = b == "ALL ";
  REPORT("*", 0, Severity::none, "it  q    px     py     pz     p     Ecal   Hcal  We   Wmu  Wpi  Wk   Wp   Tof  Ps Mu");
  int nct = nblocks("CTRK"), nec = nblocks("ECAL"), nhc = nblocks("HCAL"), npr = nblocks("PRES");
  std::string dashes(80, '-');
  float tpx = 0, tpy = 0, tpz = 0, tp = 0, tecal = 0, thcal = 0;  // track sums
  float epx = 0, epy = 0, epz = 0, ee = 0, ehcal = 0;             // ECAL line sums
  float hpx = 0, hpy = 0, hpz = 0, he = 0;                         // HCAL line sums

  if (b == "CTRK" || all) {
    for (int t = (n ? n : 1); t <= (n ? n : nct); ++t) {
      int32_t iw[22];
      float rw[79];
      int ni = 0, nr = 0;
      QGFBLK("CTRK", t, 22, iw, ni, 79, rw, nr);
      if (ni + nr == 0) continue;
      auto R = [&](int pos) { return pos >= 1 && pos <= nr ? rw[pos - 1] : 0.0f; };
      auto I = [&](int pos) { return pos >= 1 && pos <= ni ? iw[pos - 1] : 0; };
      float px = R(QGCRPA.JCPX), py = R(QGCRPA.JCPY), pz = R(QGCRPA.JCPZ);
      float p = std::sqrt(px * px + py * py + pz * pz);
      if (!(p >= pmin || n != 0)) continue;
      Line l;
      l.I(1, 2, t);
      l.put(5, R(QGCRPA.JCQ) < 0.0f ? "-" : "+");
      l.F(6, 7, 2, px);
      l.F(13, 7, 2, py);
      l.F(20, 7, 2, pz);
      l.F(27, 7, 2, p);
      tpx += px, tpy += py, tpz += pz, tp += p;
      const int wts[5] = {QGCRPA.JCWDE, QGCRPA.JCWDMU, QGCRPA.JCWDPI, QGCRPA.JCWDK, QGCRPA.JCWDP};
      // The weights a blank apart, clear of the Hcal field and its mark.
      for (int k = 0; k < 5; ++k) l.F(50 + 5 * k, 4, 2, R(wts[k]));
      int ieca = I(QGCIPA.JCIECA);
      if (ieca < 0) l.put(37, "-");
      if (ieca > 0 && ieca <= nec) {
        float e = real_of("ECAL", ieca, QGERPA.JEE);
        l.F(35, 6, 2, e);
        tecal += e;
        if (int_of("ECAL", ieca, QGEIPA.JENCTR) != 1)
          for (int s = 1; s <= nct; ++s) {
            if (s == t || int_of("CTRK", s, QGCIPA.JCIECA) != ieca) continue;
            if (real_of("CTRK", s, QGCRPA.JCWECA) >= R(QGCRPA.JCWECA)) {
              l.put(41, "*");
              tecal -= e;
              break;
            }
          }
      }
      int ihca = I(QGCIPA.JCIHCA);
      if (ihca < 0) l.put(44, "-");
      if (ihca > 0 && ihca <= nhc) {
        float e = real_of("HCAL", ihca, QGHRPA.JHE);
        l.F(42, 6, 2, e);
        thcal += e;
        if (int_of("HCAL", ihca, QGHIPA.JHNCTR) != 1)
          for (int s = 1; s <= nct; ++s) {
            if (s == t || int_of("CTRK", s, QGCIPA.JCIHCA) != ihca) continue;
            if (real_of("CTRK", s, QGCRPA.JCWHCA) >= R(QGCRPA.JCWHCA)) {
              l.put(48, "*");
              thcal -= e;
              break;
            }
          }
      }
      float beta = R(QGCRPA.JCBETA);
      if (beta > 0.0f) l.I(75, 3, static_cast<int>(std::min(120.0f, 100.0f * beta)));
      int ipre = I(QGCIPA.JCIPRE);
      if (ipre < 0) l.put(80, "-");
      if (ipre > 0 && ipre <= npr) l.I(79, 3, fortran::nint(real_of("PRES", ipre, QGPRPA.JPMULT)));
      int imuo = I(QGCIPA.JCIMUO);
      if (imuo > 0) l.I(83, 2, imuo);
      REPORT("*", 0, Severity::none, l.s);
    }
    if (b == "CTRK" && n == 0) {
      REPORT("*", 0, Severity::none, dashes);
      REPORT("*", 0, Severity::none, total_line({tpx, tpy, tpz, tp, tecal, thcal}, "", true));
    }
  }

  if (b == "ECAL" || all) {
    for (int c = (n ? n : 1); c <= (n ? n : nec); ++c) {
      int32_t iw[8];
      float rw[19];
      int ni = 0, nr = 0;
      QGFBLK("ECAL", c, 8, iw, ni, 19, rw, nr);
      if (ni + nr == 0) continue;
      auto R = [&](int pos) { return pos >= 1 && pos <= nr ? rw[pos - 1] : 0.0f; };
      auto I = [&](int pos) { return pos >= 1 && pos <= ni ? iw[pos - 1] : 0; };
      if (all && I(QGEIPA.JENCTR) >= 1) continue;
      float e = R(QGERPA.JEE);
      Vec v = from_angles(e, R(QGERPA.JETHET), R(QGERPA.JEPHI));
      if (!(e >= emin || n != 0)) continue;
      Line l;
      l.I(1, 2, c);
      l.F(6, 7, 2, v.x);
      l.F(13, 7, 2, v.y);
      l.F(20, 7, 2, v.z);
      l.F(34, 7, 2, e);
      epx += v.x, epy += v.y, epz += v.z, ee += e;
      int ihca = I(QGEIPA.JEIHCA);
      if (ihca < 0) l.put(44, "-");
      if (ihca > 0 && ihca <= nhc) {
        float h = real_of("HCAL", ihca, QGHRPA.JHE);
        l.F(42, 6, 2, h);
        ehcal += h;
        if (int_of("HCAL", ihca, QGHIPA.JHNCTR) >= 1) {
          l.put(48, "*");
          ehcal -= h;
        } else if (int_of("HCAL", ihca, QGHIPA.JHNECA) != 1) {
          for (int s = 1; s <= nec; ++s) {
            if (s == c || int_of("ECAL", s, QGEIPA.JEIHCA) != ihca) continue;
            if (real_of("ECAL", s, QGERPA.JEWHCA) >= R(QGERPA.JEWHCA)) {
              l.put(48, "*");
              ehcal -= h;
              break;
            }
          }
        }
      }
      if (I(QGEIPA.JENPRE) > 0) {
        float mult = 0;
        for (int q = 1; q <= npr; ++q)
          if (int_of("PRES", q, QGPIPA.JPIECA) == c) mult += real_of("PRES", q, QGPRPA.JPMULT);
        l.I(72, 3, fortran::nint(mult));
      }
      REPORT("*", 0, Severity::none, l.s);
    }
    if (b == "ECAL" && n == 0) {
      REPORT("*", 0, Severity::none, dashes);
      REPORT("*", 0, Severity::none, total_line({epx, epy, epz, ee, ehcal}, std::string(7, ' '), true));
    }
  }

  if (b == "HCAL" || all) {
    for (int h = (n ? n : 1); h <= (n ? n : nhc); ++h) {
      int32_t iw[10];
      float rw[16];
      int ni = 0, nr = 0;
      QGFBLK("HCAL", h, 10, iw, ni, 16, rw, nr);
      if (ni + nr == 0) continue;
      auto R = [&](int pos) { return pos >= 1 && pos <= nr ? rw[pos - 1] : 0.0f; };
      auto I = [&](int pos) { return pos >= 1 && pos <= ni ? iw[pos - 1] : 0; };
      if (all && I(QGHIPA.JHNECA) >= 1) continue;
      float e = R(QGHRPA.JHE);
      Vec v = from_angles(e, R(QGHRPA.JHTHET), R(QGHRPA.JHPHI));
      if (!(e >= hmin || n != 0)) continue;
      Line l;
      l.I(1, 2, h);
      l.F(6, 7, 2, v.x);
      l.F(13, 7, 2, v.y);
      l.F(20, 7, 2, v.z);
      l.F(41, 7, 2, e);
      hpx += v.x, hpy += v.y, hpz += v.z, he += e;
      REPORT("*", 0, Severity::none, l.s);
    }
    if (b == "HCAL" && n == 0) {
      REPORT("*", 0, Severity::none, dashes);
      REPORT("*", 0, Severity::none,
             total_line({hpx, hpy, hpz}, "", false) + std::string(14, ' ') + fortran::field(fortran::F(7, 2, he)));
    }
  }

  if (all && n == 0) {
    REPORT("*", 0, Severity::none, dashes);
    REPORT("*", 0, Severity::none,
           total_line({tpx + epx + hpx, tpy + epy + hpy, tpz + epz + hpz, tp, tecal + ee, thcal + ehcal + he}, "", true));
  }
}

void QGPMAS() {
  double e = 0, px = 0, py = 0, pz = 0;
  int taken = 0;
  for (;;) {
    std::string answer(32, ' ');
    int len = 0;
    KUPROC("Block type <RET=end>", answer, len);
    std::string a = fortran::upper(std::string(fortran::strip(answer.substr(0, len > 0 ? len : 0))));
    if (a.empty()) break;
    int32_t nb = 0;
    KUPROI("Block number", nb);
    if (a[0] == 'C') {
      float rw[79];
      int32_t iw[1];
      int ni = 0, nr = 0;
      QGFBLK("CTRK", nb, 0, iw, ni, 79, rw, nr);
      if (nr < QGCRPA.JCPZ || QGCRPA.JCPZ < 1) {
        REPORT("*", 0, Severity::none, "Block doesn't exist");
        continue;
      }
      double mass = 0.1396;
      for (;;) {
        std::string pt(8, ' ');
        int pl = 0;
        KUPROC("Particle type <RET=pion>", pt, pl);
        std::string p = fortran::upper(std::string(fortran::strip(pt.substr(0, pl > 0 ? pl : 0))));
        if (p.empty() || p == "PI") { mass = 0.1396; break; }
        if (p[0] == 'E') { mass = 0.000511; break; }
        if (p[0] == 'K') { mass = 0.4936; break; }
        if (p == "PR") { mass = 0.9383; break; }
        REPORT("*", 0, Severity::none, "Unknown particle type : " + p);
      }
      if (taken >= 50) continue;
      double x = rw[QGCRPA.JCPX - 1], y = rw[QGCRPA.JCPY - 1], z = rw[QGCRPA.JCPZ - 1];
      px += x, py += y, pz += z;
      e += std::sqrt(x * x + y * y + z * z + mass * mass);
      ++taken;
    } else if (a[0] == 'E' || a[0] == 'H') {
      bool ecal = a[0] == 'E';
      float rw[19];
      int32_t iw[1];
      int ni = 0, nr = 0;
      QGFBLK(ecal ? "ECAL" : "HCAL", nb, 0, iw, ni, 19, rw, nr);
      int jphi = ecal ? QGERPA.JEPHI : QGHRPA.JHPHI;
      if (jphi < 1 || nr < jphi) {
        REPORT("*", 0, Severity::none, "Block doesn't exist");
        continue;
      }
      if (taken >= 50) continue;
      float en = rw[(ecal ? QGERPA.JEE : QGHRPA.JHE) - 1];
      Vec v = from_angles(en, rw[(ecal ? QGERPA.JETHET : QGHRPA.JHTHET) - 1], rw[jphi - 1]);
      px += v.x, py += v.y, pz += v.z, e += en;
      ++taken;
    } else {
      REPORT("*", 0, Severity::none, "Unknown block type : " + a);
    }
  }
  double m2 = e * e - (px * px + py * py + pz * pz);
  REPORT("*", 0, Severity::none, "Invariant mass : " + fortran::field(fortran::F(8, 3, m2 > 0 ? std::sqrt(m2) : 0.0)) + " GeV");
}

void QGINPR() {
  int npar = 0;
  std::string c(32, ' ');
  KUPATL(c, npar);
  if (npar == 0) {
    QGPSUM("ALL ", 0, QGCUTS.R(qgcut::PGR), QGCUTS.R(qgcut::EGR), QGCUTS.R(qgcut::HGR));
    return;
  }
  std::string item(8, ' ');
  int len = 0;
  KUGETC(item, len);
  std::string it = fortran::upper(std::string(fortran::trim(item.substr(0, len > 0 ? len : 0))));
  if (it == "EVENT") {
    QGPEVT();
  } else if (it == "TERSE" || it.empty()) {
    QGPSUM("ALL ", 0, QGCUTS.R(qgcut::PGR), QGCUTS.R(qgcut::EGR), QGCUTS.R(qgcut::HGR));
  } else if (it == "MASS") {
    QGPMAS();
  } else {
    int32_t num = 0;
    if (npar >= 2) KUGETI(num);
    else KUPROI(fortran::fixed(it, 4) + " Number ", num);
    if (num < 0) num = 0;
    QGPBLK(fortran::fixed(it, 4), num);
  }
}

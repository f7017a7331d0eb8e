// The DST pictures of the end-cap diagnostics: the angles of the blocks
// associated with a central track, and a muon's direction seen by the
// central detector and by the muon detectors.
#include <algorithm>
#include <array>
#include <cmath>

#include "dst/dst.hpp"
#include "dst/qgpos.hpp"
#include "hbook/hbook.hpp"
#include "muon/me/detail/meutil.hpp"
#include "muon/me/meplot.hpp"

using namespace me::detail;

namespace {
using fortran::A;
using fortran::F;
using fortran::I;

constexpr float kTwoPi = 6.283185f;

int blocks(const char* type) {
  int n = 0;
  QGNBLK(type, n);
  return std::max(n, 0);
}

// A DST block's words by position (0 outside the words it holds); a block
// number outside the event's blocks holds none.
struct Block {
  Block(const char* type, int n) {
    if (n >= 1 && n <= blocks(type)) QGFBLK(type, n, 100, i.data(), ni, 100, r.data(), nr);
  }
  bool exists() const { return ni + nr > 0; }
  int32_t I(int32_t pos) const { return pos >= 1 && pos <= ni ? i[pos - 1] : 0; }
  float R(int32_t pos) const { return pos >= 1 && pos <= nr ? r[pos - 1] : 0.0f; }
  std::array<int32_t, 100> i{};
  std::array<float, 100> r{};
  int ni = 0, nr = 0;
};

float positive(float phi) { return phi < 0 ? phi + kTwoPi : phi; }

// The CTRK blocks a picture takes: every one for a number below 1, else the
// one chosen; none (with the line saying so) when the event has none or
// fewer than the number chosen.
struct Tracks {
  Tracks(int trknum, const char* only, const char* tail) {
    const int n = blocks("CTRK");
    if (n == 0) {
      print_line(" *** No blocks of CTRK type *** ");
    } else if (trknum > n) {
      print_line(fortran::format(only, I(2, n), tail));
    } else {
      first = trknum < 1 ? 1 : trknum, last = trknum < 1 ? n : trknum;
    }
  }
  int first = 1, last = 0;
};

// ------------------------------------------------------------------ MEMATC

// The seven kinds of MEMATC: the track at the calorimeter, the associated
// blocks, the track at the muon detectors.
struct Kind {
  const char* label;
  const char* at;  // the track's own kinds: where its angles are taken
};
constexpr Kind kKinds[7] = {{"CTRK", "ECAL"}, {"ECAL", nullptr}, {"PRES", nullptr}, {"TOF ", nullptr},
                            {"HCAL", nullptr}, {"MUON", nullptr}, {"CTRK", "MUON"}};

// The block of kind k (1-7) of track t and its theta and phi; false when
// the track has no such block.
bool angles(int k, int t, const Block& ct, int& blk, float& th, float& ph) {
  th = ph = 0;
  if (k == 1 || k == 7) {
    blk = t;
    th = ct.R(k == 1 ? QGCRPA.JCTHEC : QGCRPA.JCTHMU);
    ph = ct.R(k == 1 ? QGCRPA.JCPHEC : QGCRPA.JCPHMU);
    return true;
  }
  const int32_t link[7] = {0, QGCIPA.JCIECA, QGCIPA.JCIPRE, QGCIPA.JCITOF, QGCIPA.JCIHCA, QGCIPA.JCIMUO, 0};
  blk = ct.I(link[k - 1]);
  const Block b(kKinds[k - 1].label, blk);
  if (blk < 1 || !b.exists()) return false;
  switch (k) {
    case 2: th = b.R(QGERPA.JETHET), ph = b.R(QGERPA.JEPHI); break;
    case 3: th = b.R(QGPRPA.JPTHET), ph = b.R(QGPRPA.JPPHI); break;
    case 4: th = b.R(QGTRPA.JTTHET), ph = b.R(QGTRPA.JTPHI); break;
    case 5: th = b.R(QGHRPA.JHTHET), ph = b.R(QGHRPA.JHPHI); break;
    default: {
      float th2 = 0, ph2 = 0;
      METHPH(b.R(QGMRPA.JMX), b.R(QGMRPA.JMY), b.R(QGMRPA.JMZ), 0, 0, 0, th, ph, th2, ph2);
    }
  }
  return true;
}

// The pane title of one angle and its bar (element NINT(10 angle + 0.5),
// the last one for angles beyond it).
std::string pane(const Kind& kind, int blk, float angle, bool theta, std::vector<float>& bars) {
  const std::string label = kind.label;
  if (!(angle >= 0.05f)) {
    if (kind.at) return fortran::format(A(4, label), "(at ", A(4, kind.at), ") ", " ---  No Data  ---");
    return label + "         ----  No Data  ----";
  }
  const double e = std::min(10.0 * angle + 0.5, double(bars.size()));
  bars[std::size_t(fortran::nint(e)) - 1] = 1;
  const char* what = theta ? "    Theta= " : "    Phi  = ";
  if (kind.at) return fortran::format(A(4, label), "(at ", A(4, kind.at), ") ", I(2, blk), what, F(5, 3, angle));
  return fortran::format(A(4, label), "    Block ", I(2, blk), what, F(5, 3, angle));
}

void match(Picture& pic, int t) {
  const Block ct("CTRK", t);
  print_line("");
  print_line(" CTRK    IBLK  BLKN    THETA     PHI");
  print_line(std::string(38, '-'));
  std::array<std::string, 14> titles;
  for (int k = 1; k <= 7; ++k) {
    const Kind& kind = kKinds[k - 1];
    int blk = 0;
    float th = 0, ph = 0;
    std::vector<float> tbar(31), pbar(63);
    if (angles(k, t, ct, blk, th, ph)) {
      titles[2 * k - 2] = pane(kind, blk, th, true, tbar);
      titles[2 * k - 1] = pane(kind, blk, ph, false, pbar);
    } else {
      th = ph = 0;
      titles[2 * k - 2] = titles[2 * k - 1] = std::string(kind.label) + "         ----  No Data  ----";
    }
    print_line(fortran::format(I(4, t), A(9, kind.label), I(5, blk), F(10, 3, th), F(9, 3, ph)));
    HPAK(pic.book(2 * k - 1, 31, 0.1f, 3.14f), tbar.data());
    HPAK(pic.book(2 * k, 63, 0.1f, 6.28f), pbar.data());
  }
  for (int h = 1; h <= 14; ++h) pic.plot(h, titles[h - 1]);
  pic.text(1.0f, 19.6f, fortran::format("THETA and PHI associated with Charged Track No ", I(2, t)));
  pic.next();
}

// ------------------------------------------------------------------- MEDIR

// A histogram of 0.01 bins over [lo - 0.3, hi + 0.3] of the angles present
// (those of 0.0001 or more in magnitude), or over [0, full] when none is.
struct Range {
  int nx = 0;
  float low = 0, high = 0;
};
Range range(float a, float b, float full) {
  const bool ha = std::fabs(a) >= 1e-4f, hb = std::fabs(b) >= 1e-4f;
  if (!ha && !hb) return {int(fortran::nint(100 * full)), 0.0f, float(fortran::nint(100 * full)) / 100};
  const float lo = std::min(ha ? a : b, hb ? b : a) - 0.3f, hi = std::max(ha ? a : b, hb ? b : a) + 0.3f;
  const int ilo = fortran::nint(100 * (lo + 0.005f)), ihi = std::max(ilo + 1, fortran::nint(100 * (hi + 0.005f)));
  return {ihi - ilo, ilo / 100.0f, ihi / 100.0f};
}

void fill(int id, float angle, const Range& r) {
  if (std::fabs(angle) >= 1e-4f) {
    HFILL(id, angle, 0, 0.2f);
    HFILL(id, angle, 0, 1.0f);
  } else {
    const float half = (r.high - r.low) / float(2 * r.nx);
    HFILL(id, r.low + half, 0, 1.0f);
    HFILL(id, r.high - half, 0, 1.0f);
  }
}

void direction(Picture& pic, int t, int m, float th1, float ph1, float th2, float ph2, int kode) {
  const Range rt = range(th1, th2, 3.15f), rp = range(ph1, ph2, 6.29f);
  const int ids[4] = {pic.book(1, rt.nx, rt.low, rt.high), pic.book(2, rt.nx, rt.low, rt.high),
                      pic.book(3, rp.nx, rp.low, rp.high), pic.book(4, rp.nx, rp.low, rp.high)};
  fill(ids[0], th1, rt), fill(ids[1], th2, rt), fill(ids[2], ph1, rp), fill(ids[3], ph2, rp);
  pic.zones(2, 2);
  for (int h = 1; h <= 4; ++h) pic.plot(h, " ");
  pic.text(1.0f, 19.6f, "Polar and Azimuthal Direction of Muon");
  // Each pane names its object and angle, the muon's panes also its code.
  const float value[4] = {th1, th2, ph1, ph2};
  for (int h = 0; h < 4; ++h) {
    const float x = 10.0f * float(h % 2) + 2.0f, y = h < 2 ? 18.2f : 8.2f;
    pic.text(x, y, h % 2 == 0 ? fortran::format("CTRK Track ", I(2, t)) : fortran::format("MUON Block ", I(2, m)));
    pic.text(x, y - 0.7f, h < 2 ? fortran::format("THETA =", F(7, 3, value[h])) : fortran::format("PHI =", F(7, 3, value[h])));
    if (h % 2 == 1) pic.text(x, y - 1.4f, fortran::format("KODE=", I(5, kode)));
  }
  pic.next();
}

}  // namespace

void METHPH(float X1, float Y1, float Z1, float X2, float Y2, float Z2, float& TH1, float& PH1, float& TH2,
            float& PH2) {
  auto polar = [](float x, float y, float z, float& th) {
    const double r2 = double(x) * x + double(y) * y + double(z) * z;
    if (r2 > 0) th = float(std::acos(std::clamp(z / std::sqrt(r2), -1.0, 1.0)));
  };
  polar(X1, Y1, Z1, TH1);
  PH1 = positive(std::atan2(Y1, X1));
  const float dx = X1 - X2, dy = Y1 - Y2, dz = Z1 - Z2;
  polar(dx, dy, dz, TH2);
  PH2 = positive(std::atan2(dy, dx));
}

void MEMATC(int TRKNUM) {
  const Tracks ts(TRKNUM, " *****  ONLY  ", " Charged Tracks  *****");
  if (ts.first > ts.last) return;
  Picture pic("MEMATC");
  pic.zones(2, 7);
  if (auto& o = me::graphics().options) o("BAR"), o("UTIT");
  for (int t = ts.first; t <= ts.last; ++t) match(pic, t);
}

void MEDIR(int TRKNUM) {
  const Tracks ts(TRKNUM, " ** Only", " CTRK in this event!! **");
  if (ts.first > ts.last) return;
  Picture pic("MEDIR");
  bool connected = false;
  for (int t = ts.first; t <= ts.last; ++t) {
    const Block ct("CTRK", t);
    const int m = ct.I(QGCIPA.JCIMUO);
    const Block mu("MUON", m);
    if (m <= 0 || !mu.exists()) {
      if (TRKNUM > 0) print_line("** JCIMUO LE 0 .. no muon connection **");
      continue;
    }
    connected = true;
    auto phi = [](float p) { return std::fabs(p) >= 1e-4f ? positive(p) : p; };
    direction(pic, t, m, ct.R(QGCRPA.JCTHDM), phi(ct.R(QGCRPA.JCPHDM)), mu.R(QGMRPA.JMMTHE), phi(mu.R(QGMRPA.JMPHI)),
              mu.I(QGMIPA.JMKODE));
  }
  if (!connected) print_line("**  No Muon Connection in this event  ***");
}

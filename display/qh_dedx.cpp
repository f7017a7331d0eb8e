// The command DEDX: specific ionisation of the tracks against momentum on
// log scales, expectation curves of five particle kinds, one error ellipse
// and label per track, a legend and a title.
#include "display/qh_dedx.hpp"

#include <cmath>
#include <string>

#include "display/detail/dst_words.hpp"
#include "dst/fixups/fixups.hpp"
#include "display/display.hpp"
#include "display/qh_blocks.hpp"
#include "display/qh_logo.hpp"
#include "display/qh_primitives.hpp"
#include "display/qh_special.hpp"
#include "bridges/higz_bridge.hpp"
#include "dst/dst.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "kuip/cmdargs.hpp"

namespace {
using fortran::F;
using fortran::I;
using qhdst::Block;

qhdedx::Picture gLast;
constexpr int kHist = 1113;

struct Kind {
  float mass;
  int colour;
};
const Kind kKinds[5] = {{0.935f, 2}, {0.498f, 3}, {0.138f, 4}, {0.106f, 5}, {0.0005f, 6}};

// The 108 momenta of each curve: 0.055..0.095, 0.1..0.9, 1..90 GeV/c.
float momentum(int i) {
  if (i <= 9) return 0.05f + 0.005f * float(i);
  if (i <= 18) return 0.1f * float(i - 9);
  return float(i - 18);
}

void text_colour(bool colour, int c) {
  if (colour) ISTXCI(c);
}

}  // namespace

void QHDEDX() {
  gLast = {};
  QGFUNS();
  const int win = QHDATA.I(qhd::kWinDedx);
  QHOHIG(win, "Open");
  std::string name(32, ' ');
  int npar = 0;
  KUPATL(name, npar);
  int32_t itrk = 0;
  float dxmin = 0, dxmax = 0;
  KUGETI(itrk);
  KUGETR(dxmin);
  KUGETR(dxmax);
  set_qhmetc(fortran::format("DEDX ", I(3, itrk), F(6, 1, dxmin), F(6, 1, dxmax)));
  // Log scales need 0 < DXMIN < DXMAX.
  if (!(dxmin > 0) || !(dxmax > dxmin) || !std::isfinite(dxmax)) {
    REPORT("QHDEDX", 1, Severity::warning, "dE/dx range refused: 0 < DXMIN < DXMAX needed");
    QHOHIG(win, "Close");
    return;
  }
  const bool colour = QHDATA.I(qhd::kColour) != 0;

  HBOOK1(kHist, " ", 100, 0.05f, 100.0f, 0);
  HMINIM(kHist, dxmin);
  HMAXIM(kHist, dxmax);
  HPLSET("*", 0.0f);
  HPLSET("XLAB", 0.8f);
  HPLSET("*FON", -20.0f);
  HPLOPT("NBOX", 1);
  HPLSET("PASS", 3.0f);
  HPLOPT("LOGX", 1);
  HPLOPT("LOGY", 1);
  HPLOPT("UTIT", 1);
  HPLOT(kHist, " ", " ", 0);
  float xl = 0, yl = 0, xh = 0, yh = 0;
  HPLGIV(xl, yl, xh, yh);
  gLast.xl = xl, gLast.yl = yl, gLast.xh = xh, gLast.yh = yh;
  HPLAX("Momentum (GeV/c)", "dE/dx (keV/cm)");
  const float s = (yh - yl) / std::log10(dxmax / dxmin);

  for (const Kind& k : kKinds) {
    qhdedx::Line c;
    c.colour = colour ? k.colour : 1;
    for (int i = 1; i <= 108; ++i) {
      c.x.push_back(momentum(i));
      c.y.push_back(QGDEDX(momentum(i), k.mass, 1.0f));
    }
    ISPLCI(c.colour);
    HPLFUN(c.x.data(), c.y.data(), 108, " ");
    gLast.curves.push_back(std::move(c));
  }

  Block g("GNRL", 1, 88, 55);
  // A short or missing event header: the curves only.
  const bool header = g.has_i("NCTR");
  const int nctr = g.I("NCTR");
  if (header) {
    ISTXFP(-2, 0);
    ISTXAL(2, 3);
    ISCHH(0.3f);
    int drawn = 0;
    for (int i = 1; i <= nctr; ++i) {
      if (itrk > 0 && i != itrk) continue;
      if (itrk == 0 && !QGGBLK("CTRK", i)) continue;
      Block c("CTRK", i, 22, 79);
      if (!c.has_r("DDED")) continue;
      const float dedx = c.R("DEDX"), dded = c.R("DDED"), kapp = c.R("KAPP"), tl = c.R("TLAM");
      if (!(dedx > 0) || kapp == 0 || !(dedx - dded > 0)) continue;
      ++drawn;
      const float px = c.R("PX"), py = c.R("PY"), pz = c.R("PZ");
      const float p = std::sqrt(px * px + py * py + pz * pz);
      const float f = tl / (1 + tl * tl);
      const float sp = p * std::sqrt(c.R("EM11") / (kapp * kapp) + f * f * c.R("EM44"));
      qhdedx::Line e;
      e.x.resize(21), e.y.resize(21);
      QHELL(dedx, dded, p, sp, e.x.data(), e.y.data());
      const std::string label = fortran::format(I(2, i)) + (c.R("Q") < 0 ? "-" : "+");
      const float lx = xl + (xh - xl) * std::log10(p / 0.05f) / std::log10(2000.0f);
      const float ly = yl + s * std::log10((dedx - 0.99f * dded) / dxmin) - 0.2f;
      ISELNT(1);
      ITX(lx, ly, label);
      ISELNT(10);
      if (colour) ISPLCI(1);
      HPLINE(e.x.data(), e.y.data(), 21, " ");
      gLast.labels.push_back(label);
      gLast.label_at.push_back({lx, ly});
      gLast.ellipses.push_back(std::move(e));
    }
    std::string line;
    if (itrk == 0)
      line = fortran::format(I(3, drawn), " good (QGGBLK) tracks drawn out of ", I(3, nctr));
    else if (itrk < 0)
      line = fortran::format(" All ", I(3, nctr), " tracks drawn.");
    else
      line = fortran::format(" Track ", I(3, itrk), " drawn.");
    REPORT("QHDEDX", 0, Severity::info, line);
  }

  std::string title = fortran::format("ZELM  exp", I(6, g.I("IEXP")), " run", I(5, g.I("IRUN")), " evt",
                                      I(7, g.I("IEVT")));
  title.resize(40, ' ');
  gLast.title = title;
  ISELNT(1);
  ISTXAL(0, 0);
  auto y = [&](float v) { return yl + s * std::log10(v / dxmin); };
  const struct {
    int colour, font;
    float x, v;
    const char* text;
  } legend[5] = {{5, -12, 2.4f, 16, "m"}, {4, -12, 4.2f, 16, "p"}, {3, -2, 4.6f, 40, "K"},
                 {2, -2, 6.7f, 40, "p"},  {6, -2, 14.0f, 11, "e"}};
  ISCHH(0.4f);
  for (const auto& l : legend) {
    text_colour(colour, l.colour);
    ISTXFP(l.font, 0);
    ITX(l.x, y(l.v), l.text);
    gLast.legend.push_back(l.text);
  }
  ISCHH(0.6f);
  text_colour(colour, 1);
  ITX(4.0f, 18.8f, title);
  HDELET(kHist);
  ISELNT(1);
  QHLOGO(19.0f, 19.0f, -0.9f);
  QHOHIG(win, "Close");
  HTITLE(" ");
}

namespace qhdedx {
const Picture& last() { return gLast; }
}  // namespace qhdedx

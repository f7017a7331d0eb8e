// The command LEGO: the event's energy flow over cos(theta) and phi as a
// lego plot, in colour a stack of one histogram per object kind.
#include "display/qh_lego.hpp"

#include <cmath>
#include <string>

#include "display/detail/dst_words.hpp"
#include "dst/fixups/fixups.hpp"
#include "display/display.hpp"
#include "display/qh_blocks.hpp"
#include "display/qh_bundles.hpp"
#include "display/qh_logo.hpp"
#include "display/qh_options.hpp"
#include "display/qh_special.hpp"
#include "bridges/higz_bridge.hpp"
#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "hbook/hbook.hpp"
#include "kuip/cmdargs.hpp"
#include "fortran/job_state.hpp"

namespace {
using fortran::I;
using qhdst::Block;

qhlego::Picture gLast;
float gTheta = 45, gPhi = 45;

constexpr int kAll = 10101, kEcal = 10102, kHcal = 10103, kCtrk = 10104, kFdet = 10105;

float degrees(float rad) {
  float d = rad * 180.0f / fortran::pi<float>;
  return d < 0 ? d + 360 : d;
}

void fill(int id, float x, float y, float w) {
  HFILL(id, x, y, w);
  gLast.fills.push_back({id, x, y, w});
}
void both(int id, float x, float y, float w) {
  fill(kAll, x, y, w);
  fill(id, x, y, w);
}
void text(float x, float y, const std::string& t) {
  ITX(x, y, t);
  gLast.texts.push_back(t);
}

// Clusters of a kind with energy, polar angle and azimuth.
void clusters(const char* type, int maxi, int maxr, int id, bool (*take)(const Block&) = nullptr) {
  const int n = qhdst::count(type);
  for (int i = 1; i <= n; ++i) {
    Block b(type, i, maxi, maxr);
    if (!b.has_r("E") || !b.has_r("THET") || !b.has_r("PHI")) continue;
    if (take && !take(b)) continue;
    both(id, std::cos(b.R("THET")), degrees(b.R("PHI")), b.R("E"));
  }
}

void plot(int id, const char* option) {
  const float angles[2] = {gTheta, gPhi};
  HPLTAB(id, 2, angles, option);
  gLast.plots.push_back(std::to_string(id) + " " + option);
}

// Gives colour index c of the lego window the red, green and blue of colour
// index ci of the main workstation.
void copy_colour(int win, int c, int ci) {
  int err = 0;
  float r = 0, g = 0, b = 0;
  QHQCR(QHDATA.I(qhd::kWkId), ci, 0, err, r, g, b);
  ISCR(win, c, r, g, b);
}

}  // namespace

void QHLEGO() {
  gLast = {};
  const int win = QHDATA.I(qhd::kWinLego);
  QHOHIG(win, "Open");
  Block g("GNRL", 1, 88, 55);
  std::string name(32, ' ');
  int npar = 0;
  KUPATL(name, npar);
  std::string ch(4, ' ');
  int len = 0;
  KUGETC(ch, len);
  ch.resize(4, ' ');
  for (char& c : ch) c = char(std::toupper(static_cast<unsigned char>(c)));
  const bool all = ch.compare(0, 3, "ALL") == 0;
  auto pair = [&](const char* k) { return ch.compare(0, 2, k) == 0 || ch.compare(2, 2, k) == 0; };
  const bool ct = all || ch.compare(0, 2, "CT") == 0, ec = all || pair("EC"), hc = all || pair("HC");

  std::string title = fortran::format(" ZELM   Run", I(6, g.I("IRUN")), " Event", I(6, g.I("IEVT")), " - ");
  title.resize(33, ' ');
  std::string kinds;
  for (auto [on, k] : {std::pair{ct, "CTRK"}, std::pair{ec, "ECAL"}, std::pair{hc, "HCAL"}})
    if (on) kinds += (kinds.empty() ? "" : "/") + std::string(k);
  title = (title + kinds).substr(0, 48);
  title.resize(48, ' ');
  gLast.title = title;
  HTITLE(" ");
  set_qhmetc("LEGO " + ch);
  KUGETR(gTheta);
  KUGETR(gPhi);
  std::string chopt(8, ' ');
  KUGETC(chopt, len);
  chopt = chopt.substr(0, chopt.find_last_not_of(' ') + 1);
  gLast.theta = gTheta, gLast.phi = gPhi;

  for (int id = kAll; id <= kFdet; ++id) HBOOK2(id, " ", 25, -1.0f, 1.0f, 36, 0.0f, 360.0f, 0);
  if (ec) clusters("ECAL", 100, 100, kEcal);
  if (hc) clusters("HCAL", 100, 100, kHcal);
  if (ct) {
    const int n = qhdst::count("CTRK");
    for (int i = 1; i <= n; ++i) {
      Block c("CTRK", i, 22, 79);
      if (!c.has_r("PZ")) continue;
      const float px = c.R("PX"), py = c.R("PY"), pz = c.R("PZ");
      const float p = std::sqrt(px * px + py * py + pz * pz);
      if (!(p > 0)) continue;
      both(kCtrk, pz / p, degrees(std::atan2(py, px)), p);
    }
  }
  if (all) {
    QGFDFX();
    clusters("FDET", 100, 100, kFdet, [](const Block& b) {
      const int s = b.I("SOUR");
      return s % 2 != 0 || (s / 16) % 2 != 0;
    });
    clusters("SIW", 100, 100, kFdet);
  }

  HPLSET("PASS", 3.0f);
  HPLOPT("NBOX", 1);
  HPLOPT("UTIT", 1);
  if (!chopt.empty()) HPLOPT(chopt, 1);
  HPLSET("*FON", -20.0f);
  ISTXFP(-2, 0);
  const bool colour = QHDATA.I(qhd::kColour) != 0;
  if (!colour) {
    HPLEGO(kAll, gTheta, gPhi);
    gLast.plots.push_back(std::to_string(kAll) + " HPLEGO");
  } else {
    plot(kAll, "LEGO");
    ICLRWK(win, 1);
    const struct {
      const char* bundle;
      int c, id;
      const char* option;
    } rows[4] = {{"QGCTGoodChiLine", 2, kCtrk, "SLEGO1+"},
                 {"QGECalLine", 3, kEcal, "SLEGO1+"},
                 {"QGHCalGoodLine", 4, kHcal, "SLEGO1+"},
                 {"QGFDetLine", 5, kFdet, "LEGO1"}};
    for (const auto& r : rows) {
      int ierr = 0;
      QHSPLT(r.bundle, ierr);
      copy_colour(win, r.c, qhbundles::applied().lncoli);
      plot(r.id, r.option);
    }
    ISELNT(1);
    ISFAIS(1);
    ISPLCI(1);
    const struct {
      int colour;
      float y;
      const char* label;
    } legend[4] = {{4, 17, "HCAL"}, {3, 18, "ECAL"}, {2, 19, "CTRK"}, {5, 16, "FDET+SiW"}};
    bool first = true;
    for (const auto& e : legend) {
      const float x[5] = {1, 1, 1.5f, 1.5f, 1}, y[5] = {e.y, e.y + 0.5f, e.y + 0.5f, e.y, e.y};
      ISFACI(e.colour);
      IFA(5, x, y);
      IPL(5, x, y);
      if (first) IGSET("CHHE", 0.4f), IGSET("TXAL", 0.0f), first = false;
      ITX(1.8f, e.y, e.label);
      gLast.legend.push_back(e.label);
    }
  }
  ISELNT(1);
  ISTXFP(-12, 0);
  text(2.0f, 3.0f, "f");
  text(18.8f, 5.0f, "q");
  ISTXFP(-2, 0);
  text(2.3f, 3.0f, "/deg.");
  text(18.0f, 5.0f, "cos");
  text(1.0f, 14.0f, "E /GeV.");
  text(4.0f, 18.8f, title);
  HPLTIT(" ");

  for (int id = kAll; id <= kFdet; ++id) HDELET(id);
  for (int c = 2; c <= 5; ++c) copy_colour(win, c, c);
  ISELNT(1);
  QHLOGO(19.0f, 19.0f, -0.9f);
  HTITLE(" ");
  QHOHIG(win, "Close");
}

namespace qhlego {
const Picture& last() { return gLast; }
void reset() { gTheta = 45, gPhi = 45; }
XTAVO_JOB_RESET(reset, kDisplay)
}  // namespace qhlego

// The silicon roll-out plot: barrels (or ladders) unrolled in z and phi.
#include "display/qh_siroll.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "display/display.hpp"
#include "display/qh_blocks.hpp"
#include "display/qh_det_services.hpp"
#include "display/qh_logo.hpp"
#include "display/qh_primitives.hpp"
#include "display/qh_special.hpp"
#include "bridges/higz_bridge.hpp"
#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "framework/services.hpp"
#include "hbook/hbook.hpp"
#include "kernlib/kernlib.hpp"
#include "kuip/cmdargs.hpp"
#include "tracking/siassoc/siassoc.hpp"
#include "tracking/silicon/silicon.hpp"
#include "zebra/bank_reads.hpp"

namespace {

using fortran::F;
using fortran::I;
using zebra::bank::iword;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::rword;

constexpr int kMaxTracks = 200;
constexpr int kNoTrack = 5;
constexpr int kCycle[6] = {1, 2, 3, 4, 6, 7};
const char* const kColourNames[7] = {"Black  ", "Red    ", "Green  ", "Blue   ", "Yellow ", "Magenta", "Cyan   "};

qhsiroll::Picture gLast;

float above(float phi, float lo) { return phi < lo ? float(phi + 2 * fortran::pi<double>) : phi; }
float positive(float phi) { return phi < 0 ? float(phi + 2 * fortran::pi<double>) : phi; }

struct Window {
  float xmin, xmax, phmin, phmax;
  bool inside(float phi, float z) const {
    phi = above(phi, phmin);
    return phi > phmin && phi < phmax && z > xmin && z < xmax;
  }
};

// A track's extrapolation to a barrel: point and variances.
struct Extrapolation {
  bool found = false;
  float x = 0, y = 0, z = 0, r = 0, var_rphi = 0, var_z = 0;
};
Extrapolation extrapolate(int t, int barrel) {
  float xt[27];
  int ist = 0;
  CSGETE(t, barrel, 0, xt, ist);
  Extrapolation e;
  if (ist != 0) return e;
  e.found = true;
  e.x = xt[3], e.y = xt[4], e.z = xt[5], e.r = xt[6], e.var_rphi = xt[11], e.var_z = xt[14];
  return e;
}

struct Track {
  // Codes: barrel 1 r-phi, barrel 2 r-phi, barrel 1 z, barrel 2 z.
  std::array<int32_t, 4> code{};
  int colour = kNoTrack;
  float phi = 999;
  bool listed = false;
  Extrapolation b1;
  bool has_hits() const { return code[0] || code[1] || code[2] || code[3]; }
};

int barrel_of(int ladder) {
  int b = 0;
  SILTOB(ladder, b);
  return b;
}

bool colour_display() { return QHDATA.I(qhd::kColour) == 1; }

void colour(int ci) {
  if (colour_display()) ISPLCI(ci);
}

void draw(qhsiroll::Line&& l, std::vector<qhsiroll::Line>& into) {
  ISLN(l.dotted ? 3 : 1);
  HPLINE(l.x.data(), l.y.data(), int(l.x.size()), " ");
  into.push_back(std::move(l));
}

qhsiroll::Line segment(float x1, float y1, float x2, float y2, int ci, bool dotted) {
  qhsiroll::Line l;
  l.x = {x1, x2}, l.y = {y1, y2}, l.colour = ci, l.dotted = dotted;
  return l;
}

class Roll {
 public:
  void run();

 private:
  int npar_ = 0, isel_ = 0, iflag_ = 0, ntrk_ = 0, expt_ = 0;
  float halfz_ = 9.5f;
  Window w_{};
  std::vector<Track> tracks_;
  std::vector<int> order_;

  void make_points();
  void make_tracks();
  void associate(int isel);
  void list(int isel);
  void barrel(int b, int isel, int ladder);
  void zone(int nx, int ny, int first, const char* opt) {
    HPLZON(nx, ny, first, opt);
    gLast.zones.push_back(std::to_string(nx) + " " + std::to_string(ny) + " " + std::to_string(first) + " " + opt);
  }
};

void Roll::make_points() {
  auto& sv = qhdet::services();
  auto have = [] {
    const int si = RCLINK.I(lk::kSI);
    return live(si) && live(link(si, 1));
  };
  if (have()) return;
  REPORT("SIROLL", 20, Severity::info, "Calling SIBAT to try to create SI points");
  const std::string si = "SI  ";
  QHUNPK(&si, 1);
  sv.SIBAT();
  if (have()) return;
  REPORT("SIROLL", 21, Severity::info, "Calling SIQGBU to try to create SI points");
  SIQGBU();
}

void Roll::make_tracks() {
  int ierr = 0;
  const int cd = RCLINK.I(lk::kCD);
  if (!live(cd)) return;
  const int cs = link(cd, 9);
  if (live(cs) && iword(cs, 1) != 0) {
    services.QGTOSI("SI", " ", ierr);
    ntrk_ = std::clamp(int(iword(cs, 1)), 0, kMaxTracks);
    return;
  }
  const int32_t card = CSFFRD.I(csff::kPatrec);
  CSFFRD.I(csff::kPatrec) = 14;
  REPORT("SIROLL", 29, Severity::info, "Calling CSBAT to recreate extrapolations");
  CSBAT();
  CSFFRD.I(csff::kPatrec) = card;
  const int cs2 = live(RCLINK.I(lk::kCD)) ? link(RCLINK.I(lk::kCD), 9) : 0;
  if (live(cs2)) {
    services.QGTOSI("SI", " ", ierr);
    ntrk_ = std::clamp(int(iword(cs2, 1)), 0, kMaxTracks);
  }
}

void Roll::associate(int isel) {
  const int n = std::clamp(ntrk_, 0, kMaxTracks);
  tracks_.assign(n, Track{});
  std::vector<float> phi(n);
  for (int t = 1; t <= n; ++t) {
    Track& k = tracks_[t - 1];
    k.b1 = extrapolate(t, 1);
    if (k.b1.found) k.phi = positive(std::atan2(k.b1.y, k.b1.x));
    phi[t - 1] = k.phi;
  }
  order_.assign(n, 0);
  if (n) SORTZV(phi.data(), order_.data(), n, 1, 0, 0);
  for (int i = 0; i < n; ++i) {
    Track& k = tracks_[order_[i] - 1];
    const int t = order_[i];
    k.colour = kCycle[i % 6];
    if (iflag_ < 0) {
      int nrphi = 0, nz = 0;
      services.QGSIHI(t, nrphi, nz, k.code[0], k.code[1], k.code[2], k.code[3]);
    } else {
      // Barrel 1 r-phi, barrel 2 r-phi, barrel 1 z, barrel 2 z.
      const int bar[4] = {1, 2, 1, 2}, view[4] = {1, 1, 2, 2};
      for (int j = 0; j < 4; ++j) {
        int itrk = t, ierr = 0;
        CSGASS(iflag_, bar[j], itrk, k.code[j], view[j], 1, ierr);
      }
    }
    if (!k.has_hits()) k.colour = kNoTrack;
  }
  list(isel);
}

void Roll::list(int isel) {
  for (int i = 0; i < int(order_.size()); ++i) {
    const int t = order_[i];
    Track& k = tracks_[t - 1];
    if (k.listed) continue;
    const bool in = k.b1.found && w_.inside(std::atan2(k.b1.y, k.b1.x), k.b1.z);
    bool show = false;
    if (!k.has_hits()) {
      show = in;
    } else if (isel == 0) {
      show = true;
    } else if (isel > 0) {
      for (int32_t c : k.code)
        if (c && (c / 1000) % 100 == isel) show = true;
    } else {
      show = in;
    }
    if (!show) continue;
    k.listed = true;
    print_line(fortran::format(" Track#", I(3, t), " Hits:", I(7, k.code[0]), I(7, k.code[2]), I(7, k.code[1]),
                               I(7, k.code[3]), " ", kColourNames[std::clamp(k.colour, 1, 7) - 1]));
  }
}

void Roll::barrel(int b, int isel, int ladder) {
  qhsiroll::Plot p;
  p.id = 9870 + b;
  p.title = isel < 1 ? fortran::format(" Si Barrel", I(2, b)) : fortran::format(" Si Ladder", I(2, isel));
  p.xmin = w_.xmin, p.xmax = w_.xmax, p.ymin = w_.phmin, p.ymax = w_.phmax;
  if (HEXIST(p.id)) HDELET(p.id);
  HBOOK2(p.id, p.title, 2, w_.xmin, w_.xmax, 2, w_.phmin, w_.phmax, 0);
  HPLOT(p.id, " ", " ", 0);
  HPLSET("*FON", -21.0f);
  HPLAX("z / cm.", "[f] / rad");
  HPLSET("*FON", -20.0f);
  colour(3);

  const int si = RCLINK.I(lk::kSI);
  for (int h : zebra::bank::chain(live(si) ? link(si, 1) : 0)) {
    const int32_t code = iword(h, 1), lcode = iword(h, 2), det = iword(h, 3);
    const int lad = lcode % 100;
    if (barrel_of(lad) != b) continue;
    if (ladder > 0 && lad != ladder) continue;
    const float z = rword(h, 6), ext = rword(h, 14);
    if (z + ext / 2 < w_.xmin || z - ext / 2 > w_.xmax) continue;
    const bool zside = lcode > 99;
    int ci = 3;
    bool dotted = false;
    if (iflag_ != 0) {
      const int j = zside ? (b == 1 ? 2 : 3) : (b == 1 ? 0 : 1);
      ci = kNoTrack;
      for (int i = 0; i < int(tracks_.size()); ++i)
        if (tracks_[i].code[j] == code) {
          ci = tracks_[i].colour;
          break;
        }
      colour(ci);
      if (!colour_display()) dotted = ci == kNoTrack;
    }
    if (zside) {
      float c[12];
      int ierr = 0;
      SIDTOX(lcode, det, c, ierr);
      float ph[4];
      for (int k = 0; k < 4; ++k) ph[k] = positive(std::atan2(c[3 * k + 1], c[3 * k]));
      float lo = ph[0], hi = ph[1];
      if (std::fabs(ph[0] - ph[3]) < fortran::pi<double>) lo = std::min(ph[0], ph[3]);
      if (std::fabs(ph[1] - ph[2]) < fortran::pi<double>) hi = std::max(ph[1], ph[2]);
      if (lo - hi > fortran::pi<double>) hi = float(hi + 2 * fortran::pi<double>);
      draw(segment(z, lo, z, hi, ci, dotted), p.hits);
      if (hi > w_.phmax && hi - 2 * fortran::pi<double> > w_.phmin)
        draw(segment(z, std::max(w_.phmin, float(lo - 2 * fortran::pi<double>)), z, float(hi - 2 * fortran::pi<double>), ci, dotted), p.hits);
    } else {
      const float phi = above(rword(h, 12), w_.phmin);
      int ndet = 0, ierr = 0;
      float outline[12];
      SILTOX(lcode, ndet, outline, ierr);
      for (int wf = 1; wf <= std::min(ndet, 100); ++wf) {
        float c[12];
        SIDTOX(lcode, wf, c, ierr);
        draw(segment(std::max(c[5], c[11]), phi, std::min(c[2], c[8]), phi, ci, dotted), p.hits);
      }
    }
  }

  colour(1);
  if (ntrk_ > 0) {
    colour(2);
    ISLN(1);
    for (int t = 1; t <= ntrk_; ++t) {
      const Extrapolation e = extrapolate(t, b);
      if (!e.found) continue;
      const float phi = above(std::atan2(e.y, e.x), w_.phmin);
      const float sphi = e.r != 0 ? std::sqrt(std::max(0.0f, e.var_rphi)) / e.r : 0.0f;
      const float sz = std::sqrt(std::max(0.0f, e.var_z));
      qhsiroll::Line l;
      l.x.resize(21), l.y.resize(21);
      QHELL(phi, sphi, e.z, sz, l.x.data(), l.y.data());
      l.colour = 2;
      if (iflag_ != 0 && t <= int(tracks_.size())) {
        l.colour = tracks_[t - 1].colour;
        colour(l.colour);
      }
      HPLINE(l.x.data(), l.y.data(), 21, " ");
      p.tracks.push_back(std::move(l));
    }
  }
  gLast.plots.push_back(std::move(p));
}

void Roll::run() {
  gLast = {};
  const int win = QHDATA.I(qhd::kWinSir);
  QHOHIG(win, "Open");
  std::string name(32, ' ');
  KUPATL(name, npar_);
  KUGETI(isel_);
  iflag_ = 0;
  if (npar_ > 1) KUGETI(iflag_);
  const int isel0 = isel_;
  set_qhmetc(fortran::format("SIROLL ", I(5, isel0), I(5, iflag_)));

  HTITLE(fortran::format(" ZELM   Run", I(6, CRO.I(cro::kRun)), " Event", I(6, CRO.I(cro::kEvent))));
  HPLSET("*", 0.0f);
  HPLOPT("NBOX", 1);
  HPLSET("PASS", 3.0f);
  HPLSET("*FON", -20.0f);
  ISCR(win, 5, 1.0f, 0.9f, 0.0f);

  make_points();
  int ierr = 0;
  services.QGTOSI("SI", " ", ierr);
  make_tracks();

  expt_ = CRO.I(cro::kExperiment) % 1000;
  halfz_ = expt_ < 8 ? 9.5f : 15.5f;
  w_ = {-halfz_, halfz_, 0.0f, float(2 * fortran::pi<double>)};
  const int l1 = isel_ % 100, l2 = isel_ / 100;
  if (npar_ > 3) {
    KUGETR(w_.xmin);
    KUGETR(w_.xmax);
    set_qhmetc(fortran::format("SIROLL ", I(5, isel0), I(5, iflag_), F(9, 2, w_.xmin), F(9, 2, w_.xmax)));
  } else if (isel_ < 0) {
    const Extrapolation e = extrapolate(-isel_, 1);
    if (e.found) {
      const float pt = std::atan2(e.y, e.x);
      w_.phmin = pt - 0.25f, w_.phmax = pt + 0.25f;
      w_.xmin = 1.1f * e.z - 1.5f, w_.xmax = 1.1f * e.z + 1.5f;
    }
    isel_ = -1;
  }
  if (npar_ > 5) {
    KUGETR(w_.phmin);
    KUGETR(w_.phmax);
    set_qhmetc(fortran::format("SIROLL ", I(5, isel0), I(5, iflag_), F(9, 2, w_.xmin), F(9, 2, w_.xmax),
                               F(9, 2, w_.phmin), F(9, 2, w_.phmax)));
    isel_ = -1;
  }

  if (isel_ == 0) {
    zone(2, 1, 1, " ");
    if (iflag_ != 0) associate(0);
    barrel(1, 0, 0);
    barrel(2, 0, 0);
  } else if (isel_ < 0) {
    zone(1, 2, 2, " ");
    if (iflag_ != 0) associate(-1);
    barrel(1, -1, 0);
    zone(1, 2, 1, "S");
    if (iflag_ != 0) associate(-2);
    barrel(2, -2, 0);
  } else {
    std::vector<int> ladders = {l1};
    if (l2 > 0 && l2 != l1) ladders.push_back(l2);
    for (int i = 0; i < int(ladders.size()); ++i) {
      const int lad = ladders[i];
      const int b = barrel_of(lad);
      const int sila = b ? SILINK.I(silk::kSila) : 0;
      if (!live(sila)) continue;
      if (expt_ >= 8) {
        if (lad <= 27) w_.xmin = -15.5f, w_.xmax = 3.5f;
        else w_.xmin = 2.5f, w_.xmax = 15.5f;
      }
      if (ladders.size() == 1) zone(1, 1, 1, " ");
      else if (i == 0) zone(1, 2, 1, " ");
      const float x = rword(sila, 5), y = rword(sila, 6);
      const float pc = std::atan2(y, x), d = std::atan2(rword(sila, 14), std::hypot(x, y));
      w_.phmin = positive(pc - d);
      w_.phmax = w_.phmin + 2 * d;
      if (iflag_ != 0) associate(lad);
      barrel(b, lad, lad);
    }
  }

  colour(1);
  ISLN(1);
  ISELNT(1);
  QHLOGO(19.0f, 19.0f, -0.9f);
  if (iflag_ < 0) {
    ITX(1.0f, 19.0f, "QG associations");
    gLast.texts.push_back("QG associations");
  } else if (iflag_ > 0) {
    const std::string t = fortran::format("CS assoc - algorithm", I(2, iflag_));
    ITX(1.0f, 19.0f, t);
    gLast.texts.push_back(t);
  }
  QHOHIG(win, "Close");
}

}  // namespace

void SIROLL() { Roll().run(); }

namespace qhsiroll {
const Picture& last() { return gLast; }
}  // namespace qhsiroll

// The silicon micro-vertex detector drawn: barrels, ladders and detectors
// from the geometry chain under SICT (or built in), the raw strip clusters as
// thin boxes on their ladders, the reconstructed hits as boxes or markers.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "display/display.hpp"
#include "display/qh_bundles.hpp"
#include "display/qh_det.hpp"
#include "display/qh_det_services.hpp"
#include "display/qh_primitives.hpp"
#include "dst/dst.hpp"
#include "dst/fixups/fixups.hpp"
#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "geant/geant.hpp"
#include "tracking/silicon/silicon.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

using zebra::bank::int_part;
using zebra::bank::iword;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nl;
using zebra::bank::rword;

// Counts read from the geometry bank are bounded: a corrupt word never makes
// a loop of millions of outlines.
constexpr int kMaxCount = 1000;
// The highest ladder number the table takes. Its arrays hold one element more, so a ladder number
// is used as the index directly and element 0 stays free.
constexpr int kLadders = 54;

void line(const char* b) {
  int e = 0;
  QHSPLT(b, e);
}
void marker(const char* b) {
  int e = 0;
  QHSPMT(b, e);
}
// Falls back to pi/180 while the GCONST value is not set, so angles do not collapse to zero.
float degrad() { return GCONST.DEGRAD > 0 ? GCONST.DEGRAD : 0.017453293f; }

// The bank's name sits four words before its status word. Checking it catches a link that is live
// but leads to a bank of another kind.
bool named(int l, const char* name) { return live(l) && IQ(l - 4) == fortran::hollerith(name); }
int count(int l, int word) { return std::clamp<int>(iword(l, word), 0, kMaxCount); }

struct Box {
  float x[16], y[16], z[16];
  void build(float a, float b, float c) { QHBX3D(x, y, z, a, b, c); }
};

// Turns the points by ph about z, then by th about x (degrees), and shifts
// them by (x0, y0, z0).
void place(float th, float ph, float x0, float y0, float z0, int n, const float* x, const float* y, const float* z,
           float* xo, float* yo, float* zo) {
  // With ph 90 the point (1, 0, 0) goes to (0, 1, 0); with th 90 the y axis goes to -z and z to y.
  const float t = th * 0.017453313f, p = ph * 0.017453313f;
  const float ct = std::cos(t), st = std::sin(t), cp = std::cos(p), sp = std::sin(p);
  for (int i = 0; i < n; ++i) {
    const float x1 = x[i] * cp - y[i] * sp, y1 = x[i] * sp + y[i] * cp;
    xo[i] = x0 + x1;
    yo[i] = y0 + y1 * ct + z[i] * st;
    zo[i] = z0 + z[i] * ct - y1 * st;
  }
}

// The turned points go into a second box, so one template can be drawn for many ladders without
// picking up earlier turns.
void draw_box(const Box& b, float th, float ph, float x0, float y0, float z0, int id) {
  Box o;
  place(th, ph, x0, y0, z0, 16, b.x, b.y, b.z, o.x, o.y, o.z);
  qhdet::pick(id);
  qhprim::pl3(16, o.x, o.y, o.z);
}

// Kept between calls. The starting barrel values serve until a bank is read; after that the last
// bank's centre, thickness and length are used where no bank is found.
struct State {
  // Barrel values kept from the last bank read.
  float cx = 0, cy = 0, cz = 0, thick = 0.03f, len = 18.0f;
  // Set once the ladder or detector template has its dimensions. After that SILADD or SIDETD is
  // not asked again until reset_si_state.
  bool ladder_box = false, detector_box = false;
  float la = 0, lb = 0, lc = 0, da = 0, db = 0, dc = 0;
  Box ladder, detector;
  // The ladder table and the experiment it was built for.
  bool table = false;
  // SIDHIT fills the table again when the current experiment differs from this one.
  int experiment = 0;
  std::array<float, kLadders + 1> x{}, y{}, z{}, th{}, ph{}, pitch{}, depth{}, len_{};
};
State& st() {
  static State s;
  return s;
}

}  // namespace

namespace qhdet {
SiLinks& si_links() {
  static SiLinks l;
  return l;
}
// Word 0 is spare, so words 1 to 102 can be indexed by barrel number; SIBADR checks that limit
// before it reads.
int32_t* si_visible() {
  static std::array<int32_t, 103> v{};
  return v.data();
}
void reset_si_state() {
  // Putting back a fresh State clears the table and template flags, so the next drawing builds
  // them again from the banks.
  st() = State{};
  si_links() = SiLinks{};
}
XTAVO_JOB_RESET(reset_si_state, kDisplay)
}  // namespace qhdet

// Walks down from the constants bank, through link 20 first and link 1 after that, and stops at
// the named bank. Each bank passed becomes the current one: "SILA" sets sict, sige, siba and sila
// to the first of their chains and leaves side as it was. The name must have at least four
// characters. The result is 0 when a bank on the way is missing.
int SIBKGT(const char* name) {
  auto& s = qhdet::si_links();
  const std::string n(name, 4);
  struct Step {
    const char* name;
    int32_t qhdet::SiLinks::*word;
    const char* missing;
  };
  static const Step kSteps[5] = {
      {"SICT", &qhdet::SiLinks::sict, "Silicon constants bank not present"},
      {"SIGE", &qhdet::SiLinks::sige, "Silicon geometry bank not present"},
      {"SIBA", &qhdet::SiLinks::siba, "Silicon Barrel bank not present"},
      {"SILA", &qhdet::SiLinks::sila, "Silicon Ladder bank not present"},
      {"SIDE", &qhdet::SiLinks::side, "Silicon Detector bank not present"},
  };
  int up = RCLINK.I(lk::kDAC);
  for (int k = 0; k < 5; ++k) {
    const int l = live(up) ? link(up, k == 0 ? 20 : 1) : 0;
    if (!live(l)) {
      // The deeper words would name banks of another chain.
      for (int j = k; j < 5; ++j) s.*kSteps[j].word = 0;
      REPORT("SIBKGT", k + 1, Severity::warning, kSteps[k].missing);
      return 0;
    }
    s.*kSteps[k].word = l;
    if (n == kSteps[k].name) return l;
    up = l;
  }
  return 0;
}

// Steps along the barrel chain and returns 0 at its end, where siba stays on the last barrel. The
// geometry bank's first word is the number of barrels, so a last barrel numbered differently means
// the chain is short and is reported.
int SIBLNX() {
  auto& s = qhdet::si_links();
  if (!named(s.siba, "SIBA")) {
    REPORT("SIBLNX", 1, Severity::error, "Attempt to get next barrel bank with incorrect pointer");
    return 0;
  }
  const int next = LQ(s.siba);
  if (named(next, "SIBA") && next != s.siba) return s.siba = next;
  if (iword(s.siba, 1) != iword(s.sige, 1)) REPORT("SIBLNX", 2, Severity::warning, "Not all barrel banks present");
  return 0;
}

// Goes through the ladders of all barrels as one sequence: after the last ladder of a barrel it
// moves siba on and takes the first ladder there. SIBKGT must have set the links before the first
// call.
int SILANX() {
  auto& s = qhdet::si_links();
  if (!named(s.sila, "SILA")) {
    REPORT("SILANX", 1, Severity::error, "Attempt to get next ladder bank with incorrect pointer");
    return 0;
  }
  const int next = LQ(s.sila);
  if (named(next, "SILA") && next != s.sila) return s.sila = next;
  // Ladder numbers run on across barrels, so this test tells the last ladder of all from the last
  // of one barrel. With 25 ladders, a chain ending at number 11 goes on to the next barrel.
  if (iword(s.sila, 1) == iword(s.sige, 2)) return 0;
  const int b = SIBLNX();
  if (b == 0) {
    REPORT("SILANX", 2, Severity::warning, "Not all ladder banks present");
    return 0;
  }
  const int first = link(b, 1);
  s.sila = named(first, "SILA") ? first : 0;
  return s.sila;
}

// Follows the pattern of SILANX one level down. Crossing to another ladder also moves sila, so
// sila remains the ladder that holds the current detector, which SIDEDR depends on.
int SIDENX() {
  auto& s = qhdet::si_links();
  if (!named(s.side, "SIDE")) {
    REPORT("SIDENX", 1, Severity::error, "Attempt to get next detector bank with incorrect pointer");
    return 0;
  }
  const int next = LQ(s.side);
  if (named(next, "SIDE") && next != s.side) return s.side = next;
  const int la = SILANX();
  if (la == 0) return 0;
  const int first = link(la, 1);
  s.side = named(first, "SIDE") ? first : 0;
  return s.side;
}

// The bank holds half sizes, hence the doubling; the defaults are full sizes already. The search
// sets the current barrel and ladder back to the first ones, so a call in the middle of a walk
// with SILANX would restart it.
void SILADD(float& a, float& b, float& c) {
  const int l = SIBKGT("SILA");
  if (l) {
    a = 2 * rword(l, 16), b = 2 * rword(l, 14), c = 2 * rword(l, 15);
    return;
  }
  a = 18.0f, b = 3.5f, c = 0.03f;
  REPORT("SILADD", 1, Severity::warning, "Problems with ladder dimensions - taking defaults");
}

void SIDETD(float& a, float& b, float& c) {
  const int l = SIBKGT("SILA");
  // SIBKGT("SILA") does not touch side, so this asks whether an earlier search or step has found a
  // detector bank. Without one the defaults are taken, even if the ladder bank is there.
  if (l && named(qhdet::si_links().side, "SIDE")) {
    a = 2 * rword(l, 19), b = 2 * rword(l, 17), c = 2 * rword(l, 18);
    return;
  }
  a = 6.0f, b = 3.3f, c = 0.03f;
  REPORT("SIDETD", 2, Severity::warning, "Problems with detector dimensions - taking defaults");
}

void SIBADR(const int32_t* list) {
  auto& g = st();
  int l = SIBKGT("SIBA");
  // The geometry bank gives the number of barrels; without a barrel bank two built-in ones are
  // drawn, with radii 6 and 7.5.
  const int nbar = l ? count(qhdet::si_links().sige, 1) : 2;
  static const float kRadius[2] = {6.0f, 7.5f};
  for (int i = 1; i <= nbar; ++i) {
    float r = 0;
    if (l) {
      g.cx = rword(l, 5), g.cy = rword(l, 6), g.cz = rword(l, 7);
      r = rword(l, 14), g.thick = rword(l, 15), g.len = 2 * rword(l, 16);
    } else if (i <= 2) {
      r = kRadius[i - 1];
    } else {
      continue;
    }
    // Flags below 100 draw each barrel; from 100 up a barrel needs its visible word set to 1.
    if (list[0] < 100 || (i <= 102 && qhdet::si_visible()[i] == 1)) {
      qhdet::pick(i);
      QHCYL(g.cx, g.cy, g.cz, r, g.thick, g.len, 5);
    }
    if (l) l = SIBLNX();
  }
}

void SILADR() {
  auto& g = st();
  int l = SIBKGT("SILA");
  const int nlad = l ? count(qhdet::si_links().sige, 2) : 25;
  // This must come before the loop: SILADD searches from the top again, which does no harm while
  // the walk still stands on the first ladder.
  if (!g.ladder_box) {
    SILADD(g.la, g.lb, g.lc);
    g.ladder.build(g.la, g.lb, g.lc);
    g.ladder_box = true;
  }
  for (int i = 1; i <= nlad; ++i) {
    float ph = 0, x0 = 0, y0 = 0, z0 = 0;
    bool draw = true;
    if (l) {
      // Ladders numbered 100 or more are passed over, but still count as a step of the loop.
      draw = iword(l, 1) < 100;
      ph = rword(l, 9), x0 = rword(l, 5), y0 = rword(l, 6), z0 = rword(l, 7);
      // The length is the number of detectors on the ladder times the full length of one: 3
      // detectors of half length 3 make 18. The width and thickness stay those of the template.
      g.la = 2 * float(iword(l, 3)) * rword(l, 19);
      g.ladder.build(g.la, g.lb, g.lc);
    } else {
      x0 = g.lb / 2, y0 = i <= 11 ? 6.0f : 7.5f, z0 = g.la / 2;
      // The built-in layout has 11 ladders at radius 6 and 14 at 7.5, each ring starting at angle
      // 0: ladder 2 is at 32.7 degrees and ladder 13 at 25.7.
      ph = i < 12 ? float(i - 1) * 360.0f / 11 : float(i - 12) * 360.0f / 14;
    }
    if (draw) draw_box(g.ladder, 0, ph, x0, y0, z0, i + 10);
    // No step is taken after the last ladder, so the walk does not run off the end and report a
    // short chain.
    if (l && i < nlad) l = SILANX();
  }
}

void SIDEDR() {
  auto& g = st();
  int l = SIBKGT("SIDE");
  const int ndet = l ? count(qhdet::si_links().sige, 3) : 75;
  // As in SILADR, the size is fetched before the walk starts, because SIDETD puts the barrel and
  // ladder links back to the first ones.
  if (!g.detector_box) {
    SIDETD(g.da, g.db, g.dc);
    g.detector.build(g.da, g.db, g.dc);
    g.detector_box = true;
  }
  // This has to be a reference: SIDENX moves sila on during the loop, and the tests below need the
  // ladder of the current detector.
  const auto& s = qhdet::si_links();
  for (int i = 1; i <= ndet; ++i) {
    const bool ladder = named(s.sila, "SILA");
    if (!(ladder && iword(s.sila, 1) >= 100)) {
      float ph = 0, x0 = 0, y0 = 0, z0 = 0;
      if (l) {
        ph = rword(l, 9) - (ladder && iword(s.sila, 1) < 28 ? 180.0f : 0.0f);
        x0 = rword(l, 5), y0 = rword(l, 6), z0 = rword(l, 7);
      } else {
        // Three detectors make a ladder: 1 to 3 belong to ladder 1, and 34 is the first on ladder
        // 12, where the outer ring begins at angle 0. The last term below sets z to 6, 0 and 12
        // for the three in turn.
        const int k = (i + 2) / 3;
        if (i < 34)
          ph = float(k - 1) * 360.0f / 11, y0 = 5.5f;
        else
          ph = float(k - 12) * 360.0f / 14, y0 = 7.5f;
        x0 = 1.65f, z0 = float(2 - i % 3) * 6.0f;
      }
      draw_box(g.detector, 0, ph, x0, y0, z0, i + 100);
    }
    if (l && i < ndet) l = SIDENX();
  }
}

void SIDGEO(const int32_t* list, int) {
  const int f = list[0];
  if (f == 0) return;
  if (f > 100) REPORT("SIDGEO", 1, Severity::warning, "The selective draw option is not available");
  // Hundreds are ignored in choosing what to draw, so 102 draws ladders just as 2 does. SIBADR
  // still looks at the full flag.
  switch (f % 100) {
    case 1:
      line("SIBarrelLine");
      SIBADR(list);
      break;
    case 2:
      line("SILadderLine");
      SILADR();
      break;
    case 3:
      line("SIDetectorLine");
      SIDEDR();
      break;
    default:
      REPORT("SIDGEO", 2, Severity::error, fortran::format("IFLAG value", fortran::I(4, f), " is not defined"));
  }
  line("StandardLine");
}

// Fills the table by ladder number from 1, so each array needs kLadders + 1 elements. Ladders that
// are not found keep what the caller put there.
void SIGLPS(float* x, float* y, float* z, float* th, float* ph, float* pitch, float* depth, float* len) {
  int l = SIBKGT("SILA");
  int n = 25;
  if (l) {
    n = count(qhdet::si_links().sige, 2);
    if (n < 1) return;
  } else {
    REPORT("SIGLPS", 1, Severity::warning, "The ladder positions - everthing hardwired");
  }
  const int expt = CRO.I(cro::kExperiment) % 1000;
  for (int i = 1; i <= n; ++i) {
    if (l) {
      const int k = iword(l, 1);
      if (k >= 1 && k <= kLadders) {
        ph[k] = rword(l, 9) - 180;
        th[k] = 0, pitch[k] = rword(l, 22), depth[k] = 2 * rword(l, 18);
        len[k] = float(iword(l, 3)) * 2 * rword(l, 19);
        // Moves the reference point from the ladder's centre to its edge, half the strip count
        // times the pitch, since SIDHIT measures strips from that edge. With 100 in word 20, strip
        // 50 lands half a pitch from the centre.
        const float s = 0.5f * rword(l, 20) * pitch[k], a = ph[k] * degrad();
        x[k] = rword(l, 5) + s * std::cos(a), y[k] = rword(l, 6) + s * std::sin(a), z[k] = rword(l, 7);
        // For these experiments a z of zero is replaced by a fixed position: -6 for ladders below
        // 28 and 9 for the others.
        if (expt > 7 && std::fabs(rword(l, 7)) < 0.000001f) z[k] = k < 28 ? -6.0f : 9.0f;
      }
      if (i < n) l = SILANX();
    } else if (i <= kLadders) {
      x[i] = i < 12 ? -1.65f : 1.65f, y[i] = i < 12 ? 5.5f : 7.5f;
      ph[i] = i < 12 ? float(i - 1) * 360.0f / 11 : float(i - 12) * 360.0f / 14;
      z[i] = 9.0f, th[i] = 0, pitch[i] = 0.005f;
      // No bank gives the depth and length of a ladder: the ladder defaults.
      depth[i] = 0.03f, len[i] = 18.0f;
    }
  }
}

// Draws the raw clusters in three stages: the ladder table is brought up to date, missing banks
// are asked for through the services, then each cluster becomes a box placed from the table. A
// flag above 1 also scales the box with the signal.
void SIDHIT(const int32_t* list, int) {
  const int f = list[0];
  line("SIHitsLine");
  const std::string si = "SI  ";
  QHUNPK(&si, 1);
  if (f > 100) REPORT("SIDHIT", 2, Severity::warning, "The selective draw option is not available");
  auto& g = st();
  const int expt = CRO.I(cro::kExperiment);
  if (!g.table || g.experiment != expt) {
    // Cleared first because SIGLPS writes just the ladders it finds; values of another experiment
    // would otherwise remain.
    g.x.fill(0), g.y.fill(0), g.z.fill(0), g.th.fill(0), g.ph.fill(0), g.pitch.fill(0), g.depth.fill(0),
        g.len_.fill(0);
    SIGLPS(g.x.data(), g.y.data(), g.z.data(), g.th.data(), g.ph.data(), g.pitch.data(), g.depth.data(),
           g.len_.data());
    g.table = true, g.experiment = expt;
  }
  auto& sv = qhdet::services();
  const int lcd = RCLINK.I(lk::kCD);
  if (!live(lcd) || !live(RCLINK.I(lk::kSI)) || zebra::bank::ns(lcd) < 8) {
    int ierr = 0;
    sv.SIZCHK(ierr);
    if (ierr != 0) {
      marker("StandardPmark"), line("StandardLine");
      return;
    }
  }
  int lsi = RCLINK.I(lk::kSI);
  if (live(lsi) && !live(link(lsi, 3))) sv.SIUNPK();
  // Read again, as SIUNPK may have created or moved the bank.
  lsi = RCLINK.I(lk::kSI);
  if (!live(lsi)) {
    REPORT("SIDHIT", 4, Severity::warning, "Pointer to the Silicon RA bank absent");
  } else if (!live(link(lsi, 3))) {
    REPORT("SIDHIT", 3, Severity::warning, "Pointer to the Silicon RD bank absent");
  } else {
    const int head = link(lsi, 3);
    const int nladders = zebra::bank::chain_length(head);
    int l = head;
    for (int c = 0; c < nladders; ++c, l = LQ(l)) {
      const int n = iword(l, 1);
      // The number comes from the data and indexes the table, so anything outside it is skipped.
      if (n < 1 || n > kLadders) continue;
      // Only whole clusters inside the bank are read.
      const int nw = std::min(iword(l, 5), zebra::bank::nd(l) - 5);
      int drawn = 0;
      for (int j = 1; j <= nw / 6; ++j) {
        // Five header words come first, then six per cluster: cluster 1 is words 6 to 11 and
        // cluster 2 is words 12 to 17.
        const int w = 6 * (j - 1) + 5;
        const float c1 = rword(l, w + 1), c2 = rword(l, w + 2), c3 = rword(l, w + 3), c4 = rword(l, w + 4);
        const float c6 = rword(l, w + 6);
        // Word 6 of the cluster is the signal when it is set, otherwise the difference of words 2
        // and 3. A divisor that is not positive becomes 1 so that the ratio stays usable.
        const float s = c6 != 0 ? c6 : c2 - c3, sn = c4 > 0 ? c4 : 1.0f;
        if (!(s > 0)) continue;
        const float d = (float(int_part(c1)) - 0.5f) * g.pitch[n], a = g.ph[n] * degrad();
        const float x0 = g.x[n] - d * std::cos(a), y0 = g.y[n] - d * std::sin(a);
        Box b;
        b.build(g.len_[n], g.pitch[n], g.depth[n]);
        // A ratio of 10 stretches the box five times in its own y, before it is turned into place.
        // Ratios up to 2 keep the plain size, so no box shrinks.
        if (f > 1 && s / sn > 2)
          for (float& v : b.y) v *= s / (2 * sn);
        ++drawn;
        // Skipped clusters take no number: the boxes of ladder 3 are picked as 3, 28, 53 and so
        // on.
        draw_box(b, g.th[n], g.ph[n], x0, y0, g.z[n], n + 25 * (drawn - 1));
      }
    }
  }
  marker("StandardPmark");
  line("StandardLine");
}

void SIDREC(const int32_t* list, int) {
  const int f = list[0];
  QGFUNS();
  line("SIReconLine");
  auto& sv = qhdet::services();
  auto finish = [] {
    line("StandardLine");
    marker("StandardPmark");
  };
  if (!live(RCLINK.I(lk::kCD))) {
    REPORT("SIDREC", 4, Severity::warning, "Pointer to the CD reconstruction bank absent");
    return finish();
  }
  // Looked up afresh at each use, because SIBAT and SIQGBU may build the bank between two tests.
  auto hits = [] {
    const int lsi = RCLINK.I(lk::kSI);
    return live(lsi) ? link(lsi, 1) : 0;
  };
  if (!live(RCLINK.I(lk::kSI)) || !live(hits())) {
    REPORT("SIDREC", 20, Severity::info, "Calling SIBAT to try to create SI points");
    const std::string si = "SI  ";
    QHUNPK(&si, 1);
    sv.SIBAT();
    if (!live(RCLINK.I(lk::kSI)) || !live(hits())) {
      REPORT("SIDREC", 21, Severity::info, "Calling SIQGBU to try to create SI points");
      SIQGBU();
    }
    if (!live(RCLINK.I(lk::kSI))) {
      REPORT("SIDREC", 3, Severity::warning, "Pointer to the Silicon reconstruction bank absent");
      return finish();
    }
  }
  const int head = hits();
  if (!live(head)) {
    REPORT("SIDREC", 2, Severity::warning, "Pointer to the Silicon hit bank absent");
    return finish();
  }
  const int ntracks = std::max(0, sv.ctrk_count());
  const int nhits = zebra::bank::chain_length(head);
  int l = head;
  for (int h = 0; h < nhits; ++h, l = LQ(l)) {
    const int n = iword(l, 2);
    if (n >= 100) continue;
    int ibarrel = 0;
    SILTOB(n, ibarrel);
    float p[3] = {rword(l, 4), rword(l, 5), rword(l, 6)};
    if (n % 100 > 27) p[2] += 3.0f;
    const float rho = rword(l, 11), phi = rword(l, 12), w = rword(l, 13);
    const float len = rword(l, 14) != 0 ? rword(l, 14) : 18.0f;
    const int id = iword(l, 1);
    if (f == 1) {
      // Each angle has rho over the z of one end as its tangent. With rho 6, length 18 and z 0 the
      // ends at +9 and -9 give 33.7 and -33.7 degrees.
      QHBOX(rho, rho + 0.03f, std::atan(rho / (len / 2 + p[2])), std::atan(rho / (p[2] - len / 2)), phi - w / 2,
            phi + w / 2, "RXY ");
    } else if (f == 2) {
      bool assoc = false;
      for (int k = 1; k <= ntracks && !assoc; ++k) {
        int32_t w1 = 0, w2 = 0;
        sv.ctrk_si_words(k, w1, w2);
        // A word 0 is no hit: it never matches.
        for (int32_t v : {w1, w2}) assoc = assoc || (v != 0 && v - 100 * ((v / 100) % 10) == id);
      }
      marker(assoc ? "SIHitMarkAssoc" : "SIHitMarkUnass");
      qhprim::pm3(1, &p[0], &p[1], &p[2]);
    } else if (f >= 3) {
      bool assoc = false;
      for (int k = 1; k <= ntracks && !assoc; ++k) {
        int idh = 0, iz = 0;
        float local[3] = {}, global[3] = {};
        // Asks for the hit that track k has in this barrel. A non-zero iz moves the marker to the
        // global point returned here; otherwise the position in the hit bank is used.
        QGCSHI(k, ibarrel, idh, iz, local, global);
        if (idh == 0 || idh != id) continue;
        assoc = true;
        if (iz == 0) {
          marker("SIHitMarkAssoc");
          qhprim::pm3(1, &p[0], &p[1], &p[2]);
        } else {
          marker("SIHitMarkAssocz");
          qhprim::pm3(1, &global[0], &global[1], &global[2]);
        }
      }
      // Flag 4 shows hits that belong to a track and leaves out the rest.
      if (!assoc && f != 4) {
        marker("SIHitMarkUnass");
        qhprim::pm3(1, &p[0], &p[1], &p[2]);
      }
    }
  }
  finish();
}

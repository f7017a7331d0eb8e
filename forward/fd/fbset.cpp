// The FB set-up: bank descriptors and cards, the tube-chamber tables of a
// job, the calibration structure of a side (FBCS with its quadrant and
// plane banks), its defaults and database moves, and the working
// geometry of a run.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include "ffread/ffread.hpp"
#include "fortran/format.hpp"
#include "fortran/fstring.hpp"
#include "fortran/hollerith.hpp"
#include "forward/fd/fb.hpp"
#include "forward/fd/fd.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::A;
using fortran::F;
using fortran::I;
using fortran::X;
using zebra::bank::chain;
using zebra::bank::chain_find;
using zebra::bank::down;
using zebra::bank::live;

int level() { return CRO.I(cro::kDebug); }
int foc() { return RCLINK.I(lk::kFOC); }
int side_bank(int s) { return live(foc()) ? down(foc(), s) : 0; }
int& fbcs(int s) { return FDLINC.I(43 + s); }
int id_of(int l) { return IQ(l - 5); }
// Status bit 5 marks an FBCS or FBCQ bank whose constants FBCAED has already turned into working
// geometry; without it the scaling would be applied twice.
bool bit5(int l) { return (IQ(l) & 16) != 0; }

// A non-zero first word means the link area is active, so a second call does nothing. While it is
// active ZEBRA corrects the addresses kept in words 3 to 6 when banks move; release_fblinc ends
// that by zeroing the word.
void declare_fblinc() {
  if (FBLINC.I(1) == 0) MZLINT(ixstor(), "/FBLINC/", FBLINC.I(1), FBLINC.I(3), FBLINC.I(6));
}
void release_fblinc() { FBLINC.I(1) = 0; }

// Lift a bank of descriptor b at link jb of sup with numeric identifier id.
int lift(int ixdiv, int32_t& sup, int jb, int b, int id) {
  // The local address is not a ZEBRA link, so it holds only until the next lift; a caller that
  // goes on lifting must keep it in a link area.
  int32_t l = 0;
  MZLIFT(ixdiv, l, sup, jb, fbb::desc(b), 0);
  IQ(l - 5) = id;
  return l;
}

// Fifteen raw constants, five for each of planes 1 to 3, in the order of the FBCQ data words: z,
// width, offset, tube0 and tilt angle in radians.
struct DefaultSet {
  const char* label;
  float v[15];
};
constexpr DefaultSet kSets[4] = {
    {"1992 data   ", {2526.5f, 9.66f, 10.0f, 0, 0, 2515.5f, 9.66f, 0, 22.0f, 0, 2505.5f, 9.66f, 0, 0, 0}},
    {"1993 Data   ", {2626.5f, 9.66f, 10.0f, 0, 0, 2615.5f, 9.66f, 0, 22.0f, 0, 2605.5f, 9.66f, 0, 0, 0}},
    {"1992 Szelm  ", {2526.5f, 9.625f, 10.0f, 0, 0, 2515.5f, 9.6364f, 0, 22.0f, 0, 2505.5f, 9.6875f, 0, 0, 0}},
    {"1993 Szelm  ", {2698.5f, 9.625f, 10.0f, 0, 0, 2688.0f, 9.6364f, 0, 22.0f, 0, 2677.5f, 9.6875f, 0, 0, 0}}};

// The cards' defaults of the nominal tube geometry.
constexpr float kNominal[9] = {10.0f, 0.0f, 0.0f, 9.66f, 9.66f, 9.66f, 0.0f, 22.0f, 0.0f};

// The values of the FBCLUN card.
int32_t g_fbclun[21];
// The FBZPLANE and FBNGEOM cards as read: each transformation of the
// nominal geometry starts from them.
float g_geometry_cards[14];
bool g_geometry_saved = false;

void survey(const char* title) {
  if (live(foc())) DZSURV(title, ixstor(), foc());
}

}  // namespace

void FBINIT() {
  struct Row {
    const char* name;
    int nl, ns, nd;
    const char* form;
  };
  static constexpr Row kRows[11] = {{"FBSI", 2, 2, 5, "-I"},   {"FBQU", 6, 6, 12, "-I"}, {"FBPL", 2, 2, 33, "-I"},
                                    {"FBLI", 2, 1, 20, "5I-F"}, {"FBSP", 5, 1, 15, "1I-F"}, {"FBZC", 0, 0, 0, "-F"},
                                    {"FBPA", 0, 0, 0, "-F"},   {"FBCS", 4, 4, 4, "-F"},  {"FBCQ", 1, 1, 20, "-F"},
                                    {"FBCP", 0, 0, 32, "-F"},  {"FDCL", 1, 0, 13, "2I-F"}};
  // A descriptor's index is its row number counted from 1, so the row order must agree with the
  // fbb constants. Sizes of zero can be filled in later: FBZOUT sets the counts of its cluster
  // bank before each lift.
  for (int b = 1; b <= 11; ++b) {
    const Row& r = kRows[b - 1];
    int32_t* d = fbb::desc(b);
    d[0] = fortran::hollerith(r.name), d[1] = r.nl, d[2] = r.ns, d[3] = r.nd;
    MZIOBK(d, 5, r.form);
  }
  FBKEY();
  FBNUM.R(1) = 3.1415927f, FBNUM.R(2) = 0.70710677f, FBNUM.R(3) = 0.017453292f, FBNUM.R(4) = 57.29578f;
  REPORT("FBINIT", 2, Severity::info,
         fortran::format(A("Pi = "), F(8, 6, FBNUM.R(1)), A(" 1./Sqrt(2.) = "), F(8, 6, FBNUM.R(2))));
  REPORT("FBINIT", 1, Severity::info, "FB processor Vn 415.4  initialised ");
}

namespace fb {
void card_defaults() {
  FBCOEF.I(fbc::kLineThresh) = 50, FBCOEF.I(fbc::kLinePeak) = 300, FBCOEF.I(fbc::kLineTubes) = 2;
  FBCOEF.R(fbc::kDTol) = 10.0f, FBCOEF.R(fbc::kDTol + 1) = 4.0f;
  FBCOEF.R(fbc::kZetaErr) = 25.0f;
  // Zero lies outside the 2000 to 3000 range that FBNGM accepts, so without an FBZPLANE card both
  // side planes come from FDGCON instead.
  fbg::zplane(1) = fbg::zplane(2) = 0.0f;
  fbg::zplane(3) = 2698.5f, fbg::zplane(4) = 2687.5f, fbg::zplane(5) = 2677.5f;
  for (int k = 0; k < 9; ++k) FBGPAR.R(422 + k) = kNominal[k];
  for (int k = 23; k <= 33; ++k) FBCTL.I(k) = 0;
  std::fill(std::begin(g_fbclun), std::end(g_fbclun), 0);
  FBCOEF.R(fbc::kRadMin) = 110.0f, FBCOEF.R(fbc::kRadMax) = 365.0f;
  FBCOEF.R(fbc::kFkTol) = 1.0f, FBCOEF.R(fbc::kFkTol + 1) = 10.0f, FBCOEF.R(fbc::kFkTol + 2) = 5.0f;
  FBCTL.I(fbctl::kFkWt) = 0;
  FBCOEF.I(fbc::kNtkMax) = 999;
  FBCOEF.I(fbc::kNprt) = 25;
  FBCOEF.R(fbc::kDphMag) = 0.2f, FBCOEF.R(fbc::kDphMag + 1) = -0.2f;
  for (int k = 2; k <= 22; ++k) FBCTL.I(k) = 0;
  FBCOEF.R(fbc::kEmin) = 15.0f;
  FBCOEF.R(fbc::kMPhi) = 7.5f;
  FBCOEF.R(fbc::kMRad) = 150.0f, FBCOEF.R(fbc::kMRad + 1) = 350.0f;
  FBCOEF.R(fbc::kMdTk) = 15.0f, FBCOEF.R(fbc::kMdTk + 1) = 5.0f;
  FBCOEF.R(fbc::kR0Wt) = 0.0f, FBCOEF.R(fbc::kR0Wt + 1) = 10.0f;
  FBCTL.I(fbctl::kUndead) = 0;
}
}  // namespace fb

void FBKEY() {
  // The defaults go in first: FFKEY only ties a card name to storage, so a card that is absent or
  // gives fewer values leaves these in force.
  fb::card_defaults();
  FFKEY("FBLITH", FBCOEF.at(fbc::kLineThresh), 3, "INTEGER");
  FFKEY("FBDTOL", FBCOEF.rat(fbc::kDTol), 2, "REAL");
  FFKEY("FBNHIT", FBCOEF.rat(fbc::kZetaErr), 1, "REAL");
  FFKEY("FBZPLANE", &fbg::zplane(1), 5, "REAL");
  FFKEY("FBNGEOM", &FBGPAR.R(422), 9, "MIXED");
  // The card is declared with 21 values, of which the block keeps 11
  // (copied at the set-up).
  FFKEY("FBCLUN", g_fbclun, 21, "MIXED");
  FFKEY("FBRAD", FBCOEF.rat(fbc::kRadMin), 2, "REAL");
  FFKEY("FBFKTOL", FBCOEF.rat(fbc::kFkTol), 3, "REAL");
  FFKEY("FBFKWT", FBCTL.at(fbctl::kFkWt), 1, "LOGICAL");
  FFKEY("FBNTKMX", FBCOEF.at(fbc::kNtkMax), 1, "INTEGER");
  FFKEY("FBNPRT", FBCOEF.at(fbc::kNprt), 1, "INTEGER");
  FFKEY("FBDPHMAG", FBCOEF.rat(fbc::kDphMag), 2, "REAL");
  FFKEY("FBZECAL", FBCTL.at(fbctl::kZetaStudy), 21, "INTEGER");
  FFKEY("FBEMIN", FBCOEF.rat(fbc::kEmin), 1, "REAL");
  FFKEY("FBMPHI", FBCOEF.rat(fbc::kMPhi), 1, "REAL");
  FFKEY("FBMRAD", FBCOEF.rat(fbc::kMRad), 2, "REAL");
  FFKEY("FBMDTK", FBCOEF.rat(fbc::kMdTk), 2, "REAL");
  FFKEY("FBR0WT", FBCOEF.rat(fbc::kR0Wt), 2, "REAL");
  FFKEY("FBUNDEAD", FBCTL.at(fbctl::kUndead), 1, "LOGICAL");
  REPORT("FBKEY", 1, Severity::info, "FFREAD cards initialised for FB Vn 423 / 1995 ");
}

// Runs after the cards have been read and before FBNGM: it takes over FBCLUN, saves the geometry
// cards and builds the tube tables of the job.
void FBSETR() {
  const bool moni = FDMSW.I(fdm::kFbMoni) != 0;
  if (FBCTL.I(fbctl::kUndead))
    REPORT("FBSETR", 91, moni ? Severity::warning : Severity::error, "FB dead tube map suppressed ");
  for (int k = 0; k < 11; ++k) FBCTL.I(23 + k) = g_fbclun[k];
  // Words 417 to 430 are copied before FBNGM overwrites them in place; each FBNGM call after this
  // restores them from here.
  for (int k = 0; k < 14; ++k) g_geometry_cards[k] = FBGPAR.R(417 + k);
  g_geometry_saved = true;
  static constexpr int kMap[2][4] = {{2, 1, 4, 3}, {1, 2, 3, 4}};
  for (int s = 1; s <= 2; ++s)
    for (int q = 1; q <= 4; ++q) {
      fbg::hw_quadrant(s, q) = kMap[s - 1][q - 1];
      const bool odd = q % 2 == 1;
      for (int p = 1; p <= 3; ++p) {
        // Odd quadrants of side 1 and even ones of side 2 read planes 1-2
        // forward and plane 3 reversed; the others the other way round.
        fbg::forward(s, q, p) = (odd == (s == 1)) == (p < 3);
      }
    }
  for (int q = 1; q <= 2; ++q)
    for (int p = 1; p <= 3; ++p) {
      // cum is the width of the tubes before tube t, in units of the normal width. In plane 2 the
      // codes start 3, 3, 2, 2, 1, so tubes 1 to 5 begin at 0, 3, 6, 8 and 10, and the whole plane
      // adds up to 44 units against 32 for plane 1 and 33 for plane 3.
      int cum = 0;
      for (int t = 1; t <= 32; ++t) {
        int code = 1;
        if (p == 2 && (t <= 2 || t >= 31)) code = 3;
        else if (p == 2 && (t <= 4 || t >= 29)) code = 2;
        else if (p == 3 && t == 32) code = 2;
        fbg::width_code(q, p, t) = code;
        fbg::cum_width(q, p, t) = cum;
        cum += code;
      }
    }
  if (level() > 2) {
    print_line(fortran::format(X(20), "TUBE  CHAMBER  CONFIGURATION ", fortran::T(110), "FB vn 419"));
    for (int q = 1; q <= 2; ++q)
      for (int p = 1; p <= 3; ++p) {
        print_line(fortran::format(X(4), "Plane", I(2, p), X(1), A(q == 1 ? "Odd " : "Even"), " Fwd = ",
                                   fortran::L(2, fbg::forward(1, q, p) != 0)));
        std::string codes = std::string(20, ' '), cums = codes;
        for (int t = 1; t <= 32; ++t)
          codes += fortran::field(I(3, fbg::width_code(q, p, t))), cums += fortran::field(I(3, fbg::cum_width(q, p, t)));
        print_line(codes);
        print_line(cums);
      }
  }
  if (const int n = FBCTL.I(fbctl::kZetaStudy); n != 0) {
    fbb::desc(fbb::kZeta)[3] = 4 * n;
    REPORT("FBSETR", 2, Severity::info, "FB calibration selected ");
  }
  REPORT("FBSETR", 1, Severity::info, "FB processor Vn 419.1  setup ");
  if (moni) FBMBK(), FBMBKC();
}

void FBSETC(bool first, bool fresh, bool new_experiment) {
  // FBNGM must come before FBCAED, which projects the tube constants to the fbg::zplane values
  // that FBNGM settles.
  if (first || new_experiment) FBNGM();
  if (first || fresh || new_experiment) {
    const int r = fbcs(1), l = fbcs(2);
    // Also called when an FBCS address is dead; FBCAED then reports the missing bank. Only two
    // live sides that are both converted make this step skip it.
    if (!(live(r) && live(l) && bit5(r) && bit5(l))) FBCAED();
  }
  const int w1 = live(side_bank(1)) ? IQ(side_bank(1) + 4) : 0, w2 = live(side_bank(2)) ? IQ(side_bank(2) + 4) : 0;
  if (w1 != w2)
    REPORT("FBSETC", 91, Severity::warning,
           fortran::format(A("FB calibn differs S1,S2 = "), fortran::Z(4, static_cast<uint32_t>(w1)),
                           fortran::Z(4, static_cast<uint32_t>(w2))));
  const char* name = "????";
  // The lowest set bit of side 1 names the source: a word of 5 (1 + 4) prints VNCAL. FBCMOV sets
  // the lowest bit for a structure it installs.
  if (w1 & 1) name = "VNCAL";
  else if (w1 & 2) name = "Constants record ";
  else if (w1 & 4) name = "Default ";
  else if (w1 & 8) name = "Title banks ";
  REPORT("FBSETC", 1, Severity::info, "FB calibration data from " + fortran::fixed(name, 20));
}

void FBNGM() {
  // A change of experiment transforms the card values again, not the
  // geometry of the previous experiment.
  if (g_geometry_saved)
    for (int k = 0; k < 14; ++k) FBGPAR.R(417 + k) = g_geometry_cards[k];
  for (int s = 1; s <= 2; ++s)
    if (fbg::zplane(s) < 2000.0f || fbg::zplane(s) > 3000.0f) fbg::zplane(s) = std::fabs(FDGCON.R(7 + s));
  const float z0 = (fbg::zplane(1) + fbg::zplane(2)) / 2.0f;
  const bool show = level() > 2;
  if (show) {
    print_line(fortran::format(X(20), "Nominal tube geometry "));
    print_line(fortran::format(fortran::T(46), "Input ", fortran::T(70), "Transformed ( Z = ", F(10, 2, z0), " )"));
    print_line(fortran::format(A(10, "Plane"), A(12, "Zplane"), A(12, "Chan0"), A(12, "Offset"), A(12, "Width"),
                               A(12, "Offset"), A(12, "Width"), A(12, "Scale")));
  }
  for (int p = 1; p <= 3; ++p) {
    const float o = fbg::offset(p), w = fbg::width(p), c = fbg::chan0(p), zp = fbg::zplane(2 + p);
    const float k = z0 / zp;
    // Scaling by z0/zp projects the plane along straight lines through z = 0, and the channel
    // origin is folded into the offset. With offset 0, width 9.66, chan0 22 and k = 1 the new
    // offset is -212.52, and chan0 can then be zero.
    fbg::offset(p) = (o - c * w) * k;
    fbg::width(p) = w * k;
    fbg::chan0(p) = 0.0f;
    if (show)
      print_line(fortran::format(I(10, p), F(12, 2, zp), F(12, 1, c), F(12, 2, o), F(12, 4, w), F(12, 2, fbg::offset(p)),
                                 F(12, 4, fbg::width(p)), F(12, 6, k)));
  }
  REPORT("FBNGM", 1, Severity::info, fortran::format(A("FB nominal geometry transformed to Z = "), F(8, 1, z0)));
}

// Rewrites the raw FBCQ constants in place as geometry at the side's working plane, quadrant by
// quadrant. The status bits set at the end let a repeat call pass over finished banks.
void FBCAED() {
  const std::string title = fortran::format(X(40), "Tube chamber geometry ", fortran::T(120), "FB420.10");
  if (level() > 1) print_line(title);
  const std::string columns = fortran::format(X(10), A(12, "Zplane"), A(12, "Width"), A(12, "Offset"), A(12, "Tube0"),
                                              A(12, "Theta"), A(12, "Zwidth"), A(12, "Zoffset"));
  int dead[2][4] = {};
  for (int s = 1; s <= 2; ++s) {
    const int cs = fbcs(s);
    if (!live(cs)) {
      REPORT("FBCAED", 91, Severity::warning, "No FBCS bank found ");
      return survey("FBCAED - missing FB banks ");
    }
    // A side converted earlier is skipped whole, so its entries in the dead tube summary stay 0.
    if (bit5(cs)) continue;
    if (!live(down(cs, 1))) {
      REPORT("FBCAED", 92, Severity::error, "No FBCQ bank found ");
      return survey("FBCAED - missing FB banks ");
    }
    if (level() > 3)
      print_line(fortran::format(X(20), "FD Offsets ", F(10, 2, FDGCON.R(3 * s - 1)), F(10, 2, FDGCON.R(3 * s)),
                                 F(10, 2, FDGCON.R(3 * s + 1)), "  Zwork = ", F(10, 2, fbg::zplane(s))));
    if (level() > 1) print_line(columns);
    int shown_s = 0, shown_q = 0;
    for (int q = 1; q <= 4; ++q) {
      const int cq = chain_find(down(fbcs(s), 1), [q](int l) { return id_of(l) == q; });
      if (!cq) continue;
      if (bit5(cq)) {
        REPORT("FBCAED", 93, Severity::warning, "FB coordinates already converted ");
        continue;
      }
      for (int p = 1; p <= 3; ++p) {
        float* w = &Q(cq + 5 * p - 4);
        const float z = w[0], wd = w[1], o = w[2], t0 = w[3], th = w[4];
        // A z of 500 or more is taken as absolute and gets only the side's shift; a smaller one is
        // a distance added to the side's reference. So 2526.5 becomes 2526.5 + FDGCON(3s+1), and
        // 10 becomes |FDGCON(7+s)| + 10.
        const float zs = z >= 500.0f ? z + FDGCON.R(3 * s + 1) : z + std::fabs(FDGCON.R(7 + s));
        const float k = fbg::zplane(s) / zs;
        const float zw = k * wd, zo = (o - wd * t0) * k;
        std::string label;
        if (s != shown_s) label += "S" + std::to_string(s);
        if (q != shown_q || s != shown_s) label += "Q" + std::to_string(q);
        label += "P" + std::to_string(p);
        shown_s = s, shown_q = q;
        const std::string line =
            fortran::format(X(4), A(6, label), F(12, 2, zs), F(12, 4, wd), F(12, 2, o), F(12, 0, t0), F(12, 4, th),
                            F(12, 4, zw), F(12, 2, zo));
        if (zs < 2000.0f || zs > 3000.0f) {
          print_line(title);
          print_line(line);
          if (level() > 1) FBDBG("*", "FBCAED");
          return REPORT("FBCAED", 90, Severity::fatal, "Invalid tube plane coordinate ");
        }
        if (level() > 1) print_line(line);
        // tube0 is already inside the new offset, hence zero. FBOPLC later uses words 2, 3 and 5
        // directly as width, offset and tangent of the tilt.
        w[0] = zs, w[1] = zw, w[2] = zo, w[3] = 0.0f, w[4] = std::tan(th);
      }
      int n = 0;
      for (int p = 1; p <= 3; ++p) {
        const int cp = chain_find(down(cq, 1), [p](int l) { return id_of(l) == p; });
        if (!cp) {
          REPORT("FBCAED", 93, Severity::error, "No FBCP bank found ");
          return survey("FBCAED - missing FB banks ");
        }
        // A constant of exactly 0 marks a dead tube; the defaults of FBCADF are 1 for every tube.
        for (int t = 1; t <= 32; ++t) n += Q(cp + t) == 0.0f;
      }
      dead[s - 1][q - 1] = n;
      IQ(cq) |= 16;
    }
    IQ(fbcs(s)) |= 16;
    REPORT("FBCAED", s, Severity::success, "completed");
  }
  if (level() > 1) print_line("");
  std::string line = "Dead tubes/quad :";
  for (auto& side : dead)
    for (int n : side) line += fortran::field(I(4, n));
  REPORT("FBCAED", 1, Severity::info, line);
  if (level() >= 5) FBDBG("*", "FBCAED");
}

// Writes default constants into FBCQ and FBCP, building the banks first if they are missing. The
// values are raw, in the form that FBCAED takes as input.
void FBCADF(int side) {
  declare_fblinc();
  const int e = CRO.I(cro::kExperiment);
  // The last three digits choose the year, and a number above 1000 the Szelm sets: 3 gives set 1,
  // while 1004 gives 2 + 2 = set 4, 1993 Szelm.
  const int set = (e % 1000 <= 3 ? 1 : 2) + (e > 1000 ? 2 : 0);
  const DefaultSet& d = kSets[set - 1];
  for (int s = 1; s <= 2; ++s) {
    if (side == 1 || side == 2) {
      if (s != side) continue;
    }
    const int sb = side_bank(s);
    if (!live(sb)) {
      release_fblinc();
      return REPORT("FBCMAK", 99, Severity::fatal, "Wot, no FDCS bank !");
    }
    if (!live(fbcs(s))) fbcs(s) = down(sb, 4);
    // FBCMAK releases /FBLINC/ on its way out, so it has to be declared again here.
    if (!live(fbcs(s)) || !live(down(fbcs(s), 1))) FBCMAK(s), declare_fblinc();
    for (int cq : chain(down(fbcs(s), 1))) {
      for (int k = 0; k < 15; ++k) Q(cq + 1 + k) = d.v[k];
      for (int cp : chain(down(cq, 1)))
        for (int t = 1; t <= 32; ++t) Q(cp + t) = 1.0f;
    }
    REPORT("FBCADF", s, Severity::info, std::string(d.label) + " default calibration created ");
    if (level() > 3)
      for (int p = 0; p < 3; ++p) {
        std::string line(10, ' ');
        for (int k = 0; k < 5; ++k) line += fortran::field(F(12, 4, d.v[5 * p + k]));
        print_line(line);
      }
  }
  release_fblinc();
}

// Adds four FBCQ banks with three FBCP each to every selected side without looking for existing
// ones; the caller has to make sure there are none, as FBCADF does. A side without a live bank is
// left out silently.
void FBCMAK(int side) {
  declare_fblinc();
  for (int s = 1; s <= 2; ++s) {
    if (side == 1 || side == 2) {
      if (s != side) continue;
    }
    int32_t sb = side_bank(s);
    if (!live(sb)) continue;
    if (!live(fbcs(s))) {
      fbcs(s) = lift(ixcons(), sb, -4, fbb::kCs, s);
      REPORT("FBCMAK", s, Severity::info, "Lifted LFBCS ");
    }
    // The store may move banks while lifting: addresses are read again.
    for (int q = 4; q >= 1; --q) {
      // Each lift inserts at the head of the chain, so counting down leaves the quadrants, and
      // below them the planes, in rising order.
      FBLINC.I(3) = fbcs(s);
      FBLINC.I(4) = lift(ixcons(), FBLINC.I(3), -1, fbb::kCq, q);
      for (int p = 3; p >= 1; --p) lift(ixcons(), FBLINC.I(4), -1, fbb::kCp, p);
    }
  }
  release_fblinc();
}

void FBCMOV() {
  // The head of the chain is read afresh each turn, and each branch takes that bank off by
  // dropping or moving it; a branch that left it in place would loop for ever.
  while (const int l = FDCTMP.I(4)) {
    const int s = id_of(l);
    const int sb = s == 1 || s == 2 ? side_bank(s) : 0;
    if (!live(sb) || fortran::hollerith_text(IQ(l - 4)) != "FBCS") {
      // A bank of no side, or not an FB calibration bank: dropped alone.
      int32_t lone = l;
      MZDROP(ixstor(), lone, " ");
      continue;
    }
    // The old structure goes before the new one is hooked in, and the link is cleared so that it
    // cannot point at a dropped bank.
    if (int32_t old = down(sb, 4)) {
      if (level() > 3) REPORT("FBCMOV", s, Severity::info, "Droppping bank at LFBCS ");
      MZDROP(ixstor(), old, " ");
      fbcs(s) = 0;
    }
    int32_t sup = side_bank(s);
    ZSHUNT(ixstor(), l, sup, -4, 0);
    fbcs(s) = down(side_bank(s), 4);
    IQ(side_bank(s)) |= 8;
    IQ(side_bank(s) + 4) |= 1;
  }
}

// The FB monitoring entries have no histograms yet; their message keeps
// its blank.
void FBMONI() { fd::dummy_routine("FBMONI", "Dummy routine called "); }
void FBMBK() { fd::dummy_routine("FBMBK", "Dummy routine called "); }
void FBMBKC() { fd::dummy_routine("FBMBKC", "Dummy routine called "); }

// The FB banks of the title-bank file into calibration structures: each
// FBCS with its FBCQ and FBCP below it, side 1 then side 2, placed by FDTPUT.
void FBT2QO(const std::string& code) {
  (void)code;
  auto name = [](int l) { return fortran::hollerith_text(IQ(l - 4)); };
  int first = 0;
  for (int l : chain(FDTITL.I(1)))
    if (name(l) == "FBCS") {
      first = l;
      break;
    }
  if (!first) {
    REPORT("FBT2QO", 1, Severity::info, "No FB titles this run ");
    return;
  }
  declare_fblinc();
  FDCTMP.I(3) = 0;
  // The order of the file decides the tree: an FBCQ goes below the latest FBCS and an FBCP below
  // the latest FBCQ, both tracked in /FBLINC/. A bank met before its parent is ignored.
  fd::detail::each_title(first, [&](int b, const std::string& n) {
    if (n == "FBCS") {
      const int s = id_of(b);
      // Side 1 opens a new structure, so one still held is passed on to FDTPUT first; another side
      // joins the open structure at the end of its chain.
      if (s == 1 || !live(FDCTMP.I(3))) {
        if (live(FDCTMP.I(3))) FDTPUT();
        ZSHUNT(ixstor(), b, FDCTMP.I(3), 1, 0);
        FBLINC.I(3) = FDCTMP.I(3);
      } else {
        int32_t prev = FDCTMP.I(3);
        while (live(LQ(prev))) prev = LQ(prev);
        ZSHUNT(ixstor(), b, prev, 0, 0);
        FBLINC.I(3) = LQ(prev);
      }
      // Banks shorter than the working layout are stretched to at least 4 links and 20 data words,
      // and longer ones are left alone: 1 link and 15 words grow by 3 and 5.
      MZPUSH(ixstor(), FBLINC.I(3), std::max(0, 4 - zebra::bank::nl(FBLINC.I(3))),
             std::max(0, 20 - zebra::bank::nd(FBLINC.I(3))), "R");
      FBLINC.I(4) = 0;
      if (s == 1 || s == 2) fbcs(s) = FBLINC.I(3);
    } else if (n == "FBCQ" && live(FBLINC.I(3))) {
      ZSHUNT(ixstor(), b, FBLINC.I(3), -1, 0);
      // The shunt puts the bank at the head of the chain, so the head is the FBCQ just moved.
      // Quadrants thus end in reverse file order, which the searches by identifier allow.
      FBLINC.I(4) = down(FBLINC.I(3), 1);
      MZPUSH(ixstor(), FBLINC.I(4), std::max(0, 1 - zebra::bank::nl(FBLINC.I(4))), 0, "R");
    } else if (n == "FBCP" && live(FBLINC.I(4))) {
      ZSHUNT(ixstor(), b, FBLINC.I(4), -1, 0);
    }
    });
  if (live(FDCTMP.I(3))) FDTPUT();
  release_fblinc();
}

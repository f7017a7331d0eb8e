// The silicon z and r-phi improvement of DST tracks: each track fitted
// without silicon is tuned, refitted with its silicon hits and the refit
// tuned, and both track sets are written back. Every random number comes
// from one generator sequence seeded by the event, so an event comes out
// the same whatever ran before it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "dst/dst.hpp"
#include "dst/blocks.hpp"
#include "dst/fixups/detail/sizl.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/qg.hpp"
#include "dst/qgpos.hpp"
#include "fortran/format.hpp"
#include "fortran/fstring.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "kernlib/kernlib.hpp"
#include "libs/qw.hpp"
#include "mathlib/mathlib.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/silicon/silicon.hpp"
#include "zebra/bank_reads.hpp"

namespace {

using fortran::F;
using fortran::I;

// Size of the static per-track arrays in QGSIZL, which clips a larger track count to it with an
// error.
constexpr int kMaxTracks = 200;
constexpr float kTwoPi = 6.2831855f;

// Lives across events until forget() resets it. The flag any tells an empty state from a genuine
// run 0, event 0, and model_run starts at -1 so that a first run number of 0 or more triggers the
// model choice.
struct State {
  int calls = 0;
  bool any = false;
  int run = 0, event = 0;
  bool defaults = false;
  int model_run = -1, model = 0, model_calls = 0;
  bool booked = false;
  int qgsiza_calls = 0;
} st;

int gnrl_int(int w) { return fixups::iword("GNRL", 1, w); }

// The first-call defaults of the QGSIZR words.
struct Default {
  int word;
  float value;
};
// QGSIZA copies a value in where the word still reads below -98, the mark of an unset word, so
// settings given by the job survive.
constexpr Default kDefaults[] = {
    {11, 0.0012f}, {12, 0.0012f}, {13, 0.002f}, {14, 0.0007f}, {15, 0}, {16, 0}, {17, 0}, {18, 0}, {19, 0},
    {20, 1}, {21, 1}, {22, 1}, {23, 1}, {24, 1}, {25, 1}, {26, 1}, {27, 1}, {28, 1}, {29, 1}, {30, 1},
    {31, 1}, {32, 0}, {33, 10}, {34, 0}, {35, 10}, {36, 0}, {37, 10}, {38, 0}, {39, 10}, {41, 1}};

// The seed of the event: |IEVT| x 10000 + |IRUN| folded into the
// generator's range (a large event number would pass 32 bits).
int32_t event_seed(int32_t ievt, int32_t irun) {
  // The product is formed in 64 bits: event 300000 with run 5000 gives 3000005000, which folds to
  // 300005000.
  const int64_t s = std::llabs(static_cast<int64_t>(ievt)) * 10000 + std::llabs(static_cast<int64_t>(irun));
  const int64_t folded = s % 900000000;
  // A fold to 0, as for event 0 and run 0, becomes seed 1.
  return static_cast<int32_t>(std::max<int64_t>(1, folded));
}

// Writes into whichever track set QGTOSI selected last, so the caller must select it first. Track
// k is 1-based and owns 5 helix and 15 covariance values in the flat arrays.
void write_back(int n, const int* iflag, const float* h, const float* e, const int* nsi) {
  // QGSIZA normally leaves the field in CTOCR; a zero there falls back to the field word of the
  // DST header block.
  float b = CTOCR.R(ctocr::kField);
  if (!(b != 0)) b = fixups::rword("GNRL", 1, QGGRPA.JGBZ);
  const QGCRPABlock& r = QGCRPA;
  const auto& hw = qgsizl::helix_words();
  const auto& em = qgsizl::cov_words();
  for (int k = 1; k <= n; ++k) {
    if (iflag[k - 1] < 0) continue;
    const float* hk = h + 5 * (k - 1);
    for (int j = 0; j < 5; ++j) fixups::set_rword("CTRK", k, hw[j], hk[j]);
    for (int j = 0; j < 15; ++j) fixups::set_rword("CTRK", k, em[j], e[15 * (k - 1) + j]);
    float x[3], p[3], q = 0;
    int ierr = 0;
    // The momentum words are derived from the helix just stored, so that the two descriptions of
    // the track agree. They are replaced when the conversion reports no error.
    QWOTOP(hk, x, p, q, b, ierr);
    if (ierr == 0) {
      fixups::set_rword("CTRK", k, r.JCPX, p[0]);
      fixups::set_rword("CTRK", k, r.JCPY, p[1]);
      fixups::set_rword("CTRK", k, r.JCPZ, p[2]);
      fixups::set_rword("CTRK", k, r.JCQ, q);
      fixups::set_rword("CTRK", k, r.JCP, std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]));
    }
    // JCNHCV packs two counts, with the silicon hits in the hundreds. An old value of 312 with nsi
    // = 2 becomes 12 + 200 = 212.
    const int nhcv = fixups::iword("CTRK", k, QGCIPA.JCNHCV);
    fixups::set_iword("CTRK", k, QGCIPA.JCNHCV, nhcv % 100 + 100 * nsi[k - 1]);
  }
}

void book() {
  // Booking happens once per State, and it moves the current HBOOK directory. Callers therefore
  // save their directory before the call and restore it afterwards.
  if (st.booked) return;
  st.booked = true;
  HCDIR("//PAWC", " ");
  HMDIR("QGSIZL", "S");
  static const char* const kinds[4] = {"WJZ", "JZ", "WJ", "J"};
  for (int j = 0; j < 4; ++j) {
    HBOOK2(1041 + j, std::string("(log10 mom,tdip err fact), ") + kinds[j], 50, -0.5f, 2.0f, 50, 0, 10, 0);
    HBOOK2(1051 + j, std::string("(log10 mom,z0 err fact), ") + kinds[j], 50, -0.5f, 2.0f, 50, 0, 10, 0);
  }
  static const char* const names[5] = {"kappa, ", "phi0,  ", "d0,    ", "tdip,  ", "z0,    "};
  // fill_residuals adds 1 + j and 11 + j to its base, so these ids belong to a base of 1100.
  for (int j = 0; j < 5; ++j) {
    const std::string name = std::string("rec-true ") + names[j];
    HBOOK1(1101 + j, name + "CT, old", 50, -0.1f, 0.1f, 0);
    HBOOK1(1111 + j, name + "CT, new", 50, -0.1f, 0.1f, 0);
  }
  HBOOK2(2001, "(tdip,z-hit err)", 50, -2.0f, 2.0f, 50, 0, 0.005f, 0);
  HIDOPT(0, "STAT");
}

void settings() {
  auto line = [](const std::string& text, int before = 0, int after = 0) { print_line(text, before, after); };
  using fortran::A;
  using fortran::X;
  line(fortran::format(X(15), "QGSIZL version 2.11 parameters and options"), 1);
  line(std::string(15, ' ') + std::string(42, '-'));
  line(fortran::format(X(5), QGSIZC.I(qgsz::kRefindVertex) & 1 ? "SI primary vertex will be refound after QGSIZL"
                                             : "SI primary vertex will NOT be refound after QGSIZL"));
  if (QGSIZC.I(qgsz::kNoZSmear) != 0) line(fortran::format(X(5), "SI(z) hit smearing for MC will be disabled"));
  if (QGSIZC.I(qgsz::kNoCtSmear) != 0) line(fortran::format(X(5), "CT track smearing for MC will be disabled"));
  if (QGSIZC.I(qgsz::kNoRefit) != 0) {
    line(fortran::format(X(5), "CS track refit disabling option selected"));
    line(fortran::format(X(5), "but not implemented.  Refits will be done."));
  }
  // The option word is a bit mask, tested bit by bit: a value of 5 disables the dead-region and
  // the random drops but leaves the one by track parameters on.
  if (QGSIZC.I(qgsz::kNoDrop) & 1) line(fortran::format(X(5), "Dropping of SI hits in dead regions disabled"));
  if (QGSIZC.I(qgsz::kNoDrop) & 2) line(fortran::format(X(5), "Dropping of SI hits by track parmeters disabled"));
  if (QGSIZC.I(qgsz::kNoDrop) & 4) line(fortran::format(X(5), "Dropping of SI hits by random fractions disabled"));
  auto r = [](int w) { return F(10, 4, QGSIZC.R(w)); };
  line(fortran::format(X(5), "SI(z) hit error setting                   :", r(11), r(12), r(13)));
  line(fortran::format(X(5), "SI(z) hit smearing in MC                  :", r(14), r(15), r(16)));
  line(fortran::format(X(5), "Drop random fraction of rphi,z hits in MC :", r(17), r(18)));
  if (QGSIZC.R(qgsz::kForceExpt) > 0)
    line(fortran::format(X(5), "Force SI efficiency simulation to use expt:", F(5, 1, QGSIZC.R(qgsz::kForceExpt))));
  line(fortran::format(X(35), "  CT-rphi     CT-z  CS-rphi     CS-z"));
  auto q = [](int w) { return F(9, 4, QGSIZC.R(w)); };
  // Prints four consecutive words in the column order of the heading above, so w is CT-rphi and w
  // + 3 is CS-z.
  auto row4 = [&](const char* what, int w) {
    line(fortran::format(X(5), A(30, what), q(w), q(w + 1), q(w + 2), q(w + 3)));
  };
  row4("Resolution adjustment factors:", 20);
  row4("Smearing adjustment factors  :", 24);
  row4("CT Tails adjustment factors  :", 32);
  row4("CS Tails adjustment factors  :", 36);
  // The gap of 18 skips two columns of width 9, which puts the two values under CS-rphi and CS-z.
  // The words for one and two hits are interleaved, hence 28 with 30 and 29 with 31.
  auto row2 = [&](const char* what, int w1, int w2, int after = 0) {
    line(fortran::format(X(5), A(30, what), X(18), q(w1), q(w2)), 0, after);
  };
  row2("MC only 1 SI hit error adjust:", 28, 30);
  row2("MC only 2 SI hit error adjust:", 29, 31);
  row2("Parameterised hit drop adjust:", 40, 41, 1);
}

}  // namespace

namespace qgsizl {

const std::array<int, 5>& helix_words() {
  // The word numbers are copied from QGCRPA at the first call and kept. That call must come after
  // QGCRPA is filled, and later changes to it are not seen here.
  static const std::array<int, 5> w = {QGCRPA.JCKAPP, QGCRPA.JCPHI0, QGCRPA.JCD0, QGCRPA.JCTLAM, QGCRPA.JCZ0};
  return w;
}
const std::array<int, 15>& cov_words() {
  const QGCRPABlock& r = QGCRPA;
  // Lower triangle row by row: with zero-based i >= j the element sits at i(i+1)/2 + j, so JCEM54
  // is at 10 + 3 = 13. The fits index their covariance arrays by this order, and like the helix
  // words it is fixed at the first call.
  static const std::array<int, 15> w = {r.JCEM11, r.JCEM21, r.JCEM22, r.JCEM31, r.JCEM32, r.JCEM33, r.JCEM41, r.JCEM42,
                                        r.JCEM43, r.JCEM44, r.JCEM51, r.JCEM52, r.JCEM53, r.JCEM54, r.JCEM55};
  return w;
}

// Experiment numbers from 1000 up mark simulation; QGSIZH subtracts the 1000 again to find the
// experiment being modelled.
bool simulation() { return CRO.I(cro::header(hword::kExpt)) >= 1000; }

float wrap_phi(float phi) {
  // fmod keeps the sign of its argument, so a negative remainder needs one more turn: -7 gives
  // -0.717 and then 5.566.
  phi = std::fmod(phi, kTwoPi);
  return phi < 0 ? phi + kTwoPi : phi;
}

void fill_residuals(int itrk, int base, const float* before, const float* after) {
  int itree = 0;
  float t[5];
  QGTRTK(itrk, 0, 0, 0, itree, t);
  // Real data and tracks without a generated partner have no reference to compare with, so they
  // fill nothing.
  if (itree <= 0) return;
  std::string here;
  // The directory has to be saved before book(), which may change it.
  HCDIR(here, "R");
  book();
  HCDIR("//PAWC/QGSIZL", " ");
  for (int j = 0; j < 5; ++j) {
    float d0 = before[j] - t[j], d1 = after[j] - t[j];
    // A difference in phi may straddle the 0 to 2 pi seam: 6.28 - 0.01 = 6.27 would miss the
    // histogram, while the remainder gives -0.013.
    if (j == 1) {
      d0 = std::remainder(d0, kTwoPi);
      d1 = std::remainder(d1, kTwoPi);
    }
    HFILL(base + 1 + j, d0, 0, 1);
    HFILL(base + 11 + j, d1, 0, 1);
  }
  HCDIR(here, " ");
}

void forget() { st = {}; }

// Besides printing, this changes the tracks: QGZUNC runs on the set without silicon, and the SI
// set stays selected at the end. Both callers go on to code that selects its own set again.
void print_track_sets() {
  int ierr = 0, flag = 0;
  QGCSPR();
  QGTOSI("  ", "  ", ierr);
  QGPTRK();
  QGZUNC(flag);
  QGPTRK();
  QGTOSI("SI", "  ", ierr);
  QGPTRK();
}

int32_t seed(int32_t ievt, int32_t irun) { return event_seed(ievt, irun); }

}  // namespace qgsizl

float QGSZRU() {
  float r = 0;
  // Draws again until the number lies strictly between 0 and 1, so a caller may take its
  // logarithm.
  do RMMAR(&r, 1, 1);
  while (!(r > 0 && r < 1));
  return r;
}

// Box-Muller transform: two uniform numbers give two independent unit Gaussians. For u = (0.6065,
// 0.25) the radius is 1 and the angle a quarter turn, so g1 is 0 and g2 is 1.
void QGSZRG(float& g1, float& g2) {
  float u[2];
  // A zero in u[0] would make the logarithm infinite; the whole pair is drawn again.
  do RMMAR(u, 2, 1);
  while (u[0] == 0);
  const float r = std::sqrt(-2 * std::log(u[0])), a = kTwoPi * u[1];
  g1 = r * std::cos(a);
  g2 = r * std::sin(a);
}

// Gives the generated helix of a track at the point x, y, z. itree is set last, so on an early
// return it is 0 and the helix is all zeros, which callers use as the test for a missing match.
void QGTRTK(int itrk, float x, float y, float z, int& itree, float helix[5]) {
  itree = 0;
  for (int j = 0; j < 5; ++j) helix[j] = 0;
  if (!qgsizl::simulation()) return;
  const int imct = fixups::iword("CTRK", itrk, QGCIPA.JCIMCT);
  if (imct <= 0) return;
  int32_t iw[10];
  float rw[12];
  int ni = 0, nr = 0;
  QGFBLK("TREE", imct, 10, iw, ni, 12, rw, nr);
  // Words 6 to 8 are read below as the production point, so at least nine are needed.
  if (nr < 9) return;
  // The particle through the origin, its helix about the point relative to
  // the production point.
  const float origin[3] = {0, 0, 0};
  float h[5];
  int ierr = 0;
  QWPTOO(origin, rw, rw[5], fixups::rword("GNRL", 1, QGGRPA.JGBZ), h, ierr);
  if (ierr != 0) return;
  // The helix was built as if the particle started at the origin. Moving it to the point minus the
  // production point gives the helix about the requested point; the zero covariance is there
  // because the call needs one.
  double ho[5], cov[15] = {}, covo[15];
  QWMOVD(h[0], h[1], h[2], h[3], h[4], cov, x - rw[6], y - rw[7], z - rw[8], 0, ho[0], ho[1], ho[2], ho[3], ho[4],
         covo);
  for (int j = 0; j < 5; ++j) helix[j] = static_cast<float>(ho[j]);
  itree = imct;
}

void QGSIZA() {
  // The library check, the defaults and the settings printout run once per State, while the field
  // and the QGCTOC call below are repeated for each event.
  if (!st.defaults) {
    st.defaults = true;
    const int g = crver_group("SI");
    // Groups count from 1 and take four words apiece, so group 3 starts at word 9. A group of 0
    // leaves the version at 0 and ends in the fatal report.
    const int ivsi = g > 0 ? CRVER.I(4 * (g - 1) + 1) : 0;
    if (ivsi < 1)
      REPORT("QGSIZA", 1, Severity::fatal,
             fortran::format("Cannot run QGSIZL - no SI library linked: IVSI=", I(6, ivsi)));
    for (const Default& d : kDefaults)
      if (QGSIZC.R(d.word) < -98.0f) QGSIZC.R(d.word) = d.value;
    settings();
    if (QGSIZC.I(qgsz::kHistos) != 0) {
      std::string here;
      HCDIR(here, "R");
      book();
      HCDIR(here, " ");
    }
  }
  ++st.qgsiza_calls;
  // QGSIZF and write_back read the field from this word, so it has to be set before the tracks are
  // fitted.
  CTOCR.R(ctocr::kField) = fixups::rword("GNRL", 1, QGGRPA.JGBZ);
  QGCTOC();
  if (st.qgsiza_calls <= QGSIZC.I(qgsz::kGeomPrints)) qgsizl::print_track_sets();
}

// QGSIZL turns the value into the name of the silicon track set: 1 is SX, 2 is SI and other values
// mean that there is none.
int QGSIZG() { return RCNTRL.I(rc::kQgToSi); }

// Prepares the silicon hits of one event: it picks the detector model when the run changes, makes
// sure the hit banks exist, writes the z errors into word 14, where QGSIZF reads them, and smears
// simulated hits.
void QGSIZH() {
  using zebra::bank::down;
  using zebra::bank::live;
  ++st.model_calls;
  const int run = CRO.I(cro::header(hword::kRun));
  const int exp = CRO.I(cro::kExperiment);
  const bool real = exp < 1000;
  if (run != st.model_run) {
    st.model_run = run;
    // Real data need the database and simulation must run without it, so both wrong combinations
    // stop here before SICALR is called.
    const bool attached = fortran::fixed(RCHTOP[20], 4) != "    ";
    if (real && !attached) {
      REPORT("QGSIZH", 1, Severity::crash, "No VNCAL database attached - cannot run QGSIZL");
      return;
    }
    if (!real && attached) {
      REPORT("QGSIZH", 3, Severity::crash, "VNCAL database attached for MC - cannot run QGSIZL");
      return;
    }
    SICALR();
    int m = exp;
    if (real) {
      if (QOFLAG.I(qoflag::kError) != 0) {
        REPORT("QGSIZH", 2, Severity::crash, "No SI alignment data found - cannot run QGSIZL");
        return;
      }
    } else {
      // A forced experiment is rounded to the nearest integer and capped so that the cast stays in
      // range. Otherwise experiment 1023 gives model 23, and 1000 gives 0, which is raised to 1.
      m = QGSIZC.R(qgsz::kForceExpt) > 0 ? static_cast<int>(std::min(QGSIZC.R(qgsz::kForceExpt) + 0.5f, 1.0e6f))
                                         : exp - 1000;
      m = std::max(1, m);
    }
    st.model = m;
    REPORT("QGSIZH", 2, Severity::info,
           fortran::format("SI hits and smearing use expt", I(3, m), " model for run", I(6, run)));
  }
  QGSIZC.I(qgsz::kModel) = st.model;
  const int sict = live(RCLINK.I(lk::kDAC)) ? down(RCLINK.I(lk::kDAC), 20) : 0;
  if (!live(sict) || !live(down(sict, 1))) {
    REPORT("QGSIZH", 15, Severity::error, "No silicon geometry banks found");
    return;
  }
  if (st.model_calls <= QGSIZC.I(qgsz::kGeomPrints)) {
    for (const int ladder : {1, 101}) {
      float xc[12];
      int ierr = 0;
      SIDTOX(ladder, 1, xc, ierr);
      auto f = [&](int k) { return F(8, 4, xc[k]); };
      using fortran::X;
      print_line(fortran::format(ladder == 1 ? " ladder   1 wafer 1:  " : " ladder 101 wafer 1:  ", f(0), f(1), f(2),
                                 X(3), f(3), f(4), f(5), X(3), f(6), f(7), f(8), X(3), f(9), f(10), f(11)));
    }
  }
  // The bank is looked up afresh at each use, because SIQGBU may create it between two uses.
  auto si_bank = [] {
    const int cd = RCLINK.I(lk::kCD);
    return live(cd) ? down(cd, 8) : 0;
  };
  if (!live(si_bank()) || !live(down(si_bank(), 1))) SIQGBU();
  if (!live(si_bank())) return;
  // The z-side hits' error from the dip of the hit: t = word 6 / word 11.
  auto dip = [](int h, float& t) {
    t = Q(h + 6) / Q(h + 11);
    // A zero in word 11 makes the quotient infinite or undefined, and such a hit is passed over in
    // both loops.
    return std::isfinite(t);
  };
  const bool hist = QGSIZC.I(qgsz::kHistos) != 0;
  std::string here;
  if (hist) {
    HCDIR(here, "R");
    book();
    HCDIR("//PAWC/QGSIZL", " ");
  }
  const float a = QGSIZC.R(qgsz::kZErr), b = QGSIZC.R(qgsz::kZErr + 1), c = QGSIZC.R(qgsz::kZErr + 2);
  for (int h = down(si_bank(), 1); live(h); h = LQ(h)) {
    float t = 0;
    if (IQ(h + 2) <= 99 || !dip(h, t)) continue;
    // Three terms added in quadrature, two of them growing with the dip. With a = b = 0.0012 and c
    // = 0.002, t = 0 gives 0.0017 and t = 1 gives 0.0033.
    const float e = std::sqrt(std::pow((1 + t * t) * a, 2.0f) + b * b + std::pow(std::fabs(t) * c, 2.0f));
    Q(h + 14) = e;
    if (hist) HFILL(2001, t, e, 1);
  }
  if (hist) HCDIR(here, " ");
  // Simulated z hits smeared to the resolution of the data.
  if (QGSIZC.I(qgsz::kNoZSmear) != 0 || CRO.I(cro::header(hword::kExpt)) < 1000) return;
  for (int h = down(si_bank(), 1); live(h); h = LQ(h)) {
    float t = 0;
    if (IQ(h + 2) <= 99 || !dip(h, t)) continue;
    float s1 = std::fabs(t) * QGSIZC.R(qgsz::kZSmear + 2) + QGSIZC.R(qgsz::kZSmear + 1);
    // With no target resolution set, the error just stored by the first loop serves as the target,
    // so that loop must run first.
    if (s1 == 0) s1 = Q(h + 14);
    const float s2 = (1 + t * t) * QGSIZC.R(qgsz::kZSmear);
    const int id = IQ(h + 1);
    // The smearing supplies the quadrature difference between the target s1 and the resolution s2
    // already present, which needs s2 < s1: 0.005 and 0.003 leave 0.004 to add.
    if (!(s2 < s1)) {
      REPORT("QGSIZH", 16, Severity::error,
             fortran::format("ZSIG2=", F(8, 4, s2), " is bigger than ZSIG1=", F(8, 4, s1), " for hit", I(8, id)));
      continue;
    }
    float g1 = 0, g2 = 0;
    // Drawn before the lookup, so the random sequence does not depend on whether the hit has its
    // extended record.
    QGSZRG(g1, g2);
    const int x = zebra::bank::chain_find(down(si_bank(), 4), [&](int l) { return IQ(l + 1) == id; });
    // A hit without its extended record has no position to move.
    if (live(x)) Q(x + 6) += std::sqrt(s1 * s1 - s2 * s2) * g1;
  }
}

void QGSIZU(int n, const int* iflag, const float* h, const float* e, const int* nsi) {
  write_back(n, iflag, h, e, nsi);
}

void QGSIZL() {
  if (QGSIZC.I(qgsz::kVersion) == 0) QGSIZC.I(qgsz::kVersion) = 210;
  // Version 100 is handled wholly by QGSIZO, which keeps its own State and call count.
  if (QGSIZC.I(qgsz::kVersion) == 100) {
    QGSIZO();
    return;
  }
  ++st.calls;
  const bool timed = st.calls <= QGSIZC.I(qgsz::kTimePrints);
  float t0 = 0;
  if (timed) TIMEL(t0);
  auto cpu = [&] {
    if (!timed) return;
    float t1 = 0;
    TIMEL(t1);
    // TIMEL returns the time left to the job, which falls, so the time used is the earlier reading
    // minus the later one.
    print_line(fortran::format(" CPU time used in QGSIZL =", F(8, 4, t0 - t1), " secs"));
  };
  QGFUNS();
  const int run = gnrl_int(QGGIPA.JGIRUN), event = gnrl_int(QGGIPA.JGIEVT);
  // A second pass over the same event would tune tracks that are already tuned. The comparison is
  // with the event handled just before this one.
  if (st.any && run == st.run && event == st.event) {
    REPORT("QGSIZL", 1, Severity::error, fortran::format("QGSIZL called twice for run", I(6, run), " event", I(9, event)));
    return cpu();
  }
  st.any = true, st.run = run, st.event = event;
  // Experiments 0 and 1 are skipped, and so are their simulations 1000 and 1001.
  if (CRO.I(cro::kExperiment) % 1000 < 2) {
    REPORT("QGSIZL", 1, Severity::warning, "No silicon detector present: skip QGSIZL");
    return cpu();
  }
  // The generator state is saved here and put back at the end, so other users of sequence 1 see no
  // trace of this routine. A new early return between the two points would have to restore it as
  // well.
  int32_t saved[mathlib::kRmmaqWords];
  RMMAQ(saved, 1, "RV");
  int32_t seed[3] = {event_seed(event, run), 0, 0};
  RMMAQ(seed, 1, "S");

  QGSIZA();
  int n = std::max(0, QGSFUN.I(18));
  if (n > kMaxTracks) {
    REPORT("QGSIZL", 2, Severity::error,
           fortran::format(I(4, n), " CTRKs but only array space for", I(4, kMaxTracks), " tracks"));
    n = kMaxTracks;
  }
  int ierr = 0;
  QGTOSI("  ", "  ", ierr);
  int unc = 0;
  QGZUNC(unc);
  QGFUNS();
  // Static storage keeps its contents from the previous event, which is why the loop below clears
  // the ha, ea and nsi entries of a track before it decides whether to skip it.
  static int iflag[kMaxTracks], nsi[kMaxTracks];
  static float ha[5 * kMaxTracks], ea[15 * kMaxTracks], hb[5 * kMaxTracks], eb[15 * kMaxTracks];
  const auto& hw = qgsizl::helix_words();
  const auto& em = qgsizl::cov_words();
  for (int k = 1; k <= n; ++k) {
    const int ftyp = fixups::iword("CTRK", k, QGCIPA.JCFTYP);
    iflag[k - 1] = ftyp;
    std::fill(ha + 5 * (k - 1), ha + 5 * k, 0.0f);
    std::fill(ea + 15 * (k - 1), ea + 15 * k, 0.0f);
    nsi[k - 1] = 0;
    // A flag of -1 takes the track out of the fit loop and of both write-backs, so its words on
    // the DST stay untouched by them.
    if (ftyp < 0 || fixups::iword("CTRK", k, QGCIPA.JCNHCJ) < 20) {
      iflag[k - 1] = -1;
      continue;
    }
    if (ftyp & 16) {
      REPORT("QGSIZL", 3, Severity::warning, fortran::format("CT track", I(4, k), " is constrained and will be skipped"));
      iflag[k - 1] = -1;
      continue;
    }
    for (int j = 0; j < 5; ++j) ha[5 * (k - 1) + j] = fixups::rword("CTRK", k, hw[j]);
    for (int j = 0; j < 15; ++j) ea[15 * (k - 1) + j] = fixups::rword("CTRK", k, em[j]);
    // Inverse of the packing in write_back: 212 gives 2 silicon hits.
    nsi[k - 1] = fixups::iword("CTRK", k, QGCIPA.JCNHCV) / 100;
  }
  // The refit arrays start as copies, so they hold valid tracks even when QGSIZF is not called.
  std::copy(ha, ha + 5 * n, hb);
  std::copy(ea, ea + 15 * n, eb);
  const int state = QGSIZG();
  std::string code = state == 1 ? "SX" : state == 2 ? "SI" : "  ";
  QGTOSI(code, "  ", ierr);
  // No silicon version to be had: the one set keeps the tuned tracks.
  if (ierr != 0) code = "  ";
  // Must come before the track loop, since QGSIZF takes its z errors from the hit banks filled
  // here.
  QGSIZH();
  const bool sim = qgsizl::simulation();
  for (int k = 1; k <= n; ++k) {
    if (iflag[k - 1] < 0) continue;
    float* h = ha + 5 * (k - 1);
    float* e = ea + 15 * (k - 1);
    // The order matters: the track without silicon is tuned in ha and ea first, and the refit
    // starts from those tuned values and puts its result into hb and eb, which QGSIZS then tunes.
    QGSIZT(k, iflag[k - 1], h, e, nsi[k - 1]);
    if (sim) QGSIZD(k, h);
    else QGSZDD(k);
    // Without a silicon version the refit has nowhere to go.
    if (code != "  ") QGSIZF(k, iflag[k - 1], h, e, hb + 5 * (k - 1), eb + 15 * (k - 1));
    QGSIZS(k, iflag[k - 1], hb + 5 * (k - 1), eb + 15 * (k - 1), nsi[k - 1]);
  }
  // QGSIZU writes to the selected set, so each write-back has its own QGTOSI in front of it.
  QGTOSI("  ", "  ", ierr);
  QGSIZU(n, iflag, ha, ea, nsi);
  // Without a silicon set on the DST both results would go into the one
  // set: the tuned tracks are kept.
  if (code != "  ") {
    QGTOSI(code, "  ", ierr);
    QGSIZU(n, iflag, hb, eb, nsi);
  }
  if (QGSIZC.I(qgsz::kRefindVertex) & 1) {
    int jerr = 0;
    QGFPRI(jerr);
    if (jerr == 0)
      REPORT("QGSIZL", 4, Severity::info,
             fortran::format("Found new pvtx at", F(10, 4, fixups::rword("GNRL", 1, QGGRPA.JGVX)),
                             F(10, 4, fixups::rword("GNRL", 1, QGGRPA.JGVY)), F(10, 4, fixups::rword("GNRL", 1, QGGRPA.JGVZ))));
    else
      REPORT("QGSIZL", 6, Severity::warning, fortran::format("Problem in QGFPRI: IERR=", I(3, jerr)));
  }
  RMMAQ(saved, 1, "SV");
  cpu();
}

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
#include "dst/fixups/detail/blocks.hpp"
#include "dst/fixups/detail/sizl.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/qg.hpp"
#include "dst/qgpos.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "kernlib/kernlib.hpp"
#include "libs/qw.hpp"
#include "mathlib/mathlib.hpp"
#include "tracking/central/ct/ct.hpp"

namespace {

using fortran::F;
using fortran::I;

constexpr int kMaxTracks = 200;
constexpr float kTwoPi = 6.2831853f;

struct State {
  int calls = 0;
  bool any = false;
  int run = 0, event = 0;
  bool defaults = false;
  int model_run = -1, model = 0;
  bool booked = false;
} st;

int gnrl_int(int w) { return fixups::iword("GNRL", 1, w); }

// The first-call defaults of the QGSIZR words.
struct Default {
  int word;
  float value;
};
constexpr Default kDefaults[] = {
    {11, 0.0012f}, {12, 0.0012f}, {13, 0.002f}, {14, 0.0007f}, {15, 0}, {16, 0}, {17, 0}, {18, 0}, {19, 0},
    {20, 1}, {21, 1}, {22, 1}, {23, 1}, {24, 1}, {25, 1}, {26, 1}, {27, 1}, {28, 1}, {29, 1}, {30, 1},
    {31, 1}, {32, 0}, {33, 10}, {34, 0}, {35, 10}, {36, 0}, {37, 10}, {38, 0}, {39, 10}, {41, 1}};

// The seed of the event: |IEVT| x 10000 + |IRUN| folded into the
// generator's range (a large event number would pass 32 bits).
int32_t event_seed(int32_t ievt, int32_t irun) {
  const int64_t s = std::llabs(static_cast<int64_t>(ievt)) * 10000 + std::llabs(static_cast<int64_t>(irun));
  const int64_t folded = s % 900000000;
  return static_cast<int32_t>(std::max<int64_t>(1, folded));
}

void write_back(int n, const int* iflag, const float* h, const float* e, const int* nsi) {
  float b = CTOCR.R(1);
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
    QWOTOP(hk, x, p, q, b, ierr);
    if (ierr == 0) {
      fixups::set_rword("CTRK", k, r.JCPX, p[0]);
      fixups::set_rword("CTRK", k, r.JCPY, p[1]);
      fixups::set_rword("CTRK", k, r.JCPZ, p[2]);
      fixups::set_rword("CTRK", k, r.JCQ, q);
      fixups::set_rword("CTRK", k, r.JCP, std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]));
    }
    const int nhcv = fixups::iword("CTRK", k, QGCIPA.JCNHCV);
    fixups::set_iword("CTRK", k, QGCIPA.JCNHCV, nhcv % 100 + 100 * nsi[k - 1]);
  }
}

void book() {
  if (st.booked) return;
  st.booked = true;
  std::string here;
  HCDIR(here, "R");
  HCDIR("//PAWC", " ");
  HMDIR("QGSIZL", "S");
  static const char* names[5] = {"KAPP", "PHI0", "D0", "TLAM", "Z0"};
  static const float range[5] = {0.0005f, 0.01f, 0.05f, 0.02f, 0.5f};
  for (int j = 0; j < 5; ++j) {
    HBOOK1(1101 + j, std::string("CT ") + names[j] + " before tuning - generated", 100, -range[j], range[j], 0);
    HBOOK1(1111 + j, std::string("CT ") + names[j] + " after tuning - generated", 100, -range[j], range[j], 0);
  }
  HCDIR(here, " ");
}

}  // namespace

namespace qgsizl {

const std::array<int, 5>& helix_words() {
  static const std::array<int, 5> w = {QGCRPA.JCKAPP, QGCRPA.JCPHI0, QGCRPA.JCD0, QGCRPA.JCTLAM, QGCRPA.JCZ0};
  return w;
}
const std::array<int, 15>& cov_words() {
  const QGCRPABlock& r = QGCRPA;
  static const std::array<int, 15> w = {r.JCEM11, r.JCEM21, r.JCEM22, r.JCEM31, r.JCEM32, r.JCEM33, r.JCEM41, r.JCEM42,
                                        r.JCEM43, r.JCEM44, r.JCEM51, r.JCEM52, r.JCEM53, r.JCEM54, r.JCEM55};
  return w;
}

bool simulation() { return CRO.I(cro::header(2)) >= 1000; }

float wrap_phi(float phi) {
  phi = std::fmod(phi, kTwoPi);
  return phi < 0 ? phi + kTwoPi : phi;
}

void fill_residuals(int itrk, int base, const float* before, const float* after) {
  int itree = 0;
  float t[5];
  QGTRTK(itrk, 0, 0, 0, itree, t);
  if (itree <= 0) return;
  book();
  std::string here;
  HCDIR(here, "R");
  HCDIR("//PAWC/QGSIZL", " ");
  for (int j = 0; j < 5; ++j) {
    float d0 = before[j] - t[j], d1 = after[j] - t[j];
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

int32_t seed(int32_t ievt, int32_t irun) { return event_seed(ievt, irun); }

}  // namespace qgsizl

float QGSZRU() {
  float r = 0;
  do RMMAR(&r, 1, 1);
  while (!(r > 0 && r < 1));
  return r;
}

void QGSZRG(float& g1, float& g2) {
  float u1 = QGSZRU();
  const float u2 = QGSZRU();
  const float r = std::sqrt(-2 * std::log(u1)), a = kTwoPi * u2;
  g1 = r * std::cos(a);
  g2 = r * std::sin(a);
}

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
  if (nr < 9) return;
  float h[5];
  int ierr = 0;
  QGPTOO(rw + 6, rw, rw[5], fixups::rword("GNRL", 1, QGGRPA.JGBZ), h, ierr);
  if (ierr != 0) return;
  double ho[5], cov[15] = {}, covo[15];
  QWMOVD(h[0], h[1], h[2], h[3], h[4], cov, x - rw[6], y - rw[7], z - rw[8], 0, ho[0], ho[1], ho[2], ho[3], ho[4],
         covo);
  for (int j = 0; j < 5; ++j) helix[j] = static_cast<float>(ho[j]);
  itree = imct;
}

void QGSIZA() {
  if (st.defaults) return;
  st.defaults = true;
  for (const Default& d : kDefaults)
    if (QGSIZC.R(d.word) == -99.0f) QGSIZC.R(d.word) = d.value;
  print_line(" QGSIZL version 2.11 parameters and options", 1);
  fortran::Line opts;
  opts << " QGSIZL ";
  for (int k = 1; k <= 10; ++k) opts << I(6, QGSIZC.I(k));
  print_line(opts.str());
  for (int k0 = 11; k0 <= 41; k0 += 8) {
    fortran::Line line;
    line << " QGSIZR" << I(3, k0 - 10);
    for (int k = k0; k < k0 + 8 && k <= 41; ++k) line << F(10, 4, QGSIZC.R(k));
    print_line(line.str());
  }
  if (QGSIZC.I(6) != 0) book();
}

int QGSIZG() {
  // The silicon sets are built from the association bank below GNRL.
  return qgcs::bank() != 0 ? 2 : 0;
}

void QGSIZH() {
  const int run = gnrl_int(QGGIPA.JGIRUN);
  const int exp = CRO.I(cro::kExperiment);
  int m = qgsizl::simulation() ? exp - 1000 : exp;
  if (qgsizl::simulation() && QGSIZC.R(19) > 0) m = static_cast<int>(std::lround(QGSIZC.R(19)));
  m = std::max(1, m);
  QGSIZC.I(111) = m;
  if (run == st.model_run && m == st.model) return;
  st.model_run = run, st.model = m;
  REPORT("QGSIZH", 1, Severity::info,
         fortran::format("SI hits and smearing use expt", I(3, m), " model for run", I(6, run)));
}

// The silicon hits of a track as the DST holds them: nothing to drop or
// smear without the silicon geometry of the run.
void QGSZDD(int, float*) {}
void QGSIZD(int, float*) {}

// The refit with silicon: the silicon set holds it, so the track's helix and
// errors are read from its block there.
void QGSIZF(int itrk, int iflag, const float*, const float*, float* hb, float* eb) {
  if (iflag < 0) return;
  const auto& hw = qgsizl::helix_words();
  const auto& em = qgsizl::cov_words();
  for (int j = 0; j < 5; ++j) hb[j] = fixups::rword("CTRK", itrk, hw[j]);
  for (int j = 0; j < 15; ++j) eb[j] = fixups::rword("CTRK", itrk, em[j]);
}

void QGSIZU(int n, const int* iflag, const float* h, const float* e, const int* nsi) {
  write_back(n, iflag, h, e, nsi);
}

void QGSIZL() {
  if (QGSIZC.I(112) == 0) QGSIZC.I(112) = 210;
  if (QGSIZC.I(112) == 100) {
    QGSIZO();
    return;
  }
  ++st.calls;
  const bool timed = st.calls <= QGSIZC.I(2);
  float t0 = 0;
  if (timed) TIMEL(t0);
  auto cpu = [&] {
    if (!timed) return;
    float t1 = 0;
    TIMEL(t1);
    print_line(fortran::format(" CPU time used in QGSIZL =", F(8, 4, t0 - t1), " secs"));
  };
  QGFUNS();
  const int run = gnrl_int(QGGIPA.JGIRUN), event = gnrl_int(QGGIPA.JGIEVT);
  if (st.any && run == st.run && event == st.event) {
    REPORT("QGSIZL", 1, Severity::error, fortran::format("QGSIZL called twice for run", I(6, run), " event", I(9, event)));
    return cpu();
  }
  st.any = true, st.run = run, st.event = event;
  if (CRO.I(cro::kExperiment) % 1000 < 2) {
    REPORT("QGSIZL", 1, Severity::warning, "No silicon detector present: skip QGSIZL");
    return cpu();
  }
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
    nsi[k - 1] = fixups::iword("CTRK", k, QGCIPA.JCNHCV) / 100;
  }
  std::copy(ha, ha + 5 * n, hb);
  std::copy(ea, ea + 15 * n, eb);
  const int state = QGSIZG();
  const std::string code = state == 1 ? "SX" : state == 2 ? "SI" : "  ";
  QGTOSI(code, "  ", ierr);
  QGSIZH();
  const bool sim = qgsizl::simulation();
  for (int k = 1; k <= n; ++k) {
    if (iflag[k - 1] < 0) continue;
    float* h = ha + 5 * (k - 1);
    float* e = ea + 15 * (k - 1);
    QGSIZT(k, iflag[k - 1], h, e, nsi[k - 1]);
    if (sim) QGSIZD(k, h);
    else QGSZDD(k, h);
    QGSIZF(k, iflag[k - 1], h, e, hb + 5 * (k - 1), eb + 15 * (k - 1));
    QGSIZS(k, iflag[k - 1], hb + 5 * (k - 1), eb + 15 * (k - 1), nsi[k - 1]);
  }
  QGTOSI("  ", "  ", ierr);
  QGSIZU(n, iflag, ha, ea, nsi);
  // Without a silicon set on the DST both results would go into the one
  // set: the tuned tracks are kept.
  if (code != "  ") {
    QGTOSI(code, "  ", ierr);
    QGSIZU(n, iflag, hb, eb, nsi);
  }
  if (QGSIZC.I(3) & 1) {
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

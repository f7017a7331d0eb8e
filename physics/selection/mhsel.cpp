// Multihadron selections: the standard one and the one with the cut values
// of the higher collider energies, one routine with two sets of constants;
// and the non-radiative tests of events that passed either.
#include <cmath>
#include <string>

#include "dst/blk.hpp"
#include "dst/fixups/fixups.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "libs/evtype.hpp"
#include "physics/selection/selection.hpp"
#include "physics/selection/selections.hpp"
#include "fortran/job_state.hpp"

namespace {

struct MhCuts {
  const char* routine;
  float wtchg, yrvis, yrbal, ynshw, ynchg;
  const char* title;
  const char* date;
  const char* word;
  bool* first;
};

bool g_first_mh = true, g_first_l2 = true;
const MhCuts kMarsk = {"RMHSEL", 0.0f, 0.1f, 0.65f, 6.9f, 4.9f,
                       " I      Standard Multihadron Selection Cuts     I", "20-Aug-91", "Marsk MH", &g_first_mh};
const MhCuts kZor2 = {"RL2MHS", 0.0f, 0.14f, 0.75f, 6.9f, 4.9f,
                      " I        ZOR2 Multihadron Selection Cuts       I", "12-Jun-96", "ZOR2 MH", &g_first_l2};

void line(const std::string& s) {
  RCLINE = s;
  RMAIL(0, 0);
}

void print_box(const MhCuts& c) {
  using fortran::A;
  using fortran::F;
  const std::string border = " +----------------------------------------------+";
  for (int k = 0; k < 5; ++k) line(" ");
  line(border);
  line(c.title);
  std::string upd = std::string(" I        last update:  ") + c.date;
  upd.resize(border.size() - 2, ' ');
  line(upd + " I");
  line(border);
  line(fortran::format(A(" I   Rvis = Rshw  +"), F(8, 3, c.wtchg), A(" * Rchg  >"), F(8, 3, c.yrvis), A("   I")));
  line(fortran::format(A(" I   Rbal = RZshw +"), F(8, 3, c.wtchg), A(" * RZchg <"), F(8, 3, c.yrbal), A("   I")));
  line(fortran::format(A(" I   Nshw >="), F(8, 3, c.ynshw), A(", Nchg >="), F(8, 3, c.ynchg), A("           I")));
  line(border);
  for (int k = 0; k < 5; ++k) line(" ");
}

bool multihadron(const MhCuts& c) {
  if (*c.first) {
    *c.first = false;
    print_box(c);
  }
  QGFUNS();
  const float eb = float(CRO.I(selection::kBeamEnergy)) / 1000.0f;
  if (eb < 1e-7f) {
    REPORT(c.routine, 1, Severity::error,
           fortran::format(fortran::A("too small EBEAM="), fortran::F(10, 3, eb), fortran::A(": "),
                           fortran::A(c.word), fortran::A(" analysis skipped")));
    return false;
  }
  const auto& er = QGERPA;
  qg::Blk b;
  int nshw = 0, nchg = 0;
  float eshw = 0, ez = 0, pchg = 0, pzs = 0;
  for (int k = 1, n = qg::count(qg::kECAL); k <= n; ++k) {
    if (!b.fetch(qg::kECAL, k)) continue;
    if (!selection::counted_cluster(b)) continue;
    const float eraw = b.R(er.JEERAW);
    ++nshw;
    eshw += eraw;
    ez += eraw * std::cos(b.R(er.JETHET));
  }
  const auto& ci = QGCIPA;
  const auto& cr = QGCRPA;
  for (int k = 1, n = qg::count(qg::kCTRK); k <= n; ++k) {
    if (!b.fetch(qg::kCTRK, k)) continue;
    const float px = b.R(cr.JCPX), py = b.R(cr.JCPY), pz = b.R(cr.JCPZ);
    const float p = std::sqrt(px * px + py * py + pz * pz);
    if (!(p > 1e-10f)) continue;
    float z0 = 0;
    QGUNCZ(k, z0);
    const int nhcv = b.I(ci.JCNHCV);
    const int64_t hits = int64_t{b.I(ci.JCNHCJ)} + b.I(ci.JCNHCZ) + nhcv / 100 + nhcv % 100;
    if (!(hits > 19 && std::fabs(b.R(cr.JCD0)) <= 2 && std::fabs(z0) <= 40 && b.R(cr.JCR1) <= 60 &&
          std::hypot(px, py) >= 0.05f && std::fabs(pz / p) <= 0.995f && b.R(cr.JCCHIR) <= 999 &&
          b.R(cr.JCCHI3) <= 999))
      continue;
    const float q = std::min(p, eb);
    ++nchg;
    pchg += q;
    pzs += pz / p * q;
  }
  const float s = eshw + c.wtchg * pchg;
  const float rvis = s / (2 * eb);
  const float rbal = s > 1e-7f ? std::fabs(ez + c.wtchg * pzs) / s : 0.0f;
  return rvis >= c.yrvis && rbal <= c.yrbal && float(nshw) >= c.ynshw && float(nchg) >= c.ynchg;
}

}  // namespace

bool selection::counted_cluster(const qg::Blk& b) {
  const float eraw = b.R(QGERPA.JEERAW);
  const int nblo = b.I(QGEIPA.JENBLO);
  return (b.I(QGEIPA.JESOUR) & 0x100) ? eraw >= 0.2f && nblo > 1 : eraw >= 0.1f && nblo > 0;
}

void selection::reset_multihadron_boxes() { g_first_mh = g_first_l2 = true; }
XTAVO_JOB_RESET(selection::reset_multihadron_boxes, kProcessor)

bool RMHSEL(int /*w*/) { return multihadron(kMarsk); }
bool RL2MHS(int /*w*/) { return multihadron(kZor2); }

void QVNRMH(int& nrh1, int& nrh2) {
  nrh1 = nrh2 = 0;
  if (REVTYP(16) == 0 && REVTYP(51) == 0) return;
  qg::Blk g;
  g.fetch(qg::kGNRL, 1);
  const float ecm = 2 * g.R(QGGRPA.JGEBEA);
  float rs = 0, egam = 0, eisr = 0, prob = 0;
  int icat = 0, ierr = 0;
  selection::wpair_package.WWSPRI(rs, egam, eisr, prob, ierr);
  nrh1 = (rs / ecm) * (rs / ecm) > 0.8f;
  selection::wpair_package.WWSPR(" ", rs, prob, icat, ierr);
  nrh2 = (rs / ecm) * (rs / ecm) > 0.8f;
}

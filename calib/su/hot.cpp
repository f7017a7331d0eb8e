// Hot calorimeter channels: whether a cluster of the current event lies on
// a channel of the run's hot-channel list, and whether its energy is that
// of the channel.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "calib/qo/qo.hpp"
#include "calib/su/detail/rules.hpp"
#include "calib/su/detail/state.hpp"
#include "calib/su/su.hpp"
#include "dst/dst.hpp"
#include "dst/qgpos.hpp"
#include "fortran/format.hpp"
#include "fortran/fstring.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"

using namespace su::detail;
namespace bk = zebra::bank;

namespace {

constexpr int kEntryWords = 11;

struct Cluster {
  int32_t code = 0;
  int size = 1;
  float e = 0, theta = 0, phi = 0, dtheta = 0, dphi = 0;
  float factor = 2.0f;
};

// The run's list in memory (retrieved when the run changes); false with
// the message when there is none.
bool list_ready(const std::string& top) {
  State& s = state();
  const int run = CRO.I(cro::kRun), expt = CRO.I(cro::kExperiment);
  // the list of another experiment's run of the same number is not this one's
  if (run == s.hot_run && expt == s.hot_expt && SULINK.I(sulink::kHot) > 0) return true;
  int32_t keys[9] = {CRO.I(cro::kExperiment), run, CRO.I(cro::kEvent), 0, 0, 0, 0, 0, 0};
  std::string path = "//" + fortran::fixed(fortran::upper(fortran::trim(top)), 4) + "/SUOF/SUH961";
  retrieve(SULINK.I(sulink::kHot), path, keys, "CD");
  if (SULINK.I(sulink::kHot) <= 0 || QOFLAG.I(qoflag::kError) != 0) {
    s.hot_run = -1;
    REPORT("SUHC96", 4, Severity::error, "No information for current run");
    return false;
  }
  s.hot_run = run;
  s.hot_expt = expt;
  return true;
}

// The match of the cluster against every entry; a later match overrides.
int match(const Cluster& c) {
  const int l = SULINK.I(sulink::kHot);
  const int nd = bk::nd(l);
  int n = bk::iword(l, 1);
  // an entry count beyond the bank is read only as far as the bank holds
  n = std::clamp(n, 0, nd > 1 ? (nd - 1) / kEntryWords : 0);
  const int event = CRO.I(cro::kEvent);
  int ihot = 3;
  for (int k = 0; k < n; ++k) {
    const int b = 1 + k * kEntryWords;
    const int32_t mask = bk::iword(l, b + 1);
    if ((c.code & mask) == 0 || event < bk::iword(l, b + 2) || event > bk::iword(l, b + 3)) continue;
    const float plo = bk::rword(l, b + 4), phi_hi = bk::rword(l, b + 5);
    const float tlo = bk::rword(l, b + 6), thi = bk::rword(l, b + 7);
    const float typical = bk::rword(l, b + 8);
    const bool through_zero = phi_hi < plo;
    bool on;
    if (c.size == 1) {
      const bool in_phi = through_zero ? (c.phi >= plo || c.phi <= phi_hi)
                                       : (c.phi >= plo - 0.001f && c.phi <= phi_hi + 0.001f);
      on = in_phi && c.theta >= tlo - 0.001f && c.theta <= thi + 0.001f;
    } else {
      const float dt = 0.75f * c.dtheta, dp = 0.75f * c.dphi;
      const bool in_theta = c.theta - dt <= thi && c.theta + dt >= tlo;
      const bool in_phi = through_zero ? (c.phi + dp >= plo || c.phi - dp <= phi_hi)
                                       : (c.phi - dp <= phi_hi && c.phi + dp >= plo);
      on = in_theta && in_phi;
    }
    if (on) ihot = c.e <= c.factor * typical ? 1 : 2;
  }
  return ihot;
}

bool simulated_run() {
  if (CRO.I(cro::kExperiment) <= 1000) return false;
  REPORT("SUHC96", 2, Severity::info, "No information for MC runs");
  return true;
}

// A word of a fetched block by its position (0 when the version lacks it).
int32_t iword(const int32_t* w, int n, int32_t pos) { return pos >= 1 && pos <= n ? w[pos - 1] : 0; }
float rword(const float* w, int n, int32_t pos) { return pos >= 1 && pos <= n ? w[pos - 1] : 0.0f; }

// The cluster of a DST block; false with the message for a bad type or number.
bool dst_cluster(int idet, int iclus, Cluster& c) {
  static const char* const kTypes[4] = {"ECAL", "HCAL", "FDET", "SIW "};
  if (idet < 1 || idet > 4) {
    REPORT("SUHC96", 5, Severity::error, fortran::format(fortran::A("Wrong detector type"), fortran::I(8, idet)));
    return false;
  }
  int nblk = 0;
  QGNBLK(kTypes[idet - 1], nblk);
  if (iclus > nblk) {
    REPORT("SUHC96", 6, Severity::error, fortran::format(fortran::A("Invalid block number"), fortran::I(8, iclus)));
    return false;
  }
  constexpr int kMax = 128;
  int32_t iw[kMax];
  float rw[kMax];
  int ni = 0, nr = 0;
  QGFBLK(kTypes[idet - 1], iclus, kMax, iw, ni, kMax, rw, nr);
  switch (idet) {
    case 1:
      c = {iword(iw, ni, QGEIPA.JESOUR), iword(iw, ni, QGEIPA.JENBLO), rword(rw, nr, QGERPA.JEERAW),
           rword(rw, nr, QGERPA.JETHET), rword(rw, nr, QGERPA.JEPHI), rword(rw, nr, QGERPA.JEDTHE),
           rword(rw, nr, QGERPA.JEDPHI), 2.0f};
      break;
    case 2:
      c = {iword(iw, ni, QGHIPA.JHSOUR), iword(iw, ni, QGHIPA.JHNTOW), rword(rw, nr, QGHRPA.JHEUNC),
           rword(rw, nr, QGHRPA.JHTHET), rword(rw, nr, QGHRPA.JHPHI), rword(rw, nr, QGHRPA.JHDTHE),
           rword(rw, nr, QGHRPA.JHDPHI), 2.0f};
      break;
    case 3: {
      int32_t sour = iword(iw, ni, QGFIPA.JFSOUR);
      c = {sour % 2 == 0 ? 2 : sour, 1, rword(rw, nr, QGFRPA.JFE), rword(rw, nr, QGFRPA.JFTHET),
           rword(rw, nr, QGFRPA.JFPHI), 0.0f, 0.0f, 1.2f};
      break;
    }
    default:
      c = {iword(iw, ni, QGSIPA.JSSOUR), 1, rword(rw, nr, QGSRPA.JSE), rword(rw, nr, QGSRPA.JSTHET),
           rword(rw, nr, QGSRPA.JSPHI), 0.0f, 0.0f, 2.0f};
      break;
  }
  return true;
}

// The entries given by value.
void by_value(int& icode, int& ihot, int& ierr, const std::string& top, float phi, float costh, float e, int nsize,
              float dtheta, float dphi) {
  ierr = 1;
  ihot = 0;
  if (simulated_run() || !list_ready(top)) return;
  Cluster c;
  c.theta = std::acos(std::clamp(costh, -1.0f, 1.0f));
  c.phi = phi;
  c.e = e;
  c.size = nsize;
  c.dtheta = dtheta;
  c.dphi = dphi;
  if (std::fabs(costh) >= 0.98384f) {
    c.code = icode % 2 != 0 ? 1 : 2;
    c.factor = 1.2f;
    icode = 3;
  } else {
    c.code = icode;
    c.factor = 2.0f;
    if (icode & 0xE00) {
      icode = 2;
    } else if (icode & 0x180) {
      icode = 1;
    } else {
      fortran::Line l;
      l << "Invalid detector code" << fortran::X(1) << fortran::Z(8, static_cast<uint32_t>(icode));
      REPORT("SUHOTC", 7, Severity::error, l.str());
      ierr = 1;
      ihot = 0;
      return;
    }
  }
  ierr = 0;
  ihot = match(c);
}

}  // namespace

void SUHOTC(int idet, int iclus, int& ihot, int& ierr) { SUHC96(idet, iclus, ihot, ierr, "SUDB"); }

void SUHC96(int idet, int iclus, int& ihot, int& ierr, const std::string& top) {
  ierr = 1;
  ihot = 0;
  if (iclus < 1) {
    REPORT("SUHC96", 1, Severity::error, fortran::format(fortran::A("Wrong block number"), fortran::I(8, iclus)));
    return;
  }
  if (simulated_run() || !list_ready(top)) return;
  Cluster c;
  if (!dst_cluster(idet, iclus, c)) return;
  ierr = 0;
  ihot = match(c);
}

void SUHCDI(int& icode, int /*iclus*/, int& ihot, int& ierr, const std::string& top, float phi, float costh,
            float e) {
  by_value(icode, ihot, ierr, top, phi, costh, e, 1, 0.0f, 0.0f);
}

void SUHCD2(int& icode, int /*iclus*/, int& ihot, int& ierr, const std::string& top, float phi, float costh,
            float e, int nsize, float dtheta, float dphi) {
  by_value(icode, ihot, ierr, top, phi, costh, e, nsize, dtheta, dphi);
}

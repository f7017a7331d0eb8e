// The identification's helpers in their plainest form: processing and
// release versions, acceptance
// and the decay type of a generated particle.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "dst/dst.hpp"
#include "framework/framework.hpp"
#include "physics/pid/detail/blocks.hpp"
#include "physics/pid/detail/helpers.hpp"
#include "physics/pid/pid.hpp"
#include "fortran/job_state.hpp"

using id::detail::Blk;
using id::detail::count;

namespace {
// Whether the program runs online, asked once per job.
struct Online {
  bool asked = false, online = false;
};
Online& online_state() {
  static Online s;
  return s;
}
}  // namespace

namespace id::detail {
void reset_version() { online_state() = {}; }
XTAVO_JOB_RESET(reset_version, kProcessor)
}  // namespace id::detail

int IDRVER() {
  Online& s = online_state();
  if (!s.asked) {
    QVUPON(s.online);
    s.asked = true;
  }
  return s.online ? 99999 : CRO.I(cro::header(hword::kPver));
}

int IDTAVO(int iver) {
  struct Step {
    int upto;  // last version of the release (inclusive)
    int code;
  };
  static constexpr Step kSteps[] = {{1267, 402}, {1357, 403}, {1522, 404}, {1676, 405}, {1882, 407},
                                    {1923, 408}, {2039, 409}, {2133, 410}, {2188, 411}, {2349, 412},
                                    {2449, 413}, {2517, 414}, {2549, 415}};
  for (const Step& s : kSteps)
    if (iver <= s.upto) return s.code;
  return 416;
}

namespace id::detail {

int IDELAC(int ictrk) {
  Blk t;
  if (!t.fetch(qg::kCTRK, ictrk)) return 0;
  const float c = std::fabs(std::cos(t.R(QGCRPA.JCTHEC)));
  // The end-cap presampler is live unless its chamber is off for the run.
  int pe = 0;
  IDPEAC("CTRK", ictrk, pe);
  const bool pe_usable = pe < 1;
  IDELVR.I(27) = pe_usable ? 1 : 0;
  auto in = [&](float lo, float hi) { return lo <= c && c < hi; };
  int acc = 0;
  if (c < IDELCT.R(idel::kEbTh)) acc |= 1;
  if (c < IDELCT.R(idel::kPbTh)) acc |= 2;
  if (in(IDELCT.R(idel::kEeTl), IDELCT.R(idel::kEeTh))) acc |= 4;
  if (in(IDELCT.R(idel::kPeTl), IDELCT.R(idel::kPeTh)) && pe_usable) acc |= 8;
  if (c < 0.82f) acc |= 16;
  if (c < 0.81f) acc |= 32;
  if (in(0.81f, 0.98f)) acc |= 64;
  if (in(0.83f, 0.95f) && pe_usable) acc |= 128;
  if (c < IDELCT.R(idel::kEbTw)) acc |= 256;
  return acc;
}

bool IDEEXT(int ictrk, float* state2, float& s, int& icode) {
  icode = 0;
  s = 0;
  Blk t;
  if (!t.fetch(qg::kCTRK, ictrk)) return false;
  const float px = t.R(QGCRPA.JCPX), py = t.R(QGCRPA.JCPY), pz = t.R(QGCRPA.JCPZ);
  const float p = std::sqrt(px * px + py * py + pz * pz);
  if (!(t.R(QGCRPA.JCRECA) >= 350) || !(std::fabs(std::cos(t.R(QGCRPA.JCTHEC))) >= 0.81f)) return false;
  if (!(p > 0) || !std::isfinite(p) || !(std::fabs(pz / p) <= 0.99f)) return false;
  const float d0 = t.R(QGCRPA.JCD0), phi0 = t.R(QGCRPA.JCPHI0);
  // The point of closest approach to the axis and the momentum's direction.
  const float state[7] = {d0 * std::sin(phi0), -d0 * std::cos(phi0), t.R(QGCRPA.JCZ0), px / p, py / p, pz / p, p};
  IDHELX(state, t.R(QGCRPA.JCQ), kEbRadius, kEeFrontZ, state2, s, icode);
  return true;
}

void IDEEEX() {
  const int n = count(qg::kCTRK);
  for (int k = 1; k <= n; ++k) {
    float state2[7], s;
    int icode;
    IDEEXT(k, state2, s, icode);
  }
}

}  // namespace id::detail

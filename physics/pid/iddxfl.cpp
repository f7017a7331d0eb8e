// dE/dx identification: the normalised deviation from the electron
// expectation by data period, release and dE/dx version, the hit-count
// based electron normalisation, the charge-collection corrections of the
// oldest dE/dx version, the expected dE/dx of a particle and the weight of
// one species.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <string>

#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "mathlib/mathlib.hpp"
#include "physics/pid/detail/helpers.hpp"
#include "physics/pid/detail/state.hpp"
#include "physics/pid/pid.hpp"
#include "fortran/job_state.hpp"

using fortran::E;
using fortran::F;
using fortran::I;

namespace id::detail {

namespace {

std::array<bool, 105>& first_case() {
  static std::array<bool, 105> f = [] {
    std::array<bool, 105> a;
    a.fill(true);
    return a;
  }();
  return f;
}
std::array<bool, 6>& first_qf() {
  static std::array<bool, 6> f = {true, true, true, true, true, true};
  return f;
}

// (DEXPE, h, case) of an electron for releases above 402.
struct Expect {
  float e, h;
  int t;
};
Expect electron_expectation(int iexp, int iver, int iprod, int idxver) {
  const int col = idxver <= 105 ? 0 : idxver == 106 ? 1 : 2;
  switch (iexp) {
    case 1: return std::array<Expect, 3>{{{9.91f, 0.98f, 9}, {9.9f, 0.97f, 17}, {9.91f, 0.91f, 26}}}[col];
    case 2: return std::array<Expect, 3>{{{9.89f, 0.92f, 10}, {9.9f, 0.94f, 18}, {9.89f, 0.91f, 27}}}[col];
    case 3:
      if (col == 0) return iprod > 1322 ? Expect{9.88f, 0.95f, 11} : Expect{9.84f, 0.97f, 11};
      return col == 1 ? Expect{9.87f, 1.0f, 19} : Expect{9.87f, 0.97f, 28};
    case 4:
      if (col == 1) return iver > 405 ? Expect{9.98f, 0.99f, 23} : Expect{9.98f, 1.01f, 22};
      return col == 0 ? Expect{9.87f, 1.0f, 13} : Expect{9.97f, 0.97f, 29};
    case 5: return std::array<Expect, 3>{{{9.87f, 1.0f, 13}, {9.91f, 1.03f, 24}, {9.91f, 0.98f, 30}}}[col];
    default: break;
  }
  if (iexp < 1000) return std::array<Expect, 3>{{{9.87f, 1.0f, 13}, {9.87f, 1.0f, 21}, {9.87f, 1.0f, 34}}}[col];
  if (col == 0) return {9.96f, 1.0f, 12};
  if (iexp <= 1003) return col == 1 ? Expect{9.92f, 1.02f, 20} : Expect{9.83f, 1.03f, 31};
  if (col == 1) return {9.94f, 1.1f, 25};
  if (iexp == 1004) return {9.92f, 1.06f, 32};
  if (iexp == 1005) return {9.92f, 1.04f, 33};
  return {9.87f, 1.0f, 34};
}

}  // namespace

void reset_dedx() {
  first_case().fill(true);
  first_qf().fill(true);
}
XTAVO_JOB_RESET(reset_dedx, kProcessor)

float IDQF90(float q) {
  if (q < 278.4381f) return -1.151451e-4f * q + 0.057603028f;
  if (q <= 6233.638f) return 1.603275e-9f * q * q - 1.99939e-5f * q + 0.03098501f;
  return -0.03134928f;
}
float IDQF91(float q) {
  if (q < 55.55406f) return -4.311742e-4f * q + 0.0336773f;
  if (q <= 7252.0859f) return 2.424389e-9f * q * q - 1.2532e-5f * q + 0.01041254f;
  return 2.657426e-9f * q * q - 3.004126e-5f * q + 0.12513512f;
}
float IDQFMC(float q) {
  if (q < 271.2519f) return -1.368263e-5f * q - 0.024228925f;
  if (q <= 9517.94f) return 1.183228e-9f * q * q + 5.01765e-6f * q - 0.02938847f;
  return 2.304311e-6f * q + 0.10362697f;
}

float IDDXQF(float qeff, int iexp, int iver, int idxver) {
  float d = 0;
  int outcome;
  if (qeff < 0) {
    REPORT("IDDXQF", 2, Severity::error, "IDDXQF ERROR:  QEFF < 0.0");
    outcome = 6;
  } else if (idxver != 105 || iver > 402) {
    outcome = 5;
  } else if (iexp == 1) {
    d = IDQF90(qeff), outcome = 1;
  } else if (iexp == 2) {
    d = IDQF91(qeff), outcome = 2;
  } else if (iexp > 999) {
    d = IDQFMC(qeff), outcome = 3;
  } else {
    outcome = 4;
  }
  if (first_qf()[outcome - 1]) {
    first_qf()[outcome - 1] = false;
    REPORT("IDDXQF", outcome, Severity::info,
           fortran::format("IDDXQF First EXP/QV/QGDX/QEFF/DELDX", I(6, iexp), I(5, iver), I(5, idxver),
                           F(10, 2, qeff), F(10, 5, d)));
  }
  return d;
}

float IDCJDN(float beta2, float gamma2, float ratio, float x1, float a) {
  constexpr float c = 4.6051702f;
  const float x = std::log10(beta2 * gamma2 * ratio) / 2;
  const float d = std::sqrt(c / (3 * a));
  const float x0 = x1 - a * d * d * d / c;
  if (x < x0) return 0;
  if (x >= x0 + d) return c * (x - x1);
  return a * std::pow(x0 + d - x, 3.0f) + c * (x - x1);
}

float IDCJDX(float p, float mass, float charge) {
  if (std::fabs(charge) < 1e-6f || !(p > 1e-6f) || !(mass > 1e-6f)) return 0;
  const float b2 = p * p / (p * p + mass * mass);
  const float g = (p / mass) * (p / mass) / b2;
  const float q2 = charge * charge;
  return 0.52122f * q2 / b2 * (10.254f + std::log(q2) + std::log(g) - b2 - IDCJDN(b2, g, 1, 2.1375f, 0.21198f));
}

void IDDXW1(float dedx, float dded, float p, float* w, int ispec) {
  static constexpr float kMass[5] = {0.9382796f, 0.493667f, 0.1395685f, 0.105658f, 0.000511f};
  if (!(dedx > 1e-6f && dded > 1e-6f)) {
    w[ispec - 1] = 0;
    return;
  }
  const float e = IDCJDX(p, kMass[ispec - 1], 1);
  const float x = (dedx - e) / (e * dded / dedx);
  w[ispec - 1] = std::copysign(PROB(x * x, 1), dedx - e);
}

DxResult IDDXFL(const char* cpart, int iexp, int iver, int iprod, int idxver, int irep, int ictrk, float dedx,
                float dded, float qeff, float p, float wmu) {
  DxResult r;
  r.dedx = dedx;
  r.dded = dded;
  r.wout = wmu;
  r.dexpe = iexp >= 1000 ? 9.96f : 9.87f;
  float h = 1;
  int t = 0, u = 0;
  const char c0 = char(std::toupper(static_cast<unsigned char>(cpart[0])));
  const char c1 = char(std::toupper(static_cast<unsigned char>(cpart[1])));
  auto norm = [&] {
    r.norm = r.dedx > 0 && r.dded > 0 ? (r.dedx - r.dexpe) * r.dedx / (r.dexpe * h * r.dded) : -999.0f;
  };
  if (c0 == 'E' && c1 == 'L') {
    u = 1;
    if (iver <= 402) {
      if (irep <= 105 || idxver <= 104) {
        r.dexpe = iexp == 1 ? 9.89f : 9.88f;
        t = iexp == 1 ? 1 : 2;
      } else if (idxver == 105) {
        r.dexpe = iexp <= 999 ? 9.87f : 9.96f;
        t = iexp <= 999 ? 3 : 4;
        if (irep < 107 || irep > 998) {
          if (dedx > 0) {
            r.dedx = dedx - IDDXQF(qeff, iexp, iver, idxver);
            t += 2;
          } else {
            t += 4;
          }
        }
      }
    } else {
      const Expect x = electron_expectation(iexp, iver, iprod, idxver);
      r.dexpe = x.e, h = x.h, t = x.t;
    }
    norm();
  } else if (c0 == 'M' && c1 == 'U') {
    u = 2;
    if (iver <= 402 && idxver == 104 && irep > 998) {
      IDDXMU(ictrk, r.wout);
      t = 14;
    } else if (iver <= 402 && idxver == 105 && (irep < 107 || irep > 998)) {
      if (dedx > 0) {
        r.dedx = dedx - IDDXQF(qeff, iexp, iver, idxver);
        float w[5] = {};
        IDDXW1(r.dedx, dded, 0.92185f * p, w, 4);
        r.wout = w[3];
        t = 15;
      } else {
        t = 16;
      }
    }
  }
  if (t <= 34 && first_case()[35 * u + t]) {
    first_case()[35 * u + t] = false;
    static constexpr const char* kNames[3] = {"unknown ", "electron", "muon    "};
    static constexpr Severity kSev[3] = {Severity::error, Severity::info, Severity::info};
    REPORT("IDDXFL", t + 35 * u + 1, kSev[u],
           fortran::format("First ", kNames[u], I(2, t), " for exp =", I(5, iexp), " TAVO", I(3, iver), " QGDX",
                           I(4, idxver), " ID", I(4, irep)));
    const std::string diff = fortran::format(" dE/dx difference/Qeff = ", F(9, 4, dedx - r.dedx), F(11, 2, qeff));
    if (u == 1) {
      say(fortran::format("Electron expected dE/dx = ", F(8, 3, r.dexpe)));
      say(diff);
      say(fortran::format(" scale factor*(DST dE/dx error) = ", F(6, 3, h)));
    } else if (u == 2) {
      say(fortran::format("Muon dE/dx weight in/out = ", F(9, 4, wmu), F(9, 4, r.wout)));
      say(diff);
    } else {
      say("No action since need to specify particle type.");
    }
  }
  return r;
}

float IDDXWC(float dedx, float dded, int nhde, int iexp, int iprod, int idxver) {
  if (dedx < 1 || nhde < 2) return -50.0f;
  const float b = 159.0f / float(nhde);
  if (iexp < 1000 && iprod >= 1280) {
    if (idxver < 106) return (dedx - 9.8f) / (std::pow(b, 0.43f) * 0.026f * dedx);
    float e = 9.95f, f = 0.95f;
    if (iexp == 1) e = 10, f = 0.8f;
    else if (iexp == 2) e = 9.9f, f = 0.82f;
    else if (iexp == 3) e = 9.92f, f = 0.8f;
    else if (iexp == 4) e = 10, f = 0.82f;
    return (dedx - e) / (dedx * f * dded / e);
  }
  if (iexp >= 1000 && iprod >= 1270) {
    const float e = iexp > 1003 ? 9.94f : 9.91f;
    return (dedx - e) / (dedx * dded / e);
  }
  return (dedx - 10.1f) / (std::pow(b, 0.43f) * 0.027f * dedx);
}

}  // namespace id::detail

// Detailed stepping through the simulation's detector description: one
// charged particle of the chosen mass, mean energy loss from the range
// tables, the field of the field map, no random processes.
#include <algorithm>
#include <cmath>

#include "geant/geant.hpp"
#include "tracking/vertex/ce/ceutil.hpp"
#include "fortran/job_state.hpp"

using namespace ce::detail;
using fortran::E;
using fortran::F;
using fortran::G;
using fortran::I;
using fortran::T;

namespace {

constexpr double kC = 2.99792458e10;

// Saved state of the stepping.
struct Stepping {
  float precor = 0;   // the medium's precision floor
  int consecutive = 0;
  int ikcut = 0;
  float stopc = 0;
  bool stemax_told = false;
};
Stepping gS;

float param(int k) { return CECOMM.R(cec::kParams + k - 1); }
int level() { return CECOMM.I(cec::kDebug); }
void mech(int m) {
  if (GCTRAK.NMEC < 30) GCTRAK.LMEC[GCTRAK.NMEC++] = m;
}
constexpr int kNEXT = 1, kLOSS = 3, kFIEL = 4, kTOFM = 22, kSCUT = 24, kSTOP = 30;

void stop_particle() {
  GCTRAK.DESTEP = GCTRAK.GEKIN;
  GCTRAK.GEKIN = 0;
  GCTRAK.VECT[6] = 0;
  GCTRAK.GETOT = GCKINE.AMASS;
  GCTRAK.INWVOL = 0;
  mech(kSTOP);
  GCTRAK.ISTOP = 2;
  CECOMM.I(cec::kEnd) = 2;
}

std::string vect_fields(const float* v) {
  fortran::Line l;
  for (int k = 0; k < 7; ++k) l << F(10, 4, v[k]);
  return l.take();
}

std::string name5(const int32_t* w) {
  std::string s;
  for (int k = 0; k < 5; ++k) s += text(w[k]);
  return s;
}

void load_medium() {
  GCTMED.NUMOLD = GCTMED.NUMED;
  GCTMED.IUPD = 0;
  const int jtm = link(GCLINK.JTMED, GCTMED.NUMED);
  GCJLOC.JTM = jtm;
  for (int k = 0; k < 5; ++k) GCTMED.NATMED[k] = iw(jtm, 1 + k);
  const int nmat = geant::word_int(rw(jtm, 6));
  GCTMED.ISVOL = geant::word_int(rw(jtm, 7));
  GCTMED.IFIELD = geant::word_int(rw(jtm, 8));
  GCTMED.FIELDM = rw(jtm, 9);
  GCTMED.TMAXFD = rw(jtm, 10);
  GCTMED.STEMAX = rw(jtm, 11);
  GCTMED.DEEMAX = rw(jtm, 12);
  GCTMED.EPSIL = rw(jtm, 13);
  GCTMED.STMIN = rw(jtm, 14);
  if (!(GCTMED.EPSIL > 0)) GCTMED.EPSIL = 1.0e-4f;
  gS.precor = std::min(0.1f * GCTMED.EPSIL, 0.001f);
  const int jma = nmat > 0 ? link(GCLINK.JMATE, nmat) : 0;
  GCJLOC.JMA = jma;
  GCMATE.NMAT = nmat;
  for (int k = 0; k < 5; ++k) GCMATE.NAMATE[k] = iw(jma, 1 + k);
  GCMATE.A = rw(jma, 6), GCMATE.Z = rw(jma, 7), GCMATE.DENS = rw(jma, 8);
  GCMATE.RADL = rw(jma, 9), GCMATE.ABSL = rw(jma, 10);
  GCJLOC.JPROB = link(jma, 4);
  GCJLOC.JMIXT = link(jma, 5);
  if (GCTMED.FIELDM != 0) GCTMED.CFIELD = GCTMED.TMAXFD * 58.171825f / std::fabs(GCTMED.FIELDM);
  GCTRAK.ILOSL = GCTMED.DEEMAX > 0 ? 1 : 0;
  GCTRAK.IMULL = 0;
  gS.stemax_told = false;
  if (level() > 3) {
    REPORT("CETRAK", 0, Severity::info,
           fortran::format("CETRAK:", fortran::X(30), "Media ", name5(GCTMED.NATMED), " Material ",
                           name5(GCMATE.NAMATE), " Field", I(2, GCTMED.IFIELD)));
    REPORT("CETRAK", 0, Severity::info,
           fortran::format("CETRAK:", fortran::X(30), "Stemax=", e1p(11, 4, GCTMED.STEMAX), "  Deemax=",
                           F(9, 4, GCTMED.DEEMAX), "  Epsil=", F(7, 4, GCTMED.EPSIL), "  Density",
                           F(7, 4, GCMATE.DENS), "  Radl=", F(10, 4, GCMATE.RADL)));
  }
}

// The material's tables for the current energy bin: loss L, coefficients.
bool tables_usable(int need_coef) {
  return live(GCJLOC.JCOEF) && nd(GCJLOC.JCOEF) >= 3 * need_coef && live(GCJLOC.JLOSS) &&
         nd(GCJLOC.JLOSS) >= GCMULO.NEKBIN;
}

void energy_loss() {
  mech(kLOSS);
  const int nek = GCMULO.NEKBIN;
  const int ibin = std::clamp(GCTRAK.IEKBIN, 1, nek);
  const int i = GCTRAK.GEKRAT >= 0.7f ? std::min(ibin, nek - 1) : std::max(ibin - 1, 1);
  if (!tables_usable(i)) return;
  const double a = Q(GCJLOC.JCOEF + 3 * (i - 1) + 1), b = Q(GCJLOC.JCOEF + 3 * (i - 1) + 2),
               c = Q(GCJLOC.JCOEF + 3 * (i - 1) + 3);
  const double ek = GCTRAK.GEKIN, m = GCKINE.AMASS;
  double R;
  if (a != 0) {
    R = std::copysign(std::sqrt(std::max(b * b - (c - ek / a), 0.0)), a) - b;
  } else if (b != 0) {
    R = -(c - ek) / b;
  } else {
    return;  // no usable range coefficients in this bin
  }
  if (!std::isfinite(R)) return;
  const double rr = R - GCTRAK.STEP;
  if (rr < gS.stopc) {
    GCTRAK.STEP = static_cast<float>(std::max(R - gS.stopc, 0.0));
    stop_particle();
    return;
  }
  double de = a != 0 ? ek - ((2 * b + rr) * rr + c) * a : ek - b * rr - c;
  if (!(de > 5.0e-6 * ek)) {
    const int j = std::min(ibin, nek - 1);
    de = (GCTRAK.GEKRAT * Q(GCJLOC.JLOSS + j + 1) + (1 - GCTRAK.GEKRAT) * Q(GCJLOC.JLOSS + j)) * GCTRAK.STEP;
  }
  if (!std::isfinite(de) || de < 0) de = 0;
  if (ek - de > 1.01 * param(1)) {
    GCTRAK.DESTEP = GCTRAK.DESTEL = static_cast<float>(de);
    GCTRAK.GEKIN = static_cast<float>(ek - de);
    GCTRAK.GETOT = static_cast<float>(GCTRAK.GEKIN + m);
    GCTRAK.VECT[6] = static_cast<float>(std::sqrt((GCTRAK.GETOT + m) * GCTRAK.GEKIN));
    GEKBIN();
    if (level() > 5)
      REPORT("CETKST", 0, Severity::info,
             fortran::format("CETKST:", fortran::X(60), F(10, 4, GCTRAK.VECT[6]), T(80), " Momentum after energy loss .."));
  } else {
    stop_particle();
  }
}

}  // namespace

void ce::reset_state() { gS = Stepping{}; }
XTAVO_JOB_RESET(ce::reset_state, kProcessor)

void CETKST() {
  if (GCTRAK.GEKIN <= param(1)) {
    GCTRAK.STEP = GCTMED.PREC;
    GCTRAK.SLENG += GCTRAK.STEP;
    if (level() > 2)
      REPORT("CETKST", 0, Severity::info,
             fortran::format("CETKST:", T(80), "GEKIN ", F(7, 4, GCTRAK.GEKIN), ",CEMINE", F(7, 4, param(1)),
                             " K.E. cutoff."));
    stop_particle();
    return;
  }
  if (GCTMED.IUPD == 0) {
    GCTMED.IUPD = 1;
    const int jma = GCJLOC.JMA;
    GCJLOC.JLOSS = link(jma, 2);
    GCJLOC.JRANG = link(jma, 16);
    GCJLOC.JCOEF = link(jma, 18);
    GCJLOC.JMULOF = link(GCJLOC.JTM, 2);
    GCMULO.OMCMOL = rw(GCJLOC.JPROB, 21);
    GCMULO.CHCMOL = rw(GCJLOC.JPROB, 25);
    const int n1 = GCMULO.NEK1;
    gS.ikcut = static_cast<int>(std::lround(std::clamp(rw(GCJLOC.JMULOF, n1 + 1), -1.0e6f, 1.0e6f)));
    gS.stopc = rw(GCJLOC.JMULOF, n1 + 2);
    if (!std::isfinite(gS.stopc)) gS.stopc = 0;
  }
  GCTRAK.STEP = GCTMED.STEMAX;
  if (!(GCTMED.STEMAX >= 0.1f)) {
    REPORT("CETKST", 801, Severity::warning, fortran::format(" Current Step Size ", e1p(12, 4, GCTMED.STEMAX), " < 0.100 "));
    REPORT("CETKST", 802, Severity::warning, " This corresponds to DMAXMS in TMED banks ");
    GCTMED.STEMAX = 0.1f;
    GCTRAK.STEP = 0.1f;
  }
  float stmul = 0;
  if (live(GCJLOC.JMULOF) && nd(GCJLOC.JMULOF) >= GCMULO.NEKBIN + 1) {
    const int ib = std::clamp(GCTRAK.IEKBIN, 1, GCMULO.NEKBIN);
    stmul = GCTRAK.GEKRAT * Q(GCJLOC.JMULOF + ib + 1) + (1 - GCTRAK.GEKRAT) * Q(GCJLOC.JMULOF + ib);
    if (stmul > 0) GCTRAK.STEP = std::min(GCTRAK.STEP, stmul);
  }
  GCTRAK.STEP = std::min(GCTRAK.STEP, std::max(GCTMED.STMIN, 20.0f));
  if (GCTRAK.STEP >= 0.95f * GCTRAK.SAFETY) {
    GTNEXT();
    if (GCTRAK.IGNEXT != 0) GCTRAK.STEP = GCTRAK.SNEXT + GCTMED.PREC;
    if (level() > 5) {
      REPORT("CETKST", 0, Severity::info,
             fortran::format("CETKST:", T(80), "Max FGLS ", F(10, 4, GCTMED.STEMAX), F(10, 4, GCTRAK.SAFETY),
                             F(10, 4, stmul), F(10, 4, 20.0)));
      REPORT("CETKST", 0, Severity::info,
             fortran::format("CETKST:", T(80), e1p(12, 3, GCTRAK.STEP), e1p(12, 3, GCTRAK.SAFETY),
                             I(2, GCTRAK.IGNEXT), " Step,safety,ignext"));
    }
  }
  float* v = GCTRAK.VECT;
  if (GCTMED.IFIELD != 0 && GCTRAK.STEP > GCTMED.PREC) {
    mech(kFIEL);
    bool cut = false;
    for (int tries = 0; tries < 64; ++tries) {
      GUSWIM(GCKINE.CHARGE, GCTRAK.STEP, v, GCTRAK.VOUT);
      if (level() > 4)
        REPORT("CETKST", 0, Severity::info,
               fortran::format("CETKST:", vect_fields(GCTRAK.VOUT), T(80), "Step=", e1p(12, 4, GCTRAK.STEP),
                               " GUSWIM ", "Safety", F(8, 4, GCTRAK.SAFETY), " N,S", I(2, GCTRAK.INWVOL),
                               I(2, GCTRAK.ISTOP)));
      if (GCTRAK.STEP < GCTRAK.SAFETY) break;
      bool on_boundary = false;
      if (GCTRAK.IGNEXT != 0) {
        on_boundary = true;
        for (int k = 0; k < 3; ++k)
          if (std::fabs(v[k] + GCTRAK.SNEXT * v[3 + k] - GCTRAK.VOUT[k]) > GCTMED.EPSIL) on_boundary = false;
      }
      int same = 0;
      GINVOL(GCTRAK.VOUT, same);
      if (same != 0 && !on_boundary) break;
      if (on_boundary || GCTRAK.STEP < GCTMED.EPSIL || tries == 63) {
        GCTRAK.INWVOL = 2;
        mech(kNEXT);
        break;
      }
      GCTRAK.STEP *= 0.5f;
      if (!cut) mech(kSCUT), cut = true;
    }
    for (int k = 0; k < 6; ++k) v[k] = GCTRAK.VOUT[k];
  } else {
    float old[3] = {v[0], v[1], v[2]};
    for (int k = 0; k < 3; ++k) v[k] += GCTRAK.STEP * v[3 + k];
    if (GCTRAK.IGNEXT != 0) {
      for (int k = 0; k < 3; ++k)
        if (v[k] == old[k] && v[3 + k] != 0) v[k] += std::copysign(std::fabs(v[k]) * 1.0e-6f, v[3 + k]);
      GCTRAK.INWVOL = 2;
      mech(kNEXT);
    }
    if (level() > 4)
      REPORT("CETKST", 0, Severity::info,
             fortran::format("CETKST:", vect_fields(v), T(80), "Step=", e1p(12, 4, GCTRAK.STEP), " LINEAR ", "Field",
                             I(2, GCTMED.IFIELD)));
  }
  GCTRAK.SLENG += GCTRAK.STEP;
  if (GCTRAK.ILOSL != 0) {
    energy_loss();
    if (GCTRAK.ISTOP == 2) return;
  }
  if (GCTRAK.VECT[6] > 0) GCTRAK.TOFG += static_cast<float>(GCTRAK.STEP * GCTRAK.GETOT / (kC * GCTRAK.VECT[6]));
  if (GCTRAK.TOFG >= param(4)) {
    GCTRAK.ISTOP = 4;
    CECOMM.I(cec::kEnd) = 5;
    mech(kTOFM);
  }
}

void CESTEP() {
  float* v = GCTRAK.VECT;
  if (level() > 3)
    REPORT("CESTEP", 0, Severity::info,
           fortran::format("CESTEP:", vect_fields(v), T(80), I(2, GCTRAK.INWVOL), e1p(12, 4, GCTRAK.STEP),
                           e1p(12, 4, GCTRAK.SLENG), I(12, CECOMM.I(cec::kSteps)), I(12, CECOMM.I(cec::kShort))));
  if (GCTRAK.INWVOL == 1) {
    const int nlev = std::clamp(GCVOLU.NLEVEL, 1, 15);
    if (level() > 4) {
      fortran::Line l;
      l << "CESTEP:  Entering new Volume at Level " << I(2, GCVOLU.NLEVEL);
      for (int k = 0; k < 6; ++k) l << fortran::A(5, nlev - k >= 1 ? text(GCVOLU.NAMES[nlev - k - 1]) : "    ");
      l << T(81) << "        Step        Sleng  Total Steps Shortsteps";
      REPORT("CESTEP", 0, Severity::info, l.take());
    }
    const int32_t name = GCVOLU.NAMES[nlev - 1];
    const int nvol = std::clamp(CANAME.I(can::kNVol), 0, 24);
    for (int k = 1; k <= nvol; ++k) {
      if (CANAME.I(can::kVolumes + k - 1) != name) continue;
      const int d = CANAME.I(can::kDetOf + k - 1);
      const int lte = link(link(CELINK.I(1), CECOMM.I(cec::kTrack)), ctts::kLinkTE);
      if (d < 1 || d > 12 || iw(lte, d) == 1) return;
      CEPUTB(CANAME.I(can::kNames + d - 1),
             CEPKCO(4.0f, CECOMM.I(cec::kPushes), CECOMM.I(cec::kShort), CECOMM.I(cec::kSteps)), v, GCKINE.CHARGE,
             GCKINE.AMASS, GCTRAK.TOFG, static_cast<float>(CEXSTP.thick), GCTRAK.SLENG,
             static_cast<float>(CEXSTP.vara), static_cast<float>(CEXSTP.varp), static_cast<float>(CEXSTP.covap));
      if (k >= CECOMM.I(cec::kStopIndex)) {
        CECOMM.I(cec::kEnd) = 5;
        GCTRAK.ISTOP = 1;
      }
      if (level() >= 2)
        REPORT("CESTEP", 0, Severity::info,
               fortran::format("CESTEP:", F(10, 4, v[0]), F(10, 4, v[1]), F(10, 4, v[2]), fortran::X(4),
                               text(CANAME.I(can::kNames + d - 1)), "  Entry point recorded",
                               e1p(11, 4, GCTRAK.SLENG), e1p(11, 4, CEXSTP.vara), e1p(11, 4, CEXSTP.covap),
                               e1p(11, 4, CEXSTP.varp), e1p(11, 4, CEXSTP.thick)));
      return;
    }
    return;
  }
  // After a step: stuck particles, the length limit, the scattering errors.
  if (GCTRAK.STEP < 0.01f && GCTRAK.SLENG > 0) {
    CECOMM.I(cec::kShort) += 1;
    gS.consecutive += 1;
  } else {
    gS.consecutive = 0;
  }
  if (gS.consecutive >= 40 && gS.consecutive <= 48) {
    const int nlev = std::clamp(GCVOLU.NLEVEL, 1, 15);
    REPORT("CESTEP", 40, Severity::warning,
           fortran::format(" Pushing particle at", F(10, 4, v[0]), F(10, 4, v[1]), F(10, 4, v[2]), " in volume ",
                           text(GCVOLU.NAMES[nlev - 1]), " after", I(3, gS.consecutive), " short steps."));
    CECOMM.I(cec::kPushes) += 1;
    const float push = 0.1f * std::pow(2.0f, static_cast<float>(gS.consecutive - 40));
    for (int k = 0; k < 3; ++k) v[k] += push * v[3 + k];
  }
  if (GCTRAK.SLENG > param(2) && GCTRAK.ISTOP == 0) {
    REPORT("CESTEP", 42, Severity::warning,
           fortran::format("Track", I(3, CECOMM.I(cec::kTrack)), ",length", F(10, 4, GCTRAK.SLENG), " exceeds limit",
                           F(10, 4, param(2))));
    REPORT("CESTEP", 43, Severity::warning,
           fortran::format(F(10, 4, v[0]), F(10, 4, v[1]), F(10, 4, v[2]), " Momentum", F(8, 3, v[6]), " Last Step",
                           e1p(12, 4, GCTRAK.STEP)));
    GCTRAK.ISTOP = 1;
    CECOMM.I(cec::kEnd) = 6;
  }
  if (v[6] > 0 && GCMATE.RADL > 0) {
    const double s = GCTRAK.STEP;
    CEXSTP.step = s;
    const double b = std::pow(0.015 * GCTRAK.GETOT / (double(v[6]) * v[6]), 2) * s / GCMATE.RADL;
    const double va = CEXSTP.vara, cv = CEXSTP.covap;
    CEXSTP.varp += s * (s * (va + b * 0.333333)) + 2 * s * cv;
    CEXSTP.covap = cv + s * (va + b / 2);
    CEXSTP.vara = va + b;
    CEXSTP.thick += s * GCMATE.DENS;
  }
}

void CETRAK() {
  GCTRAK.NSTEP = 0;
  GCTRAK.ISTOP = 0;
  GCCHAN.LSAMVL = 0;
  float f = 1.0e-6f;
  int n = 0;
  while (true) {
    if (GCTMED.NUMED != GCTMED.NUMOLD) load_medium();
    if (GCCHAN.LSAMVL == 0) {
      f = 1.0e-6f, n = 0;
    } else {
      ++n;
      if (n % 5 == 0) f = n * 1.0e-6f;
    }
    GCTRAK.INWVOL = 1;
    do {
      GCTRAK.NMEC = 0;
      GCTRAK.STEP = GCTRAK.DESTEP = GCTRAK.DESTEL = 0;
      GCKING.NGKINE = 0;
      GCTRAK.IGNEXT = 0;
      const float* v = GCTRAK.VECT;
      const float big = std::max({std::fabs(v[0]), std::fabs(v[1]), std::fabs(v[2]), GCTRAK.SLENG});
      GCTMED.PREC = std::max(f * big, gS.precor);
      if (GCTRAK.INWVOL == 1) {
        CECOMM.I(cec::kEntries) += 1;
        CESTEP();
        if (GCTRAK.ISTOP != 0) return;
        GCTRAK.INWVOL = 0;
      }
      GCTRAK.INGOTO = 0;
      CETKST();
      CECOMM.I(cec::kSteps) += 1;
      GCTRAK.NSTEP += 1;
      if (GCTRAK.NSTEP > CECOMM.I(cec::kMaxSteps) && GCTRAK.ISTOP == 0) {
        GCTRAK.ISTOP = 99;
        CECOMM.I(cec::kEnd) = 6;
        mech(kSTOP);
      }
      GCTRAK.SAFETY -= GCTRAK.STEP;
      CESTEP();
      if (GCTRAK.ISTOP != 0) return;
      float* d = GCTRAK.VECT + 3;
      const float norm = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      if (norm > 0)
        for (int k = 0; k < 3; ++k) d[k] /= norm;
    } while (GCTRAK.INWVOL == 0);
    // Left the volume: find where the track is now.
    const int before = GCVOLU.NLEVEL;
    int numed = 0;
    GTMEDI(GCTRAK.VECT, numed);
    if (GCVOLU.NLEVEL != before) GCTRAK.INGOTO = 0;
    GCTMED.NUMED = numed;
    if (numed == 0) break;
    GCTRAK.SAFETY = 0;
  }
  // Left the setup.
  GCTRAK.INWVOL = 3;
  GCTRAK.ISTOP = 1;
  GCSETS.ISET = GCSETS.IDET = 0;
  GCTRAK.NMEC = 0;
  GCTRAK.STEP = GCTRAK.DESTEP = 0;
  GCKING.NGKINE = 0;
  const int nlev = GCVOLU.NLEVEL;
  GCVOLU.NLEVEL = 1;
  CESTEP();
  GCVOLU.NLEVEL = nlev;
  CECOMM.I(cec::kEnd) = 3;
}

void CETKGE() {
  GCNUM.NSTMAX = 0;
  GCVOLU.INFROM = 0;
  const char* kName = " TAVO/Geant Tracking";
  for (int k = 0; k < 5; ++k) GCKINE.NAPART[k] = fortran::hollerith(std::string_view(kName + 4 * k, 4));
  const int ltrk = link(CELINK.I(1), CECOMM.I(cec::kTrack));
  const int lte = link(ltrk, ctts::kLinkTE);
  int lp = link(lte, 1);
  if (!live(lp)) return;
  while (live(LQ(lp))) lp = LQ(lp);
  if (Q(lp + 2) != 1.0f) {
    REPORT("CETKGE", 3, Severity::error,
           fortran::format("Extrapolation request for track code", F(8, 5, Q(lp + 2)), " ignored"));
    return;
  }
  float* v = GCTRAK.VECT;
  const float px = Q(lp + 6), py = Q(lp + 7), pz = Q(lp + 8);
  const float p = std::sqrt(px * px + py * py + pz * pz);
  for (int k = 0; k < 3; ++k) v[k] = Q(lp + 3 + k);
  v[3] = p > 0 ? px / p : 0, v[4] = p > 0 ? py / p : 0, v[5] = p > 0 ? pz / p : 1;
  v[6] = p;
  GCTRAK.SAFETY = 0;
  GCVOLU.NLEVEL = 0;
  GCTMED.NUMOLD = 0;
  int numed = 0;
  GMEDIA(v, numed);
  GCTMED.NUMED = numed;
  if (numed == 0) {
    REPORT("CETKGE", 1, Severity::warning, " The point on the CT trajectory from which tracking is ");
    fortran::Line l;
    l << " to start is outside ZELM, XYZ=";
    for (int k = 0; k < 7; ++k) l << G(12, 4, v[k]);
    REPORT("CETKGE", 2, Severity::warning, l.take());
    Q(lp + 2) = 5.0f;
    return;
  }
  GCKINE.AMASS = Q(lp + 10);
  GCKINE.CHARGE = Q(lp + 9);
  GCTRAK.TOFG = Q(lp + 11);
  GCTRAK.SLENG = Q(lp + 13);
  CEXSTP = CexstpBlock{};
  CEXSTP.thick = Q(lp + 12);
  CEXSTP.vara = Q(lp + 14);
  CEXSTP.varp = Q(lp + 15);
  CEXSTP.covap = Q(lp + 16);
  GCKINE.TLIFE = 1.0f;
  GCKINE.ITRTYP = 5;
  GCTRAK.GETOT = std::sqrt(p * p + GCKINE.AMASS * GCKINE.AMASS);
  GCTRAK.GEKIN = GCTRAK.GETOT - GCKINE.AMASS;
  GEKBIN();
  CECOMM.I(cec::kTracked) = CECOMM.I(cec::kTrack);
  gS.consecutive = 0;
  if (level() > 2)
    REPORT("CETKGE", 0, Severity::info,
           fortran::format("CETKGE:", vect_fields(v), T(80), "Start tracking in medium", I(3, numed), " track type",
                           I(2, GCKINE.ITRTYP)));
  CETRAK();
  const int lfirst = link(link(link(CELINK.I(1), CECOMM.I(cec::kTrack)), ctts::kLinkTE), 1);
  const int end = CECOMM.I(cec::kEnd);
  if (live(lfirst))
    Q(lfirst + 2) = CEPKCO(static_cast<float>(end), CECOMM.I(cec::kPushes), CECOMM.I(cec::kShort),
                           CECOMM.I(cec::kSteps));
  if (level() >= 4) {
    REPORT("CETKGE", 0, Severity::info,
           fortran::format("CETKGE:", vect_fields(v), T(80), "Tracking complete : code", F(8, 5, Q(lfirst + 2))));
    REPORT("CETKGE", 0, Severity::info,
           fortran::format("CETKGE: End of track", I(3, CECOMM.I(cec::kTrack)), " End code", I(2, end),
                           I(5, CECOMM.I(cec::kPushes)), " pushes", I(6, CECOMM.I(cec::kShort)), " short steps",
                           I(6, CECOMM.I(cec::kEntries)), " boundaries", I(6, CECOMM.I(cec::kSteps)), " total steps"));
    REPORT("CETKGE", 0, Severity::info,
           fortran::format(" Track extrapolation terminated with code ", F(8, 0, Q(lfirst + 2))));
  }
}

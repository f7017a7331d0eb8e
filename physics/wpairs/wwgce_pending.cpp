// Stand-in for the energy flow and isolation of the selected objects
// (WWGCE, WWISO) until their own build arrives: the plain sums of the
// five-vectors of /WWTRKS/, a cluster's energy above its tracks' momenta
// standing in for the track-cluster correction.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "dst/blk.hpp"
#include "framework/framework.hpp"
#include "physics/wpairs/wpairs.hpp"

namespace {

int digit(int word, int d) {
  for (int i = 1; i < d; ++i) word /= 10;
  return word % 10;
}

// Adds the selected objects of the mode word (jet ijet, 0 all) to p; a
// cluster with tracks adds only the energy above their momenta.
int add_objects(int ijet, double* p) {
  const int mode = WWTRKS.I(wwt::kMode);
  const int nct = WWTRKS.I(wwt::kNct), nfree = WWTRKS.I(wwt::kNecFree), nec = WWTRKS.I(wwt::kNec);
  const bool tracks = digit(mode, 1) == 1;
  double ptrk[wwt::kMaxEc + 1] = {};
  if (tracks)
    for (int k = 1; k <= nct; ++k) {
      qg::Blk b;
      if (WWTRKS.I(wwt::kCtFlag + k) == 0 || !b.fetch("CTRK", WWTRKS.I(wwt::kCtDst + k))) continue;
      const int ieca = b.I(QGCIPA.JCIECA);
      const int m = ieca >= 1 && ieca <= 499 ? WWTRKS.I(wwt::kEcOf + ieca) : 0;
      if (m >= 1 && m <= wwt::kMaxEc) ptrk[m] += b.R(QGCRPA.JCP);
    }
  int n = 0;
  auto add = [&](int pbase, int jbase, int fbase, int k, double scale) {
    if (WWTRKS.I(fbase + k) == 0) return;
    if (ijet > 0 && WWTRKS.I(jbase + k) != ijet) return;
    for (int c = 0; c < 4; ++c) p[c] += scale * WWTRKS.R(pbase + 5 * k + c);
    ++n;
  };
  if (tracks)
    for (int k = 1; k <= nct; ++k) add(wwt::kCtP, wwt::kCtJet, wwt::kCtFlag, k, 1.0);
  for (int k = 1; k <= nec; ++k) {
    if (digit(mode, k <= nfree ? 2 : 3) != 1) continue;
    const double e = WWTRKS.R(wwt::kEcP + 5 * k + 3);
    const double scale = ptrk[k] > 0 && e > 0 ? std::max(0.0, e - ptrk[k]) / e : 1.0;
    add(wwt::kEcP, wwt::kEcJet, wwt::kEcFlag, k, scale);
  }
  if (digit(mode, 4) == 1)
    for (int k = 1; k <= WWTRKS.I(wwt::kNhc); ++k) add(wwt::kHcP, wwt::kHcJet, wwt::kHcFlag, k, 1.0);
  return n;
}

float cosine(const float* a, const float* b) {
  const double aa = a[0] * a[0] + a[1] * a[1] + a[2] * a[2], bb = b[0] * b[0] + b[1] * b[1] + b[2] * b[2];
  if (aa <= 0 || bb <= 0) return -2.0f;
  return float((a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / std::sqrt(aa * bb));
}

}  // namespace

void WWGCE(int mode, int ijet, float* p, int& ierr) {
  for (int c = 0; c < 5; ++c) p[c] = 0.0f;
  ierr = 0;
  if (mode < -1 || mode > 4) {
    REPORT("WWGCE", 1, Severity::error, "WWGCE called with illegal MODE");
    ierr = 1;
    return;
  }
  double s[4] = {0, 0, 0, 0};
  if (add_objects(ijet, s) == 0) {
    REPORT("WWGCE", 2, Severity::warning, "No tracks selected for WWGCE.  Output=0.");
    return;
  }
  for (int c = 0; c < 4; ++c) p[c] = float(s[c]);
  const double m2 = s[3] * s[3] - s[0] * s[0] - s[1] * s[1] - s[2] * s[2];
  p[4] = float(m2 >= 0 ? std::sqrt(m2) : -std::sqrt(-m2));
}

void WWISO(const std::string& chtype, int index, float cone, float& esum, int& ntrk, int& nclu, int32_t* itrk,
           int32_t* iclu, int& ierr) {
  esum = 0.0f;
  ntrk = nclu = 0;
  ierr = 1;
  std::string kind = chtype.substr(0, 4);
  for (char& ch : kind) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  float axis[3];
  int self_ct = 0, self_ec = 0;
  if (kind == "CTRK" || kind == "ECAL") {
    if (index < 1 || index > 499) return;
    const bool ct = kind == "CTRK";
    const int m = WWTRKS.I((ct ? wwt::kCtOf : wwt::kEcOf) + index);
    if (m <= 0) return;
    const int base = ct ? wwt::kCtP : wwt::kEcP;
    for (int c = 0; c < 3; ++c) axis[c] = WWTRKS.R(base + 5 * m + c);
    (ct ? self_ct : self_ec) = m;
    if (ct) {
      qg::Blk b;
      const int ieca = b.fetch("CTRK", index) ? b.I(QGCIPA.JCIECA) : 0;
      if (ieca >= 1 && ieca <= 499) self_ec = WWTRKS.I(wwt::kEcOf + ieca);
    }
  } else if (kind == "AJET") {
    if (index < 1 || index > WWJETZ.I(4)) return;
    for (int c = 0; c < 3; ++c) axis[c] = WWJETZ.R(5 * index + c);
  } else {
    return;
  }
  const float ccone = std::cos(cone);
  double e = 0;
  for (int k = 1; k <= WWTRKS.I(wwt::kNct); ++k) {
    if (k == self_ct || WWTRKS.I(wwt::kCtFlag + k) == 0) continue;
    if (kind == "ECAL") {
      qg::Blk b;
      if (b.fetch("CTRK", WWTRKS.I(wwt::kCtDst + k)) && b.I(QGCIPA.JCIECA) == index) continue;
    }
    const float* v = WWTRKS.rat(wwt::kCtP + 5 * k);
    if (cosine(axis, v) <= ccone) continue;
    e += std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
    if (itrk) itrk[ntrk] = k;
    ++ntrk;
  }
  for (int k = 1; k <= WWTRKS.I(wwt::kNec); ++k) {
    if (k == self_ec || WWTRKS.I(wwt::kEcFlag + k) == 0) continue;
    const float* v = WWTRKS.rat(wwt::kEcP + 5 * k);
    if (cosine(axis, v) <= ccone) continue;
    e += v[3];
    if (iclu) iclu[nclu] = k;
    ++nclu;
  }
  esum = float(e);
  ierr = 0;
}

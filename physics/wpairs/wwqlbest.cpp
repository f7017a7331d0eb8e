// The lepton-candidate choice of the qq l nu likelihood selection: every
// good selected track scored under the electron, muon and tau hypotheses
// from binned identification tables, the best (and second best)
// candidates, and the three-prong tau candidates inside a jet.
#include <algorithm>
#include <cmath>

#include "dst/blk.hpp"
#include "dst/dst.hpp"
#include "kernlib/kernlib.hpp"
#include "physics/leptons/leptons.hpp"
#include "physics/pid/pid.hpp"
#include "physics/wpairs/wpairs.hpp"
#include "physics/wpairs/wwql.hpp"

namespace {

using Table = float[22];
// Electron, muon and tau identification tables, entry 1 the underflow.
const Table pe2 = {0, 0.8896f, 0.0281f, 0.0133f, 0.0093f, 0.0055f, 0.0044f, 0.0034f, 0.003f, 0.0025f, 0.002f,
                   0.002f, 0.0016f, 0.0013f, 0.0012f, 0.0011f, 0.001f, 0.001f, 0.001f, 0.001f, 0.001f, 0.001f};
const Table pe3 = {0, 0.0046f, 0.0017f, 0.0007f, 0.0015f, 0.0024f, 0.0024f, 0.0037f, 0.0088f, 0.0525f, 0.29f,
                   0.3831f, 0.1182f, 0.0396f, 0.0279f, 0.0164f, 0.0137f, 0.0095f, 0.0098f, 0.0071f, 0.0064f, 0.005f};
const Table pe4 = {0, 0.015f, 0.001f, 0.005f, 0.01f, 0.01f, 0.01f, 0.02f, 0.104f, 0.156f, 0.178f,
                   0.185f, 0.103f, 0.03f, 0.022f, 0.02f, 0.02f, 0.02f, 0.02f, 0.02f, 0.02f, 0.01f};
const Table pe5 = {0, 0.0085f, 0.0099f, 0.0128f, 0.0113f, 0.011f, 0.0113f, 0.0227f, 0.0383f, 0.0837f, 0.1007f,
                   0.1787f, 0.1021f, 0.0695f, 0.0326f, 0.0326f, 0.0199f, 0.017f, 0.0158f, 0.015f, 0.01f, 0.01f};
const Table pe6 = {0, 0.9452f, 0.0268f, 0.0167f, 0.0053f, 0.002f, 0.002f, 0.001f, 0.001f, 0.001f, 0.001f,
                   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const Table pe7 = {0, 0.6742f, 0.2378f, 0.044f, 0.0125f, 0.0071f, 0.0047f, 0.0024f, 0.0017f, 0.0014f, 0.0014f,
                   0.001f, 0.001f, 0.001f, 0.001f, 0.001f, 0.0005f, 0.0005f, 0.0003f, 0.0003f, 0.0003f, 0.0003f};
const Table pe8 = {0, 0, 0, 0, 0.0008f, 0.0027f, 0.0101f, 0.039f, 0.0753f, 0.1299f, 0.1766f,
                   0.1728f, 0.1476f, 0.0978f, 0.0529f, 0.0245f, 0.0089f, 0.0044f, 0.0011f, 0.0006f, 0.055f, 0};
const Table pe9 = {0, 0, 0.4257f, 0.4715f, 0.0792f, 0.0186f, 0.0017f, 0.0006f, 0.0009f, 0.0006f, 0.0004f,
                   0.0004f, 0.0002f, 0.0002f, 0.0002f, 0, 0, 0, 0, 0, 0, 0};
const Table pe10 = {0, 0, 0.0023f, 0.1143f, 0.4846f, 0.3131f, 0.056f, 0.0149f, 0.008f, 0.0023f, 0.0034f,
                    0, 0.0011f, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const Table pm2 = {0, 0.9999f, 0.0053f, 0.001f, 0.0003f, 0.0001f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const Table pm3 = {0, 0.9125f, 0.0258f, 0.0134f, 0.0072f, 0.0064f, 0.0022f, 0.002f, 0.0026f, 0.002f, 0.002f,
                   0.0019f, 0.0018f, 0.0017f, 0.0016f, 0.0015f, 0.0014f, 0.0013f, 0.0012f, 0.0011f, 0.001f, 0.001f};
const Table pm4 = {0.1f, 0, 0, 0.6713f, 0.1634f, 0.0517f, 0.0153f, 0.0171f, 0.0068f, 0.0368f, 0.0027f,
                   0.0183f, 0.0005f, 0.0056f, 0.0002f, 0.005f, 0.0001f, 0.0016f, 0.0001f, 0.0029f, 0.0001f, 0.0009f};
const Table pm5 = {0, 0.1088f, 0.018f, 0.0252f, 0.0412f, 0.0753f, 0.1285f, 0.1904f, 0.193f, 0.1519f, 0.0442f,
                   0.0068f, 0.0077f, 0.0046f, 0.0024f, 0.0011f, 0.0006f, 0.0002f, 0, 0, 0, 0};
const Table pm6 = {0, 0.0001f, 0.001f, 0.0396f, 0.1403f, 0.5537f, 0.1127f, 0.0331f, 0.019f, 0.0234f, 0.0041f,
                   0.0002f, 0.0002f, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const Table pte1 = {0, 0.234f, 0.1802f, 0.1629f, 0.1334f, 0.1196f, 0.0832f, 0.052f, 0.0243f, 0.0052f, 0.0035f,
                    0.0017f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const Table pte2 = {0, 0.8969f, 0.028f, 0.0122f, 0.0122f, 0.0052f, 0.007f, 0.007f, 0.0087f, 0.005f, 0.0035f,
                    0.0027f, 0.0022f, 0.002f, 0.002f, 0.002f, 0.002f, 0.002f, 0.002f, 0.002f, 0.002f, 0.002f};
const Table pte3 = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.0053f, 0.0053f, 0.0213f, 0.0496f, 0.0674f, 0.094f,
                    0.1738f, 0.3617f, 0.2216f, 0, 0};
const Table ptm1 = {0, 0.1965f, 0.2f, 0.1772f, 0.1351f, 0.1123f, 0.0825f, 0.0544f, 0.0158f, 0.0158f, 0.0035f,
                    0.0035f, 0.0018f, 0.0018f, 0, 0, 0, 0, 0, 0, 0, 0};
const Table ptm2 = {0, 0.9054f, 0.0375f, 0.0125f, 0.0071f, 0.0056f, 0.0054f, 0.005f, 0.0049f, 0.0041f, 0.003f,
                    0.0027f, 0.0022f, 0.002f, 0.002f, 0.002f, 0.002f, 0.002f, 0.002f, 0.002f, 0.002f, 0.002f};
const Table ptm3 = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.0035f, 0.007f, 0.0404f, 0.0439f, 0.0649f, 0.1596f,
                    0.2877f, 0.393f, 0, 0};
const Table pth3 = {0, 0.456f, 0.0818f, 0.0494f, 0.0398f, 0.0391f, 0.0364f, 0.0335f, 0.0349f, 0.0261f, 0.0277f,
                    0.0216f, 0.0225f, 0.0211f, 0.0191f, 0.0159f, 0.0139f, 0.0159f, 0.0153f, 0.0159f, 0.0142f, 0.013f};
const Table pth4 = {0, 0.8388f, 0.0406f, 0.0217f, 0.0162f, 0.0134f, 0.0114f, 0.0094f, 0.0068f, 0.006f, 0.005f,
                    0.0045f, 0.004f, 0.0037f, 0.0035f, 0.0034f, 0.0032f, 0.0025f, 0.002f, 0.0015f, 0.001f, 0};
const Table pth5 = {0, 0.041f, 0.1189f, 0.1544f, 0.1558f, 0.1393f, 0.1229f, 0.0893f, 0.0703f, 0.0473f, 0.0285f,
                    0.0141f, 0.0083f, 0.0051f, 0.0016f, 0.0012f, 0.0009f, 0.0005f, 0.0003f, 0.0002f, 0.0002f, 0};
const Table pth6 = {0, 0, 0.4058f, 0.182f, 0.1187f, 0.0652f, 0.0475f, 0.0366f, 0.035f, 0.0241f, 0.0241f,
                    0.0183f, 0.0141f, 0.0109f, 0.0077f, 0.003f, 0.003f, 0.0016f, 0.0009f, 0.0009f, 0.0005f, 0.0005f};
const Table pth7 = {0, 0, 0.3066f, 0.0335f, 0.0434f, 0.048f, 0.0505f, 0.0799f, 0.1018f, 0.0877f, 0.0579f,
                    0.0463f, 0.0393f, 0.0323f, 0.0236f, 0.0186f, 0.0103f, 0.007f, 0.0037f, 0.0026f, 0.002f, 0};
const Table pth8 = {0, 0.076f, 0.068f, 0.057f, 0.063f, 0.065f, 0.066f, 0.059f, 0.058f, 0.054f, 0.052f,
                    0.05f, 0.044f, 0.039f, 0.038f, 0.039f, 0.034f, 0.035f, 0.034f, 0.034f, 0.031f, 0};
const Table p3h1 = {0, 0, 0.0087f, 0.0957f, 0.087f, 0.1304f, 0.1652f, 0.2261f, 0.1509f, 0.1304f, 0.0783f,
                    0.0087f, 0.0087f, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const Table p3h2 = {0, 0.98f, 0.01f, 0.01f, 0.005f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const Table p3h3 = {0, 0, 0, 0.0348f, 0.1565f, 0.2087f, 0.3652f, 0.1217f, 0.0522f, 0.0522f, 0.0087f,
                    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const Table p3h4 = {0, 0.5217f, 0.087f, 0.113f, 0.0957f, 0.0696f, 0.0435f, 0.0435f, 0.0087f, 0.0087f, 0,
                    0.0087f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const Table p3h5 = {0, 0, 0, 0, 0.5948f, 0.2241f, 0.1207f, 0.0517f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

constexpr float kRad = 57.29f;
constexpr int kMaxTracks = 500;

// Selected-track words of /WWTRKS/.
const float* five(int i) { return WWTRKS.rat(wwt::kCtP + 5 * i); }
const float* ecal_five(int n) { return WWTRKS.rat(wwt::kEcP + 5 * n); }
int ecal_place(int k) { return k >= 1 && k <= 500 ? WWTRKS.I(wwt::kEcOf + k) : 0; }

float lg(float x) { return x > 0 ? std::log10(x) : -20.0f; }

// The scored quantities of one track.
struct Track {
  int t = 0, i = 0, jet = 0;
  float p = 0, cost = 0, ecl = 0, e02 = 0, e05 = 0, etrk02 = 0, etrk05 = 0, mass02 = 0, eop = 0, dphi = 0;
  float dedxn = 0, dedx = 0, cosmis = 0, spl = -1, q = 0;
  int conv = 0, nb90 = 0, nblo = 0, nhit = 0, n3 = 0, n7 = 0, nmul = 0, inmu = 0, njt = 0, ieca = 0;
};

void cone(int t, float c, float& esum, int& nt, int& nc, int32_t* it, int32_t* ic) {
  int ierr = 0;
  WWISO("CTRK", t, c, esum, nt, nc, it, ic, ierr);
  if (ierr != 0) esum = 0, nt = nc = 0;
}

void measure(Track& k, const float* pvis, const int* conv) {
  qg::Blk c;
  c.fetch(qg::kCTRK, k.t);
  k.p = c.R(QGCRPA.JCP);
  k.q = c.R(QGCRPA.JCQ);
  k.cost = k.p > 0 ? c.R(QGCRPA.JCPZ) / k.p : 1.0f;
  k.ieca = c.I(QGCIPA.JCIECA);
  qg::Blk e;
  const bool has_ecal = k.ieca >= 1 && e.fetch(qg::kECAL, k.ieca);
  k.ecl = has_ecal && ecal_place(k.ieca) > 0 ? e.R(QGERPA.JEE) : 0.0f;
  k.conv = conv[k.i];
  const float* v = five(k.i);
  const double pv = std::sqrt(double(pvis[0]) * pvis[0] + double(pvis[1]) * pvis[1] + double(pvis[2]) * pvis[2]);
  if (pvis[3] < 0 || v[3] < 0 || !(pv > 0) || !(v[3] > 0)) k.cosmis = 999.0f;
  else k.cosmis = float(-(double(pvis[0]) * v[0] + double(pvis[1]) * v[1] + double(pvis[2]) * v[2]) / (v[3] * pv));
  static int32_t it[wwt::kMaxObjects], ic[wwt::kMaxObjects];
  int nt = 0, nc = 0;
  cone(k.t, 0.2f, k.e02, nt, nc, it, ic);
  double m[4] = {v[0], v[1], v[2], v[3]};
  for (int n = 0; n < nt; ++n)
    if (conv[it[n]] < 0.5) k.etrk02 += five(it[n])[3];
  for (int n = 0; n < nc; ++n) {
    if (WWTRKS.I(wwt::kEcDst + ic[n]) == k.ieca) continue;
    for (int w = 0; w < 4; ++w) m[w] += ecal_five(ic[n])[w];
  }
  const double m2 = m[3] * m[3] - m[0] * m[0] - m[1] * m[1] - m[2] * m[2];
  k.mass02 = m2 > 0 ? float(std::sqrt(m2)) : 0.0f;
  cone(k.t, 0.5f, k.e05, nt, nc, it, ic);
  for (int n = 0; n < nt; ++n) k.etrk05 += five(it[n])[3];
  k.eop = k.p > 0 ? k.ecl / k.p : 0.0f;
  if (has_ecal) {
    k.dphi = (c.R(QGCRPA.JCPHEC) - e.R(QGERPA.JEPHI)) * kRad;
    if (k.dphi > 180) k.dphi -= 360;
    else if (k.dphi < -180) k.dphi += 360;
    k.nb90 = e.I(QGEIPA.JENB90), k.nblo = e.I(QGEIPA.JENBLO);
  } else {
    k.dphi = 100.0f;
  }
  k.dedx = c.R(QGCRPA.JCDEDX);
  const float dded = c.R(QGCRPA.JCDDED);
  const int nhde = c.I(QGCIPA.JCNHDE);
  k.dedxn = dded > 0 ? k.dedx * (k.dedx - 9.87f) / (dded * 9.87f) : -999.0f;
  if (nhde <= 20) k.dedxn = 4.9f;
  if (nhde < 5) k.dedx = 4.9f;
  const int32_t mmsk = c.I(QGCIPA.JCMMSK);
  for (int b = 1; b <= 18; ++b) {
    if (b == 10 || JBIT(mmsk, b) == 0) continue;
    ++k.nhit;
    if (b < 10 ? b > 2 : b > 12) ++k.n3;
    if (b < 10 ? b > 6 : b > 15) ++k.n7;
  }
  int low = 0, high = 0;
  for (int b = 19; b <= 23; ++b) low += JBIT(mmsk, b);
  for (int b = 24; b <= 31; ++b) high += JBIT(mmsk, b);
  k.nmul = low + high;
  WWMUVR.R(2) = float(low), WWMUVR.R(3) = float(high);
  const int ihca = c.I(QGCIPA.JCIHCA);
  qg::Blk g, h;
  g.fetch(qg::kGNRL, 1);
  k.spl = -1.0f;
  if (ihca > 0 && ihca <= g.I(QGGIPA.JGNHCA) && h.fetch(qg::kHCAL, ihca)) {
    const uint32_t l14 = uint32_t(h.I(QGHIPA.JHNL14)), l58 = uint32_t(h.I(QGHIPA.JHNL58));
    int layers = 0;
    for (int b = 0; b < 4; ++b) layers += ((l14 >> (8 * b)) & 0xff) > 0, layers += ((l58 >> (8 * b)) & 0xff) > 0;
    layers += h.I(QGHIPA.JHNL90) > 0;
    if (layers > 0) k.spl = float(h.I(QGHIPA.JHNSTR)) / float(layers);
  }
  WWMUVR.R(4) = k.spl;
  const float phi = c.R(QGCRPA.JCPHI0) * 57.29578f;
  k.inmu = LLGMB(k.cost, phi) || LLGME(k.cost, phi) ? 1 : 0;
  k.jet = WWTRKS.I(wwt::kCtJet + k.i);
  k.njt = k.jet >= 1 && k.jet <= 3 ? IN3JET.I(k.jet) : 0;
}

// Bin rule of the identification tables: INT(x / w + o) within 1..22.
float at(const Table& t, float x, float w, float o) {
  const double v = double(x) / w + o;
  const int b = !(v < 22) ? 22 : v < 1 ? 1 : int(v);
  return t[std::max(1, std::min(b, 22)) - 1];
}
int bin22(float x, float w, float o) {
  const double v = double(x) / w + o;
  return !(v < 22) ? 22 : v < 1 ? 1 : std::max(1, int(v));
}

void triples() {
  for (int j = 1; j <= 3; ++j) {
    const int nj = IN3JET.I(j);
    if (nj < 3 || nj > 5) continue;
    int sel[5], dst[5];
    float q[5];
    for (int k = 0; k < nj; ++k) {
      sel[k] = IN3JET.I(4 + j + 4 * k);
      dst[k] = sel[k] >= 1 && sel[k] <= wwt::kMaxCt ? WWTRKS.I(wwt::kCtDst + sel[k]) : 0;
      qg::Blk c;
      q[k] = c.fetch(qg::kCTRK, dst[k]) ? c.R(QGCRPA.JCQ) : 0.0f;
    }
    for (int a = 0; a < nj; ++a)
      for (int b = a + 1; b < nj; ++b)
        for (int c = b + 1; c < nj; ++c) {
          // One unit of charge, the sum truncated as an integer; an undefined
          // or huge sum (a damaged block) is none.
          const float qs = q[a] + q[b] + q[c];
          if (!(std::fabs(qs) < 2.0f) || std::abs(int(qs)) != 1) continue;
          double s[4] = {0, 0, 0, 0};
          for (int x : {a, b, c})
            for (int w = 0; w < 4; ++w) s[w] += five(sel[x])[w];
          const double pt3 = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
          const double m2 = s[3] * s[3] - pt3 * pt3;
          const float m3 = m2 >= 0 ? float(std::sqrt(m2)) : 0.0f;
          float p4[4] = {float(s[0]), float(s[1]), float(s[2]), float(pt3)};
          const int32_t d3[3] = {dst[a], dst[b], dst[c]};
          float i02 = 0, t02 = 0, i05 = 0, t05 = 0;
          int ierr = 0;
          WWA1IS(p4, d3, 0.2f, i02, t02, ierr);
          WWA1IS(p4, d3, 0.5f, i05, t05, ierr);
          if (!(m2 >= 0 && m3 < 2.0f && pt3 > 2.5)) {
            BESTT.R(1566) = -9999.0f;
            continue;
          }
          const float ann = i05 - i02;
          const float terms[8] = {at(p3h1, float(pt3), 5, 2), at(p3h2, t02, 1, 2), at(p3h3, m3, 0.2f, 2),
                                  at(p3h4, ann, 5, 2), at(p3h5, float(nj), 1, 2), 1, 1, 1};
          float l3 = 0;
          for (int w = 0; w < 8; ++w) l3 += (BESTT.R(1598 + w) = lg(terms[w]));
          BESTT.R(1566) = l3;
          BESTT.R(26) = float(pt3), BESTT.R(27) = t02, BESTT.R(28) = m3, BESTT.R(29) = ann, BESTT.R(30) = float(nj);
          if (!(l3 > BESTT.R(1635))) continue;
          BESTT.I(10) = sel[a], BESTT.I(11) = sel[b], BESTT.I(12) = sel[c];
          BESTT.I(13) = dst[a], BESTT.I(14) = dst[b], BESTT.I(15) = dst[c];
          for (int w = 0; w < 4; ++w) BESTT.R(1620 + w) = p4[w];
          BESTT.R(1624) = t02, BESTT.R(1625) = ann, BESTT.R(1635) = l3, BESTT.R(1642) = t02 + ann;
          BESTT.R(1612) = 2 * (BESTT.R(1600) + BESTT.R(1601) + BESTT.R(1602));
          for (int w = 0; w < 8; ++w) BESTT.I(36 + w) = BESTT.I(26 + w);
          IN3JET.I(412) = j;
        }
  }
}

// The cone energy around a second-best candidate without the best one's
// track and cluster, at least 0.
float second_cone(int second, int best, float pbest, float c) {
  static int32_t it[wwt::kMaxObjects], ic[wwt::kMaxObjects];
  float esum = 0;
  int nt = 0, nc = 0;
  cone(second, c, esum, nt, nc, it, ic);
  qg::Blk b;
  const int ieca = b.fetch(qg::kCTRK, best) ? b.I(QGCIPA.JCIECA) : 0;
  for (int n = 0; n < nt; ++n)
    if (WWTRKS.I(wwt::kCtDst + it[n]) == best) esum -= pbest;
  for (int n = 0; n < nc; ++n)
    if (WWTRKS.I(wwt::kEcDst + ic[n]) == ieca) {
      qg::Blk e;
      if (e.fetch(qg::kECAL, ieca)) esum -= e.R(QGERPA.JEE);
    }
  return std::max(esum, 0.0f);
}

}  // namespace

void WWBEST() {
  for (int w = 1; w <= 2500; ++w) WWLPID.R(w) = 0.0f;
  BESTE.I(1) = BESTM.I(1) = 0;
  for (int w = 1; w <= 6; ++w) BESTT.I(w) = 0;
  BESTE.I(2) = BESTE.I(4) = BESTM.I(2) = BESTM.I(4) = 0;
  BESTT.I(1632) = 0;
  BESTE.R(536) = BESTM.R(535) = -100.0f;
  for (int w : {1608, 1609, 1610, 1633, 1635}) BESTT.R(w) = -100.0f;
  for (int w = 1; w <= 6; ++w) SECBES.R(w) = -100.0f;
  PPREF.PPBEST = -100.0f;
  for (int w : {1614, 1617, 1618, 1619, 1623}) BESTT.R(w) = 0.0f;
  WWLEPT.I(1) = 0, WWLEPT.I(wwlept::kTracks) = 0;
  WWTRKS.I(wwt::kMode) = 11100111;
  float pvis[5] = {};
  int ierr = 0;
  WWGCE(2, 0, pvis, ierr);
  const int n = std::min(WWTRKS.I(wwt::kNct), wwt::kMaxCt);
  static int conv[wwt::kMaxCt + 1];
  for (int i = 1; i <= n; ++i) {
    int ipart = 0, iconv = 0;
    float rconv = 0, rfirst = 0, qual = 0;
    IDGCON(WWTRKS.I(wwt::kCtDst + i), 0, ipart, rconv, rfirst, qual, iconv);
    conv[i] = iconv;
  }
  qg::Blk g;
  g.fetch(qg::kGNRL, 1);
  const int iexp = g.I(QGGIPA.JGIEXP), irun = g.I(QGGIPA.JGIRUN);
  float best_e = -100.0f, best_m = -100.0f, e05_e = -100.0f, e05_m = -100.0f;
  for (int i = 1; i <= n; ++i) {
    Track k;
    k.i = i, k.t = WWTRKS.I(wwt::kCtDst + i);
    qg::Blk c;
    if (k.t < 1 || k.t > kMaxTracks || !c.fetch(qg::kCTRK, k.t)) continue;
    const float p = c.R(QGCRPA.JCP), dp = c.R(QGCRPA.JCDP);
    if (!(p >= 1.0f && dp / p <= 0.5f)) continue;
    measure(k, pvis, conv);
    const int t = k.t;
    WWLKCM.R(i) = k.e02, WWLKCM.R(500 + i) = k.e05, WWLKCM.R(1000 + i) = k.etrk02, WWLKCM.R(1500 + i) = k.etrk05;
    WWLPID.R(i) = k.eop, WWLPID.R(500 + i) = k.dedxn, WWLPID.R(1000 + i) = float(k.nhit);
    WWLPID.R(1500 + i) = float(k.nmul), WWLPID.R(2000 + i) = float(k.n3);

    const float ac = std::fabs(k.cost);
    float e6 = at(pe8, k.dedxn, 0.5f, 12);
    if (iexp < 1000 && irun >= 9776 && irun <= 9899) e6 = 0.05f;
    const float e7 = k.conv <= 0 ? 0.977f : k.conv == 1 ? 0.017f : k.conv == 2 ? 0.0005f : 0.0001f;
    const float et[8] = {PPREF.ppdist(bin22(k.ecl, 5, 2), 1),
                         at(pe2, k.e02, 1, 2),
                         at(ac <= 0.79f ? pe3 : ac <= 0.815f ? pe4 : pe5, k.eop, 0.1f, 2),
                         at(pe6, float(k.n3), 1, 2),
                         at(pe7, std::fabs(k.dphi), 0.25f, 2),
                         e6,
                         e7,
                         at(ac < 0.815f ? pe9 : pe10, float(k.nb90), 1, 2)};
    const float mt[8] = {PPREF.ppdist(bin22(k.p, 5, 2), 2),
                         at(pm2, k.ecl, 5, 2),
                         at(pm3, k.e02, 1, 2),
                         at(pm4, k.spl, 0.5f, 2),
                         at(pm5, float(k.nhit), 1, 2),
                         k.inmu ? at(pm6, float(k.nmul), 1, 2) : 0.1f,
                         1,
                         1};
    float le = 0, lm = 0, eid = 0, mid = 0;
    for (int w = 0; w < 8; ++w) {
      const float a = BESTE.R(526 + w) = lg(et[w]);
      const float b = BESTM.R(525 + w) = lg(mt[w]);
      le += a, lm += b;
      if (w >= 2) eid += a;
      if (w >= 2 && w <= 5) mid += b;
    }
    BESTE.R(25 + t) = le, BESTM.R(24 + t) = lm, BESTT.R(48) = mid;
    WWLKCM.R(2000 + i) = WWLKCM.R(3000 + i) = eid;
    WWLKCM.R(2500 + i) = WWLKCM.R(3500 + i) = mid;
    const float lastE[10] = {k.ecl, k.e02, k.eop, float(k.n3), std::fabs(k.dphi), k.dedxn, float(k.conv),
                             float(k.nb90), float(k.nblo), k.dedx};
    for (int w = 0; w < 10; ++w) BESTE.R(6 + w) = lastE[w];
    const float lastM[7] = {k.p, k.ecl, k.e02, k.spl, float(k.nhit), k.inmu ? float(k.nmul) : -1.0f, float(k.n7)};
    for (int w = 0; w < 7; ++w) BESTM.R(5 + w) = lastM[w];

    const float h = k.p + k.e02 - k.etrk02, ann = k.e05 - k.e02;
    const float te[8] = {at(pte1, k.ecl, 5, 2), at(pte2, k.e02, 1, 2), at(pte3, eid, 1, 22), 1, 1, 1, 1, 1};
    const float tm[8] = {at(ptm1, k.p, 5, 2), at(ptm2, k.e02, 1, 2), at(ptm3, mid, 1, 22), 1, 1, 1, 1, 1};
    const float th[8] = {1, 1, at(pth3, ann, 1, 2), at(pth4, k.etrk02, 1, 2), at(pth5, h, 5, 2),
                         at(pth6, float(k.njt), 1, 2), at(pth7, k.mass02, 0.1f, 2), at(pth8, k.cosmis, 0.1f, 12)};
    float lte = 0, ltm = 0, lth = 0;
    for (int w = 0; w < 8; ++w) {
      lte += (BESTT.R(1577 + w) = lg(te[w]));
      ltm += (BESTT.R(1567 + w) = lg(tm[w]));
      lth += (BESTT.R(1588 + w) = lg(th[w]));
    }
    BESTT.R(65 + t) = lte, BESTT.R(565 + t) = ltm, BESTT.R(1065 + t) = lth;
    BESTT.R(1613) = WWLKCM.R(4500 + i) = BESTT.R(1592) + BESTT.R(1593) + BESTT.R(1594);
    BESTT.R(16) = k.p, BESTT.R(17) = BESTT.R(47) = k.e02, BESTT.R(18) = ann, BESTT.R(19) = k.etrk02;
    BESTT.R(20) = h, BESTT.R(46) = k.p;

    // Electron: best and second best.
    if (le > best_e && k.ecl > 5.0f) {
      BESTE.I(2) = BESTE.I(1), BESTE.I(3) = BESTE.I(4);
      SECBES.R(3) = best_e, SECBES.R(2) = BESTE.R(536), SECBES.R(5) = e05_e, SECBES.R(7) = BESTE.R(539);
      best_e = le;
      BESTE.I(1) = t, BESTE.I(4) = i, BESTE.R(536) = k.ecl, BESTE.R(537) = k.p;
      BESTE.R(539) = k.e02, BESTE.R(540) = k.q;
      e05_e = k.e05;
      for (int w = 0; w < 10; ++w) BESTE.R(16 + w) = BESTE.R(6 + w);
      IN3JET.I(406) = k.jet;
    } else if (le > SECBES.R(3) && k.ecl > 5.0f) {
      BESTE.I(2) = t, BESTE.I(3) = i;
      SECBES.R(2) = k.ecl, SECBES.R(3) = le, SECBES.R(5) = k.e05, SECBES.R(7) = k.e02;
    }
    // Muon.
    if (lm > best_m && k.p > 5.0f) {
      BESTM.I(2) = BESTM.I(1), BESTM.I(3) = BESTM.I(4);
      SECBES.R(4) = best_m, SECBES.R(1) = BESTM.R(535), SECBES.R(6) = e05_m, SECBES.R(8) = BESTM.R(537);
      best_m = lm;
      BESTM.I(1) = t, BESTM.I(4) = i, BESTM.R(535) = k.p, BESTM.R(536) = k.ecl, BESTM.R(537) = k.e02;
      e05_m = k.e05;
      for (int w = 0; w < 7; ++w) BESTM.R(15 + w) = BESTM.R(5 + w);
      IN3JET.I(407) = k.jet;
    } else if (lm > SECBES.R(4) && k.p > 5.0f) {
      BESTM.I(2) = t, BESTM.I(3) = i;
      SECBES.R(1) = k.p, SECBES.R(4) = lm, SECBES.R(6) = k.e05, SECBES.R(8) = k.e02;
    }
    // Tau to electron and to muon.
    if (lte > BESTT.R(1608) && k.ecl > 1.0f) {
      BESTT.I(1) = t, BESTT.I(7) = i, BESTT.R(1608) = lte, BESTT.R(1614) = k.ecl, BESTT.R(1615) = k.p;
      BESTT.R(1636) = k.e02, BESTT.R(1639) = k.e05, IN3JET.I(408) = k.jet;
    }
    if (ltm > BESTT.R(1609) && k.p > 1.0f) {
      BESTT.I(2) = t, BESTT.I(8) = i, BESTT.R(1609) = ltm, BESTT.R(1616) = k.ecl, BESTT.R(1617) = k.p;
      BESTT.R(1637) = k.e02, BESTT.R(1640) = k.e05, IN3JET.I(409) = k.jet;
    }
    PPREF.PPBEST = h;
    // Tau to one hadron.
    if ((k.p > 2.0f || h > 5.0f) && k.mass02 < 2.0f && k.conv < 2 && ac < 0.94f) {
      const float cone = k.etrk02 + k.e05 - k.e02;
      if (lth > BESTT.R(1610)) {
        BESTT.R(1633) = BESTT.R(1610), BESTT.I(1631) = BESTT.I(9), BESTT.I(1632) = BESTT.I(3);
        BESTT.R(1634) = BESTT.R(1618), BESTT.R(1630) = BESTT.R(1638), BESTT.R(1629) = BESTT.R(1641);
        BESTT.I(3) = t, BESTT.I(9) = i, BESTT.R(1610) = lth, BESTT.R(1618) = h, BESTT.R(1619) = k.p;
        BESTT.R(1638) = k.etrk02, BESTT.R(1641) = cone, BESTT.R(1587) = k.mass02, IN3JET.I(411) = k.jet;
      } else if (lth > BESTT.R(1633)) {
        BESTT.R(1629) = cone, BESTT.R(1630) = k.etrk02, BESTT.I(1631) = i, BESTT.I(1632) = t;
        BESTT.R(1633) = lth, BESTT.R(1634) = h;
      }
    }
  }
  triples();
  if (BESTM.I(4) != 0 && BESTM.I(3) != 0) {
    SECBES.R(6) = second_cone(BESTM.I(2), BESTM.I(1), BESTM.R(535), 0.5f);
    SECBES.R(8) = second_cone(BESTM.I(2), BESTM.I(1), BESTM.R(535), 0.2f);
  }
  if (BESTE.I(4) != 0 && BESTE.I(3) != 0) {
    SECBES.R(5) = second_cone(BESTE.I(2), BESTE.I(1), BESTE.R(537), 0.5f);
    SECBES.R(7) = second_cone(BESTE.I(2), BESTE.I(1), BESTE.R(537), 0.2f);
  }
}

void WWA1IS(const float* p4, const int32_t* itrk, float cone, float& eiso, float& etrk, int& ierr) {
  eiso = etrk = 0;
  ierr = 0;
  if (!(p4[3] > 0)) return;
  int ieca[3] = {0, 0, 0};
  for (int k = 0; k < 3; ++k) {
    qg::Blk c;
    if (c.fetch(qg::kCTRK, itrk[k])) ieca[k] = c.I(QGCIPA.JCIECA);
  }
  for (int n = 1; n <= std::min(WWTRKS.I(wwt::kNct), wwt::kMaxCt); ++n) {
    const int t = WWTRKS.I(wwt::kCtDst + n);
    qg::Blk c;
    if (t == itrk[0] || t == itrk[1] || t == itrk[2] || !c.fetch(qg::kCTRK, t)) continue;
    const float p = c.R(QGCRPA.JCP);
    if (!(p > 0)) continue;
    double cs = (c.R(QGCRPA.JCPX) * p4[0] + c.R(QGCRPA.JCPY) * p4[1] + c.R(QGCRPA.JCPZ) * p4[2]) / (double(p4[3]) * p);
    cs = std::max(-1.0, std::min(1.0, cs));
    if (std::acos(cs) < cone) eiso += p, etrk += p;
  }
  const double th = std::acos(std::max(-1.0, std::min(1.0, double(p4[2]) / p4[3])));
  double ph = std::atan2(p4[1], p4[0]);
  if (ph < 0) ph += 2 * M_PI;
  for (int n = 1; n <= std::min(WWTRKS.I(wwt::kNec), wwt::kMaxEc); ++n) {
    const int k = WWTRKS.I(wwt::kEcDst + n);
    qg::Blk e;
    if (k == ieca[0] || k == ieca[1] || k == ieca[2] || !e.fetch(qg::kECAL, k)) continue;
    const double t2 = e.R(QGERPA.JETHET), p2 = e.R(QGERPA.JEPHI);
    double cs = std::sin(th) * std::sin(t2) * std::cos(ph - p2) + std::cos(th) * std::cos(t2);
    cs = std::max(-1.0, std::min(1.0, cs));
    if (std::acos(cs) < cone) eiso += e.R(QGERPA.JEE);
  }
}

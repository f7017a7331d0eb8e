// The cut masks of the l nu l nu selection: two-jet events by lepton-
// identification class, one-jet events in three variants, three-jet events
// as two leptons and a photon.
#include <algorithm>
#include <cmath>

#include "fortran/intrinsics.hpp"
#include "physics/wpairs/wwll.hpp"

using fortran::nint;

using namespace wwll;

namespace {

float n2(int w) { return WWLLN2.R(w); }
float d2(int w) { return WWLL2D.R(w); }
float d3(int w) { return WWLL3D.R(w); }
float div0(float a, float b) { return b != 0.0f ? a / b : 0.0f; }
float px(int j) { return n2(kPx1 + 5 * (j - 1)); }
float py(int j) { return n2(kPx1 + 5 * (j - 1) + 1); }
float pz(int j) { return n2(kPx1 + 5 * (j - 1) + 2); }
float en(int j) { return n2(kPx1 + 5 * (j - 1) + 3); }
float ms(int j) { return n2(kPx1 + 5 * (j - 1) + 4); }
float pt(int j) { return std::sqrt(px(j) * px(j) + py(j) * py(j)); }
float cth(int j) { return div0(pz(j), std::sqrt(px(j) * px(j) + py(j) * py(j) + pz(j) * pz(j))); }

// The tile test of the two-jet cuts: a fired sector along the missing pT.
bool tile_fires(float r15) {
  int f = 0;
  if (r15 < 1.0f) {
    if (WWMIP.I(1) != 0 || WWMIP.I(2) != 0) WWMPDI(45, f);
  } else if (WWMIP.I(2) != 0) {
    WWMPDI(5, f);
  }
  return f == 1;
}

int vertex_count(int h1, int h2) {
  const float acsmax = d2(1), acsmin = d2(2);
  const float max1 = std::max(n2(kSihi1), n2(kSiho1)), max2 = std::max(n2(kSihi2), n2(kSiho2));
  const float min1 = std::min(n2(kSihi1), n2(kSiho1)), min2 = std::min(n2(kSihi2), n2(kSiho2));
  int n = 0;
  if (n2(kOpmx) > WWLLCT.R(kOpmxCut) && acsmax < 0.96f) n = 1;
  else n = std::min(h1, h2) > 3 ? 1 : 0;
  if (max1 > 0.5f && max2 > 0.5f) n += 2;
  if (min1 > 0.5f || min2 > 0.5f) n += 4;
  if ((h1 > 3 && max1 > 0.5f) || (h2 > 3 && max2 > 0.5f)) n += 8;
  if (acsmin > 0.9f && acsmax > 0.95f && std::max(h1, h2) > 3) n += 16;
  if (acsmin > 0.95f) n += 32;
  return n;
}

// The forward object of the one-jet cuts and its azimuth.
bool forward_object(float& phi) {
  if (n2(kNvemu) > 0.5f && std::fabs(n2(kCosvmu)) > 0.95f) {
    phi = n2(kPhivmu);
    return true;
  }
  if (n2(kNlecal) - n2(kNecal1) > 0.5f && std::fabs(n2(kCosthe)) > 0.95f) {
    phi = n2(kPhie);
    return true;
  }
  if (n2(kNveha) > 0.5f && std::fabs(n2(kCosvha)) > 0.95f) {
    phi = n2(kPhivha);
    return true;
  }
  return false;
}

// The tests the three one-jet variants share.
struct OneJet {
  float c, xt;
  bool fwd;
  float fphi;
  int tof, si, tile;
  OneJet() {
    const float eb = n2(kEbeam);
    c = cth(1);
    xt = div0(pt(1), eb);
    fphi = 0.0f;
    fwd = forward_object(fphi);
    const float st = std::sin(std::acos(std::clamp(c, -1.0f, 1.0f)));
    const float tof1 = n2(kTof1);
    tof = std::fabs(c) < 0.82f && (tof1 < -900.0f || !(std::fabs(tof1 - div0(7.8f, st)) <= 20.0f)) ? 64 : 0;
    si = std::fabs(c) < 0.9f && std::max(n2(kSihi1), n2(kSihi2)) < 0.5f ? 128 : 0;
    tile = xt < 0.25f && (WWMIP.I(1) != 0 || WWMIP.I(2) != 0) ? 256 : 0;
  }
  int opmx() const { return n2(kOpmx) > 2.792527f ? 32 : 0; }
  int ecal16() const { return n2(kNecal1) <= 0.5f || (n2(kPid1) <= 0.5f && n2(kEcal1) <= 5.0f) ? 16 : 0; }
};

}  // namespace

void WWLLCU(int iw, int& mask) {
  auto cut = [iw](int c) { return wwll::card(c, iw); };
  const float eb = n2(kEbeam);
  const float acsmax = d2(1), acsmin = d2(2), x1 = d2(3), x2 = d2(4), rsum = d2(5), rmvis = d2(6), rmmis = d2(7);
  const float acol = d2(8), acop = d2(9), xt = d2(10), cosmip = d2(11), xa = d2(12), cosmia = d2(13);
  const float rgam = d2(14), sqsp = d2(15), r1 = d2(16), r15 = d2(17), r23 = d2(18);
  const int h1 = WWLL2D.I(19), h2 = WWLL2D.I(20);
  const float nc1 = n2(kNctrk1), nc2 = n2(kNctrk1 + 1);
  const float pid1 = n2(kPid1), pid2 = n2(kPid1 + 1);
  const float ne1 = n2(kNecal1), ne2 = n2(kNecal1 + 1);
  const float ec1 = n2(kEcal1), ec2 = n2(kEcal1 + 1);
  const float c1 = cth(1), c2 = cth(2);
  mask = 0;
  if (acop < cut(kAcop)) mask += 1;
  if (acol < cut(kAcol)) mask += 2;
  if (xt < cut(kXt)) mask += 4;
  float f = 0.0001f;
  if (nc1 < 0.5f) f = std::max(f, x1);
  if (nc2 < 0.5f) f = std::max(f, x2);
  const float dsp = sqsp - 91.19f;
  if (rsum < cut(kRsum) || acsmax > cut(kAmax) || acsmin > cut(kAmin) || rmvis < cut(kMvis) ||
      std::fabs(rmmis - 91.19f) < cut(kZcut) || rgam > cut(kRgam) ||
      (acop < cut(kSpac) && cut(kSpmi) < dsp && dsp < cut(kSpma)) || x1 < cut(kX1) || x2 < cut(kX2) ||
      (f > 0.8f && (acop < 30.0f || acol < 15.0f)))
    mask += 8;
  const bool btb = acop <= cut(kBtb);
  if ((btb && std::fabs(cosmia) > cut(kCosa)) || (!btb && std::fabs(cosmip) > cut(kCosp))) mask += 16;
  if (btb && xa < cut(kXa)) mask += 32;
  if (n2(kNlctrk) - nc1 - nc2 > cut(kExtr)) mask += 64;
  if (std::min(nc1, nc2) < 0.5f &&
      ((nc1 < 0.5f && std::fabs(c1) < 0.85f) || (nc2 < 0.5f && std::fabs(c2) < 0.85f)))
    mask += 128;
  if (r23 < 1.0f && tile_fires(r15)) mask += 256;
  if (xt < 0.25f && n2(kNveha) > 0.5f && std::fabs(n2(kCosvha)) > 0.95f) mask += 512;
  const float eclus1 = n2(kEclus1);
  if (eclus1 <= 5.0f && pid1 * pid2 <= 0.5f &&
      (eclus1 < WWLLCT.R(kEclusCut) || n2(kNlecal) < 1.5f || std::max(ne1, ne2) < 0.5f ||
       (std::min(ne1, ne2) < 0.5f && pid1 < 0.5f && pid2 < 0.5f)))
    mask += 1024;
  if (div0(std::max(ec1, ec2), eb) > 0.925f || div0(ec1 + ec2, 2.0f * eb) > 0.85f) mask += 2048;
  if (vertex_count(h1, h2) == 0) mask += 4096;
  const bool hits1 = h1 > 3 || WWLL2D.I(21) > 0, hits2 = h2 > 3 || WWLL2D.I(22) > 0;
  if (!(hits1 && hits2) && n2(kOpmx) > WWLLCT.R(kOpmxCut + 1)) mask += 8192;
  if ((n2(kNvemu) > 0.5f && std::fabs(n2(kCosvmu)) > 0.95f) || n2(kNvswmp) > 0.5f) mask += 16384;
  if (r23 < 1.0f && ((WWMIP.I(2) != 0 && n2(kQtile5) > 2499.5f) || n2(kEgcmax) > 5.0f)) mask += 32768;
  if (n2(kXswfd) > 0.8f) mask += 65536;
  if (xt >= cut(kXt) && r1 < 1.0f) mask += 131072;
  int irej = 0;
  WWDQ12(irej);
  if (irej == 1) mask += 262144;
  if (std::max(ms(1), ms(2)) > 15.0f) mask += 524288;
  if (rsum < 0.08f) mask += 1048576;
}

void WWLLDJ(int32_t* masks) {
  for (int k = 0; k < 6; ++k) masks[k] = -1;
  const float pid1 = n2(kPid1), pid2 = n2(kPid1 + 1);
  const int prod = nint(pid1) * nint(pid2);
  const bool in[6] = {true,
                      prod == 2,
                      nint(pid1 * pid2) == 0 && pid1 + pid2 > 0.5f,
                      pid1 + pid2 < 0.5f,
                      prod == 1 || prod == 4,
                      pid1 + pid2 > 0.5f};
  for (int c = 1; c <= 6; ++c)
    if (in[c - 1]) WWLLCU(c, masks[c - 1]);
}

void WWCSIG(float& s1, float& s2) {
  const float eb = n2(kEbeam);
  float* s[2] = {&s1, &s2};
  for (int i = 1; i <= 2; ++i) {
    const float ks = n2(kKsig1 + i - 1);
    float si = std::fabs(ks);
    const float ptj = pt(i);
    if (nint(n2(kNctrk1 + i - 1)) == 1 && ks != 0.0f && ptj > 0.0f) {
      const float ki = std::copysign(0.001305f / (2.0f * ptj), ks);
      const float ti = std::acos(std::clamp(cth(i), -1.0f, 1.0f));
      const float kb = std::fabs(div0(0.001305f, 2.0f * std::sin(ti) * eb));
      const float v = (std::fabs(ki) + kb) / std::fabs(ki / ks);
      si = std::isfinite(v) ? std::min(v, 2.0f * std::fabs(ks)) : 2.0f * std::fabs(ks);
    }
    *s[i - 1] = si;
  }
}

void WWDQ12(int& irej) {
  irej = 0;
  const float q1 = n2(kQ1), q2 = n2(kQ1 + 1);
  if (!(q1 * q2 >= 0.5f) || !(d2(18) <= 1.0f) || std::max(n2(kNctrk1), n2(kNctrk1 + 1)) > 2.5f) return;
  float s1 = 0, s2 = 0;
  WWCSIG(s1, s2);
  if (!(std::min(s1, s2) >= 3.0f)) return;
  int n = 0, b = 0;
  for (int i = 1; i <= 2; ++i) {
    const float c = cth(i), q = n2(kQ1 + i - 1);
    if (!(std::fabs(c) > 0.9f && div0(n2(kEcal1 + i - 1), en(i)) > 0.5f)) continue;
    ++n;
    if (q * c / std::fabs(q) < -0.8f) ++b;
  }
  if (n == 0 || n == b) irej = 1;
}

void WWMPDI(int mode, int& iflag) {
  iflag = 0;
  float mx = -(px(1) + px(2)), my = -(py(1) + py(2));
  const float m = std::sqrt(mx * mx + my * my);
  if (!(m > 0.0f) || (mode != 5 && mode != 45)) return;
  mx /= m, my /= m;
  const uint32_t w = uint32_t(WWMIP.I(3)) | uint32_t(WWMIP.I(4));
  auto toward = [mx, my](float adeg) {
    const float a = adeg / 57.29578f;
    return mx * std::cos(a) + my * std::sin(a) > 0.49999997f;
  };
  for (int q = 1; q <= 4; ++q)
    if ((w >> (q + 7)) & 1u && (toward((q - 1) * 90.0f) || toward(q * 90.0f))) {
      iflag = 1;
      return;
    }
  if (mode != 45) return;
  for (int k = 1; k <= 8; ++k)
    if ((w >> (k - 1)) & 1u && (toward((k - 1) * 45.0f) || toward(k * 45.0f))) {
      iflag = 1;
      return;
    }
}

void WWLC1A(int& mask) {
  const OneJet o;
  mask = 0;
  if (std::fabs(o.c) > 0.82f) mask += 1;
  if (o.xt < 0.25f) mask += 2;
  if (!o.fwd) mask += 4;
  if (o.fwd) {
    const float cd = std::clamp(div0(std::sin(o.fphi) * py(1) + std::cos(o.fphi) * px(1), pt(1)), -0.9999999f,
                                0.9999999f);
    if (180.0f - std::acos(cd) * 180.0f / 3.1415927f < 10.0f) mask += 8;
  }
  mask += o.ecal16() + o.opmx() + o.tof + o.si + o.tile;
}

void WWLC1B(int& mask) {
  const OneJet o;
  mask = 0;
  if (std::fabs(o.c) > 0.82f) mask += 1;
  float s = 0.0f;
  WWLLX1(0.3f, s);
  if (s < 1.0f) mask += 2;
  if (!o.fwd && WWMIP.I(1) == 0 && WWMIP.I(2) == 0) mask += 4;
  mask += o.ecal16() + o.opmx() + o.tof + o.si;
}

void WWLC1C(int& mask) {
  const OneJet o;
  mask = 0;
  if (std::fabs(o.c) > 0.9f) mask += 1;
  if (o.xt < 0.2f) mask += 2;
  if (n2(kNctrk1) < 1.5f) mask += 4;
  if (ms(1) < 3.0f) mask += 8;
  if (n2(kNecal1) <= 0.5f || n2(kPid1) <= 0.5f) mask += 16;
  mask += o.opmx() + o.tof + o.si + o.tile;
  if (n2(kNlctrk) - n2(kNctrk1) > 0.5f) mask += 512;
}

void WWLLMJ(int& ipass, int32_t* masks) {
  masks[0] = masks[1] = masks[2] = 0;
  WWLC1A(masks[0]);
  WWLC1B(masks[1]);
  WWLC1C(masks[2]);
  ipass = masks[0] == 0 || masks[1] == 0 || masks[2] == 0 ? 1 : 0;
}

void WWKSIG(float& s) {
  s = 0.0001f;
  int j[3], n = 0;
  for (int k = 1; k <= 3; ++k)
    if (n2(kNctrk1 + k - 1) > 0.5f) j[n++] = k;
  if (n != 2 || !(n2(kQ1 + j[0] - 1) * n2(kQ1 + j[1] - 1) > 0.5f)) return;
  s = std::min(std::fabs(n2(kKsig1 + j[0] - 1)), std::fabs(n2(kKsig1 + j[1] - 1)));
}

void WWLLC3(int& mask) {
  const float eb = n2(kEbeam);
  const float w2 = d3(2), w7 = d3(7), w12 = d3(12), w13 = d3(13), w14 = d3(14), w15 = d3(15), w16 = d3(16),
              w21 = d3(21);
  const int w19 = WWLL3D.I(19), w20 = WWLL3D.I(20);
  float s05 = 0, s15 = 0, s23 = 0, ks = 0;
  WWLLX3(0.05f, s05);
  WWLLX3(0.15f, s15);
  WWLLX3(0.23f, s23);
  WWKSIG(ks);
  mask = 0;
  if (n2(kXswfd) > 0.8f || div0(n2(kEclus1), eb) > 0.9f) mask += 1;
  if (w16 < 0.05f) mask += 2;
  if (w2 > wwll::card(kAcol, 7)) mask += 4;
  if (std::fabs(w14) > wwll::card(kCosp, 7)) mask += 8;
  if (s23 < 1.0f && ((s15 < 1.0f && WWMIP.I(1) != 0) || WWMIP.I(2) != 0)) mask += 16;
  if ((n2(kNvemu) > 0.5f && std::fabs(n2(kCosvmu)) > 0.95f) || n2(kNvswmp) > 0.5f) mask += 32;
  if (n2(kNlctrk) - n2(kNctrk1) - n2(kNctrk1 + 1) - n2(kNctrk1 + 2) > 0.5f) mask += 64;
  int v = n2(kOpmx) > WWLLCT.R(kOpmxCut) ? 4 : 0;
  for (int k = 1; k <= 3; ++k)
    if (nint(n2(kNhcv1 + k - 1)) % 100 > 3) ++v;
  if (v == 0) mask += 128;
  if (w7 < 185.0f && w19 != 2) mask += 256;
  if (w7 >= 185.0f && n2(kOpmx) > 2.8797934f) mask += 512;
  if (w7 < 180.0f && w19 == 2 && 0.8f * std::fabs(w13) < std::fabs(w12)) mask += 1024;
  if (w7 >= 180.0f && w7 < 185.0f && w19 == 2 && w15 < 5.0f) mask += 2048;
  if (w7 < 185.0f && w21 < 0.015f) mask += 4096;
  if (w7 < 185.0f && ks > 3.0f) mask += 8192;
  if (n2(kEclus1) < WWLLCT.R(kEclusCut) || n2(kNlecal) < 1.5f || w20 < 1) mask += 16384;
  if (w16 >= 0.05f && s05 < 1.0f) mask += 32768;
  if (w16 < 0.25f && n2(kNveha) > 0.5f && std::fabs(n2(kCosvha)) > 0.95f) mask += 65536;
  if (div0(en(1) + en(2) + en(3), 2.0f * eb) < 0.08f) mask += 131072;
}

void WWLLTJ(int& ipass, int& mask) {
  WWLLC3(mask);
  ipass = mask == 0 ? 1 : 0;
}

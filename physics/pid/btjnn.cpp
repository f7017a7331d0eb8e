// The b-tagging networks: the vertex network of a secondary vertex (the
// fixed 2-D network or the layered family), the track networks of the
// vertex's jet with the vertex charge, and the mass-cut value.
#include <algorithm>
#include <cmath>
#include <vector>

#include "dst/blk.hpp"
#include "dst/dst.hpp"
#include "dst/fixups/fixups.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "kernlib/kernlib.hpp"
#include "physics/pid/bt.hpp"
#include "physics/pid/btnn.hpp"
#include "physics/pid/btvx.hpp"

namespace bt::nn {

namespace {

Layered make(int nnet, std::initializer_list<std::initializer_list<int>> nodes, const float* co, const float* th,
             int nco, int nth) {
  Layered f{};
  f.nnet = nnet;
  f.co = co, f.th = th, f.nco = nco, f.nth = nth;
  int k = 0, ic = 1, it = 1;
  for (const auto& n : nodes) {
    int l = 0;
    for (int v : n) f.nnode[k][l++] = v;
    f.nlay[k] = l - 1;
    f.ico1[k] = ic;
    f.ith1[k] = it;
    f.tempn[k] = 1.0f;
    for (int q = 0; q + 1 < l; ++q) {
      ic += f.nnode[k][q] * f.nnode[k][q + 1];
      it += f.nnode[k][q + 1];
    }
    ++k;
  }
  return f;
}

}  // namespace

const Layered& jno3() {
  static const Layered f = make(10,
                                {{4, 6, 1}, {5, 8, 1}, {9, 16, 1}, {5, 8, 1}, {5, 8, 1}, {5, 8, 1}, {5, 8, 1},
                                 {4, 6, 1}, {5, 8, 1}, {9, 16, 1}},
                                kJno3Co, kJno3Th, kJno3Weights, kJno3Thresholds);
  return f;
}

const Layered& qvtn() {
  static const Layered f = make(15,
                                {{4, 6, 1}, {4, 6, 1}, {4, 6, 1}, {6, 8, 1}, {6, 8, 1}, {6, 8, 1}, {6, 8, 1, 1},
                                 {6, 8, 1, 1}, {6, 8, 1, 1}, {3, 5, 1}, {3, 5, 1}, {4, 6, 1}, {4, 6, 1}, {4, 6, 1},
                                 {4, 6, 1}},
                                kQvtnCo, kQvtnTh, kQvtnWeights, kQvtnThresholds);
  return f;
}

float layered(const Layered& f, int k, const float* x, int maxnode) {
  if (k < 1 || k > f.nnet) return 0.0f;
  const int n = k - 1;
  float cur[16] = {}, nxt[16] = {};
  const int n0 = std::min(f.nnode[n][0], maxnode);
  for (int i = 0; i < n0; ++i) cur[i] = std::isfinite(x[i]) ? x[i] : 0.0f;
  int ic = f.ico1[n] - 1, it = f.ith1[n] - 1, nin = n0;
  for (int l = 0; l < f.nlay[n]; ++l) {
    const int nout = std::min(f.nnode[n][l + 1], maxnode);
    for (int j = 0; j < nout; ++j) {
      double a = it < f.nth ? f.th[it] : 0.0;
      ++it;
      for (int i = 0; i < nin; ++i, ++ic) a += (ic < f.nco ? f.co[ic] : 0.0) * cur[i];
      nxt[j] = float((1 + std::tanh(a / f.tempn[n])) / 2);
    }
    std::copy(nxt, nxt + nout, cur);
    nin = nout;
  }
  return cur[0];
}

}  // namespace bt::nn

using namespace bt::vx;

namespace {

using qg::Blk;

constexpr float kSigmin[5] = {5.0f, 5.0f, 5.0f, 3.0f, 3.0f};

float prim_sig(int base, int t) { return t >= 1 && t <= kMaxTracks ? BTPRIM.R(base + t) : 0.0f; }

bool has_silicon(const Blk& c) {
  return c.I(QGCIPA.JCSIH1) % 100000 != 0 || c.I(QGCIPA.JCSIH2) % 100000 != 0;
}

bool valid(int iv) { return iv >= 1 && iv <= std::min(nvxtot(), kMaxVx); }

bool in_vertex(int iv, int t) {
  for (int k = 1; k <= std::min(nvxtrk(iv), kMaxSlots); ++k)
    if (lvxtrk(k, iv) == t) return true;
  return false;
}

float signed_by(float out, float s) { return s < 0 ? -std::fabs(out) : std::fabs(out); }

}  // namespace

float BTJNSG(float a) { return std::tanh(a); }

void BTJNO(int itype, const float* x, float& out) {
  out = -1.0f;
  if (itype != 1 && itype != 2) return;
  out = 0.0f;
  if (!(x[1] >= 2.9f) || !(x[2] >= 5.0f)) return;
  const float* w = bt::nn::kJnoW + 80 * (itype - 1);
  const float* t = bt::nn::kJnoT + 11 * (itype - 1);
  double o = t[10];
  for (int i = 0; i < 10; ++i) {
    double a = t[i];
    for (int j = 0; j < 7; ++j) a += double(w[7 * i + j]) * (std::isfinite(x[j]) ? x[j] : 0.0f);
    o += double(w[70 + i]) * BTJNSG(float(a));
  }
  out = BTJNSG(float(o));
}

bool bt::nn::jno_inputs(int iv, float* x) {
  if (!valid(iv) || !(dlxyer(iv) > 0)) return false;
  for (int i = 0; i < 7; ++i) x[i] = 0;
  x[0] = pvx(iv)[4];
  x[1] = float(nvxtrk(iv));
  x[2] = std::fabs(dlxy(iv) / dlxyer(iv));
  const int j = ivxjet(iv);
  int x6 = 0;
  if (j >= 1 && j <= kMaxJets)
    for (int k = 1; k <= npv(j); ++k) {
      const int t = pvtrk(j, k);
      if (!in_vertex(iv, t) && in_primary_xy(t)) ++x6;
    }
  x[5] = float(x6);
  std::vector<float> s;
  for (int k = 1; k <= std::min(nvxtrk(iv), kMaxSlots); ++k) {
    const int t = lvxtrk(k, iv);
    Blk c;
    if (!c.fetch(qg::kCTRK, t) || !has_silicon(c)) continue;
    const float v = prim_sig(btpm::kD0Sig, t);
    s.push_back(std::isfinite(v) ? v : 0.0f);
  }
  std::sort(s.begin(), s.end(), [](float a, float b) { return a > b; });
  auto at = [&](size_t i) { return i < s.size() ? std::max(0.0f, s[i]) : 0.0f; };
  x[6] = at(1);
  x[3] = at(2);
  x[4] = at(3);
  for (int i = 0; i < 7; ++i)
    if (!std::isfinite(x[i])) x[i] = 0;
  return true;
}

void BTJNN(int itype, int iv, float& out) {
  if (!two_d() || BTVNET.I(btc::kVnet) > 3) {
    BTJNN3(itype, iv, BTVNET.I(btc::kVnet), out);
    return;
  }
  out = -99.0f;
  float x[7];
  if (!bt::nn::jno_inputs(iv, x)) return;
  BTJNO(itype, x, out);
  out = signed_by(out, dlxy(iv));
}

bool bt::nn::jnn3_inputs(int iv, int inet, float* x, float (*mass_cut)(int iv, int iq)) {
  if (inet < 1 || inet > 5) return false;
  if (!valid(iv)) return false;
  const int j = ivxjet(iv);
  if (j < 1 || j > kMaxJets) return false;
  float xp[3], vp[6];
  BTHPVX(j, xp, vp);
  if (nvxtrk(iv) < 3 || !(dl3der(iv) > 0)) return false;
  const float m = std::fabs(dl3d(iv) / dl3der(iv));
  if (!(m >= kSigmin[inet - 1])) return false;
  for (int i = 0; i < 9; ++i) x[i] = 0;
  x[0] = std::tanh(0.05f * m);
  if (inet > 3) {
    x[1] = mass_cut(iv, inet - 3);
    BTVTXR.R(12600 + 30 * inet + iv) = x[1];
    x[2] = std::tanh(std::fabs(dl3d(iv)));
  } else {
    x[1] = std::tanh(pvx(iv)[4] / 5);
    x[2] = float(ntrk(j) - nvxtrk(iv)) / 10;
  }
  x[3] = float(nvxtrk(iv)) / 10;
  const bool three = !two_d();
  if (inet > 1) {
    const int base = three ? btpm::k3Sig : btpm::kD0Sig;
    const int n = std::min(nvxtrk(iv), kMaxSlots);
    int worst = 0;
    float big = -1;
    for (int q = 1; q <= n; ++q) {
      const float s = std::fabs(prim_sig(base, lvxtrk(q, iv)));
      if (s > big) big = s, worst = q;
    }
    std::vector<int> list;
    for (int q = 1; q <= n; ++q)
      if (q != worst) list.push_back(lvxtrk(q, iv));
    float xs[3] = {0, 0, 0}, vs[6], chi2 = 0, prob = 0;
    if (!fit(int(list.size()), list.data(), xs, vs, chi2, prob)) return false;
    float dl = 0, dle = 0, chioff = 0;
    int ierr = 0;
    if (three)
      BTDEC3(xp, xs, vp, vs, jetp(j), dl, dle, chioff, ierr);
    else
      BTDECL(xp, xs, vp, vs, jetp(j), dl, dle, chioff, ierr);
    if (ierr != 0 || !(dle > 0)) return false;
    x[4] = std::tanh(0.05f * std::fabs(dl / dle));
    if (inet > 3 && dl * dl3d(iv) < 0) x[4] = -x[4];
  }
  if (inet == 3) {
    std::vector<float> st, sz;
    for (int q = 1; q <= ntrk(j); ++q) {
      const int t = trk(j, q);
      st.push_back(prim_sig(btpm::kD0Sig, t));
      sz.push_back(prim_sig(btpm::kZSig, t));
    }
    auto desc = [](std::vector<float>& v) {
      for (float& a : v)
        if (!std::isfinite(a)) a = 0;
      std::sort(v.begin(), v.end(), [](float a, float b) { return a > b; });
    };
    desc(st);
    desc(sz);
    auto at = [](const std::vector<float>& v, size_t i) { return i < v.size() ? v[i] : 0.0f; };
    x[5] = std::tanh(0.05f * at(st, 0));
    x[7] = std::tanh(0.05f * at(st, 1));
    x[6] = std::tanh(0.1f * at(sz, 0));
    x[8] = std::tanh(0.1f * at(sz, 1));
  }
  for (int i = 0; i < 9; ++i)
    if (!std::isfinite(x[i])) x[i] = 0;
  return true;
}

void BTJNN3(int itype, int iv, int inet, float& out) {
  using fortran::I;
  out = 0.0f;
  int k;
  if (!two_d()) {
    k = 7 * itype + inet - 7;
  } else {
    if (inet < 4) {
      REPORT("BTJNN3", 1, Severity::error,
             fortran::format("Attempt to use 3D vertex network with LBT3D=", I(5, BT2D3D.I(bt23::kMode))));
      return;
    }
    k = inet + 7 * itype - 5;
  }
  if (k < 1 || k > 10 || inet < 1 || inet > 5) {
    REPORT("BTJNN3", 2, Severity::error,
           fortran::format("Network", I(5, inet), " with vertex type", I(5, itype), " is undefined"));
    return;
  }
  float x[9];
  if (!bt::nn::jnn3_inputs(iv, inet, x, BTVMCR)) return;
  BTJNO3(k, x, out);
  out = signed_by(out, dl3d(iv));
}

void BTJNO3(int k, const float* x, float& out) { out = bt::nn::layered(bt::nn::jno3(), k, x, 16); }
void BTQVTN(int k, const float* x, float& out) { out = bt::nn::layered(bt::nn::qvtn(), k, x, 8); }

int bt::nn::qvtx_inputs(int iv, int iq, int t, float* x) {
  for (int i = 0; i < 6; ++i) x[i] = 0;
  if (!valid(iv) || iq < 1 || iq > 3) return 0;
  const int j = ivxjet(iv);
  Blk c;
  if (j < 1 || j > kMaxJets || t < 1 || t > kMaxTracks || !c.fetch(qg::kCTRK, t)) return 0;
  const bool three = !two_d();
  const float* pj = jetp(j);
  const double pjn = std::sqrt(double(pj[0]) * pj[0] + double(pj[1]) * pj[1] + double(pj[2]) * pj[2]);
  const float sgn = dl3d(iv) < 0 ? -1.0f : 1.0f;
  const double p = c.R(QGCRPA.JCP);
  x[0] = float(p / 45.6);
  const double dot = c.R(QGCRPA.JCPX) * pj[0] + c.R(QGCRPA.JCPY) * pj[1] + c.R(QGCRPA.JCPZ) * pj[2];
  const double cs = p * pjn > 0 ? dot / (p * pjn) : 1.0;
  x[1] = cs >= 1 || !std::isfinite(cs) ? 0.0f : float(std::sqrt(std::max(0.0, 1 - cs * cs)));
  const int flag = in_vertex(iv, t) ? 1 : 0;
  float b = 0, s = 0;
  int ierr = 0;
  BTDSIG(t, xvx(iv), vvx(iv), flag, b, s, ierr);
  x[2] = ierr == 0 && s > 0 ? std::tanh(0.1f * b / s) : 0.0f;
  if (three) {
    BTZSIG(t, xvx(iv), vvx(iv), flag, b, s, ierr);
    x[3] = ierr == 0 && s > 0 ? std::tanh(0.1f * b / s) : 0.0f;
  }
  x[4] = std::tanh(0.1f * prim_sig(btpm::kD0Sig, t));
  x[5] = std::tanh(0.1f * prim_sig(btpm::kZSig, t));
  for (int i = 0; i < 6; ++i) {
    if (!std::isfinite(x[i])) x[i] = 0;
    if (i >= 2) x[i] *= sgn;
  }
  if (!three) x[3] = x[4];
  return bt::nn::track_network(iq, bt::nn::silicon_class(t), three);
}

int bt::nn::silicon_class(int t) {
  int nrphi = 0, nz = 0, a1 = 0, a2 = 0, a3 = 0, a4 = 0;
  QGSIHI(t, nrphi, nz, a1, a2, a3, a4);
  return nrphi <= 0 || nz < 0 ? 0 : nz == 0 ? 1 : 2;
}

int bt::nn::track_network(int iq, int cls, bool three) { return three ? 3 * iq + cls - 2 : 2 * iq + 8 + (cls == 0 ? 0 : 1); }

void BTQVTX(int iv, int iq) {
  if (!valid(iv)) return;
  vxchg(iv) = vxcher(iv) = 0;
  const int j = ivxjet(iv);
  if (j < 1 || j > kMaxJets) return;
  double q = 0, e = 0;
  for (int k = 1; k <= ntrk(j); ++k) {
    const int t = trk(j, k);
    float x[6];
    const int kk = bt::nn::qvtx_inputs(iv, iq, t, x);
    if (kk == 0) continue;
    float y = 0;
    BTQVTN(kk, x, y);
    trknn(t, iv) = y;
    Blk c;
    c.fetch(qg::kCTRK, t);
    const float qq = c.R(QGCRPA.JCQ);
    if (std::isfinite(qq)) q += y * qq;
    e += y * (1 - y);
  }
  vxchg(iv) = float(q);
  vxcher(iv) = float(std::sqrt(std::max(e, 0.0)));
}

float BTVMCR(int iv, int iq) {
  BTQVTX(iv, iq);
  if (!valid(iv)) return 0.0f;
  const int j = ivxjet(iv);
  if (j < 1 || j > kMaxJets) return 0.0f;
  std::vector<int> tr;
  std::vector<float> y;
  for (int k = 1; k <= ntrk(j); ++k) {
    const int t = trk(j, k);
    if (t < 1 || t > kMaxTracks) continue;
    tr.push_back(t);
    y.push_back(trknn(t, iv));
  }
  const int n = int(tr.size());
  if (n == 0) return 0.0f;
  std::vector<int32_t> idx(n);
  SORTZV(y.data(), idx.data(), n, 1, 1, 0);
  double p[4] = {0, 0, 0, 0};
  for (int i = 0; i < n; ++i) {
    const int t = tr[idx[i] - 1];
    Blk c;
    if (!c.fetch(qg::kCTRK, t)) continue;
    const double pm = c.R(QGCRPA.JCP);
    p[0] += c.R(QGCRPA.JCPX), p[1] += c.R(QGCRPA.JCPY), p[2] += c.R(QGCRPA.JCPZ);
    p[3] += std::sqrt(pm * pm + 0.0194797851);
    if (p[3] * p[3] - p[0] * p[0] - p[1] * p[1] - p[2] * p[2] > 3.61) return y[idx[i] - 1];
  }
  return 0.0f;
}

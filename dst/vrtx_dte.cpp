// VRTX and ATRK blocks from the vertex finder's banks, with the primary
// vertex in GNRL and the vertex bits of the tracks; DTE blocks from the
// tile end-cap hits.
#include <cmath>

#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "dst/dst.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "dst/qg.hpp"
#include "zebra/zebra.hpp"
#include "dst/bank_words.hpp"

namespace {

using namespace zebra::bank;



int cx_vertex(int k) { return down(RCLINK.I(lk::kCX), k); }

// Integer word of a CTRK block updated in place.
template <typename F>
void update_track(int n, int pos, F f) {
  int v = 0, oki = 0, okr = 0;
  float r;
  QGFWRD("CTRK", n, pos, v, oki, 0, r, okr);
  if (oki) QGSWRD("CTRK", n, pos, f(v), oki, 0, 0.0f, okr);
}

}  // namespace

int qg::cx_primary_fit() {
  int lcx = RCLINK.I(lk::kCX);
  if (lcx <= 0) return 0;
  int lf = 0;
  for (int k = 1; k <= IQ(lcx - 2); ++k) {
    int v = cx_vertex(k);
    if (v > 0 && down(v, 1) > 0) lf = down(v, 1);
  }
  return lf;
}

std::array<qg::PrimaryWord, 11> qg::primary_words() {
  const auto& g = QGGRPA;
  return {{{g.JGVX, 1},
           {g.JGVY, 2},
           {g.JGVZ, 3},
           {g.JGVE11, 4},
           {g.JGVE21, 5},
           {g.JGVE22, 6},
           {g.JGVE31, 7},
           {g.JGVE32, 8},
           {g.JGVE33, 9},
           {g.JGVWXY, 11},
           {g.JGVW3D, 13}}};
}

void QGVRTX() {
  QGFUNS();
  if (RCLINK.I(lk::kCX) <= 0) {
    REPORT("QGVRTX", 1, Severity::info, "No CX header bank found");
    return;
  }
  int32_t giw[88] = {};
  float grw[55] = {};
  int gni = 0, gnr = 0;
  QGFBLK("GNRL", 1, 88, giw, gni, 55, grw, gnr);
  auto gI = [&](int pos, int32_t v) {
    if (pos >= 1 && pos <= 88) giw[pos - 1] = v;
  };
  auto gR = [&](int pos, float v) {
    if (pos >= 1 && pos <= 55) grw[pos - 1] = v;
  };
  int ntrk = 0;
  QGNBLK("CTRK", ntrk);
  for (int n = 1; n <= ntrk; ++n) {
    update_track(n, QGCIPA.JCVPAT, [](int v) { return v & 1; });
    update_track(n, QGCIPA.JCIVT1, [](int) { return 0; });
  }
  QGRBLK("VRTX");
  QGRBLK("ATRK");
  int nv = 0, na = 0;
  int ns = IQ(RCLINK.I(lk::kCX) - 2);
  for (int k = 1; k <= ns; ++k) {
    int v = cx_vertex(k);
    if (v <= 0) continue;
    int type = iword(v, 1), nt = iword(v, 2);
    // The track numbers the bank really holds, whatever its count says.
    auto tracks = [&](auto f) {
      int held = nd(cx_vertex(k)) - 2;
      for (int j = 0; j < nt && j < held; ++j) {
        int t = iword(cx_vertex(k), 3 + j);
        if (t >= 1 && t <= ntrk) f(t);
      }
    };
    int lf = down(v, 1);
    if (lf > 0) {
      for (auto [p, w] : qg::primary_words()) gR(p, rword(lf, w));
      tracks([](int t) { update_track(t, QGCIPA.JCVPAT, [](int w) { return w | 1; }); });
    }
    if (type < 100) continue;
    int ls = down(v, 3);
    if (type != 301 && type != 302 && ls > 0) {
      ++nv;
      int32_t iw[3] = {type, 1, nt};
      float rw[12];
      for (int e = 0; e < 12; ++e) rw[e] = rword(ls, 1 + e);
      int32_t biw[3] = {};
      float brw[12] = {};
      const int ip[3] = {QGVIPA.JVTYPE, QGVIPA.JVALGO, QGVIPA.JVNCTR};
      const int rp[12] = {QGVRPA.JVCSRP, QGVRPA.JVD0,  QGVRPA.JVFLEN, QGVRPA.JVSD0, QGVRPA.JVCSVP, QGVRPA.JVDXY,
                          QGVRPA.JVDZ,   QGVRPA.JVPSC2, QGVRPA.JVMEE, QGVRPA.JVMPP, QGVRPA.JVMPRP, QGVRPA.JVMPPR};
      for (int e = 0; e < 3; ++e)
        if (ip[e] >= 1 && ip[e] <= 3) biw[ip[e] - 1] = iw[e];
      for (int e = 0; e < 12; ++e)
        if (rp[e] >= 1 && rp[e] <= 12) brw[rp[e] - 1] = rw[e];
      int a, b;
      QGSBLK("VRTX", nv, QGVIPA.NVI, biw, a, QGVRPA.NVR, brw, b);
      int cur = nv;
      tracks([cur](int t) {
        update_track(t, QGCIPA.JCIVT1, [cur](int) { return cur; });
        if (cur < 31) update_track(t, QGCIPA.JCVPAT, [cur](int w) { return w + (1 << cur); });
      });
    }
    int la = down(cx_vertex(k), 2);
    if (la > 0) {
      ++na;
      int32_t aiw[3] = {};
      float arw[23] = {};
      auto I = [&](int pos, int32_t x) {
        if (pos >= 1 && pos <= 3) aiw[pos - 1] = x;
      };
      auto R = [&](int pos, float x) {
        if (pos >= 1 && pos <= 23) arw[pos - 1] = x;
      };
      bool special = type == 301 || type == 302;
      I(QGAIPA.JAIVT1, 0);
      I(QGAIPA.JAIVT2, special ? 0 : nv);
      I(QGAIPA.JAICTR, special ? iword(cx_vertex(k), 3) : 0);
      R(QGARPA.JAPX, rword(la, 34));
      R(QGARPA.JAPY, rword(la, 35));
      R(QGARPA.JAPZ, rword(la, 36));
      R(QGARPA.JAQ, rword(la, 40));
      R(QGARPA.JAKAPP, rword(la, 11));
      float phi = rword(la, 12);
      R(QGARPA.JAPHI0, phi < 0.0f ? phi + 2 * fortran::pi<float> : phi);
      R(QGARPA.JAD0, rword(la, 13));
      R(QGARPA.JATLAM, rword(la, 14));
      R(QGARPA.JAZ0, rword(la, 15));
      R(QGARPA.JACHIR, rword(la, 31));
      R(QGARPA.JACHIZ, rword(la, 32));
      const int em[6] = {QGARPA.JAEM11, QGARPA.JAEM21, QGARPA.JAEM22, QGARPA.JAEM31, QGARPA.JAEM32, QGARPA.JAEM33};
      for (int e = 0; e < 6; ++e) R(em[e], rword(la, 16 + e));
      R(QGARPA.JAEM44, rword(la, 25));
      R(QGARPA.JAEM54, rword(la, 29));
      R(QGARPA.JAEM55, rword(la, 30));
      R(QGARPA.JAVX, rword(la, 41));
      R(QGARPA.JAVY, rword(la, 42));
      R(QGARPA.JAVZ, rword(la, 43));
      int a, b;
      QGSBLK("ATRK", na, QGAIPA.NAI, aiw, a, QGARPA.NAR, arw, b);
    }
  }
  gI(QGGIPA.JGNVTX, nv);
  gI(QGGIPA.JGNATR, na);
  int a, b;
  QGSBLK("GNRL", 1, QGGIPA.NGI, giw, a, QGGRPA.NGR, grw, b);
}

void QGDTE() {
  if (CRO.I(cro::kExperiment) % 1000 <= 7) return;
  RCLINK.I(lk::kTE) = down(RCLINK.I(lk::kEC), 7);
  int lte = RCLINK.I(lk::kTE);
  if (lte <= 0) {
    REPORT("QGDTE", 1, Severity::warning, "No TE working bank found");
    return;
  }
  int n = iword(lte, 2);
  for (int i = 1; i <= n; ++i) {
    int lc = down(RCLINK.I(lk::kTE), i);
    if (lc <= 0) {
      REPORT("QGDTE", 2, Severity::warning, "No TECL bank for cluster " + fortran::field(fortran::I(5, i)));
      // Past the bank's links none of the remaining hits has one.
      if (i > IQ(RCLINK.I(lk::kTE) - 2)) break;
      continue;
    }
    int32_t iw[7];
    for (int k = 0; k < 7; ++k) iw[k] = iword(lc, 1 + k);
    float rw[1] = {};
    int a, b;
    QGSBLK("DTE ", i, 7, iw, a, 0, rw, b);
  }
}

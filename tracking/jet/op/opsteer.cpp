// OP's cards, its run set-up (constants, drift-frame geometry) and the
// per-event driver with its steering modes.
#include <algorithm>
#include <cmath>
#include <string>

#include "ffread/ffread.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "tracking/jet/op/op_fit.hpp"
#include "tracking/jet/jc/banks.hpp"
#include "tracking/jet/op/detail/op.hpp"
#include "tracking/jet/op/op.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

bool first_event = true;  // OPFCRO: the set-up once more at the first event
bool mode_told = false;   // OPFEV4: the mode message once a job

constexpr float kPiOp = 3.1415925f;  // the sector rotations use this value
constexpr float kDeg = kPiOp / 180.0f;

const float kCutSet1[9] = {400.0f, 25.0f, 40.0f, 100.0f, 2.0f, 4.0f, 5.0f, 0.0002f, 0.00001f};
const float kCutSet2[9] = {1200.0f, 50.0f, 80.0f, 400.0f, 5.0f, 10.0f, 12.5f, 0.03f, 0.001f};

void no_constants(int code, const char* text, int& istat) {
  istat = 8;
  REPORT("OPFCD4", code, Severity::fatal, text);
}

// The run's bunchlet offsets and the acceptance window from them.
void bunchlet_window(float v) {
  const int n = OPSUBB.I(opc::kBunchlets);
  if (n < 1) return;
  OPSUBB.R(opc::kHalfDist) = n >= 2 ? (OPSUBB.R(opc::kOffsets + 1) - OPSUBB.R(opc::kOffsets)) / 2.0f : 0.0f;
  const float edge = OPSUBB.R(2 + n) + OPSUBB.R(opc::kHalfDist);
  OPSUBB.R(opc::kWindow) = 0.0f;
  OPSUBB.R(opc::kWindow + 1) = -edge;
  OPSUBB.R(opc::kWindow + 2) = 0.0f;
  OPSUBB.R(opc::kWindow + 3) = edge;
  (void)v;
}

}  // namespace

namespace op {
void reset_first_calls() {
  first_event = true;
  mode_told = false;
}
XTAVO_JOB_RESET(reset_first_calls, kProcessor)
}  // namespace op

void op::card_defaults() {
  OPGRAF.I(opc::kGraf) = 0;
  OPSUBB.I(opc::kBunchlets) = 4;
  OPSUBB.I(opc::kSpacing) = 25000;
  for (int k = 1; k <= 8; ++k) OPCROD.I(k) = 0;
  OPCROD.I(opc::kTol) = 2000;
  OPCROD.I(opc::kCloseGap) = 4000;
  OPCROD.I(opc::kCloseMax) = 8000;
  for (int k = 0; k < 9; ++k) {
    OPCCUT.R(4 + k) = kCutSet1[k];
    OPCCUT.R(13 + k) = kCutSet2[k];
    OPCCUT.R(22 + k) = 0.0f;
  }
  OPCCUT.I(opc::kLenMin) = 7;
  OPCCUT.I(opc::kLenMax) = 12;
  OPCQUA.I(opc::kZQuality) = 1;
  OPCQUA.I(opc::kT0Switch) = 0;
  for (int k = 1; k <= 24; ++k) OPCT0G.I(k) = 0;
  OPSTEE.I(opc::kSteerMode) = 0;
}

void OPPIN4(int& iret) {
  op::card_defaults();
  FFKEY("OPGRAF", OPGRAF.at(opc::kGraf), 1, "INTEGER");
  FFKEY("OPZORB", OPSUBB.at(opc::kBunchlets), 2, "INTEGER");
  FFKEY("OPCROD", OPCROD.at(opc::kTol), 8, "INTEGER");
  FFKEY("OPCCHI", OPCCUT.rat(opc::kChiSet1), 27, "REAL");
  FFKEY("OPCLEN", OPCCUT.at(opc::kLenMin), 2, "INTEGER");
  FFKEY("OPCQUA", OPCQUA.at(opc::kZQuality), 2, "INTEGER");
  FFKEY("OPCT0G", OPCT0G.at(opc::kT0), 24, "INTEGER");
  FFKEY("OPSTEER", OPSTEE.at(opc::kSteerMode), 1, "INTEGER");
  iret = 1;
}

void OPFCSR(int& iret) {
  OPPCL4();
  iret = 1;
}

void OPFCRO(int& iret) {
  if (first_event) {
    first_event = false;
    OPPCL4();
    REPORT("OPFCRO", 1, Severity::info, "OPPCL4 called for first event");
  }
  OPFEV4();
  iret = 1;
}

void OPSETC(int k) {
  if (k == 1 || k == 2) {
    OPCCUT.I(opc::kCutSet) = k;
    for (int i = 0; i < 9; ++i) OPCCUT.R(22 + i) = OPCCUT.R(4 + 9 * (k - 1) + i);
  } else {
    OPCCUT.I(opc::kCutSet) = 1;
    for (int i = 0; i < 9; ++i) OPCCUT.R(22 + i) = 0.0f;
  }
}

void OPTGL4(int isect, int nhit, int32_t* itime) {
  if (isect < 1 || isect > 24) return;
  for (int i = 0; i < nhit; ++i) itime[i] += OPCT0G.I(isect);
}

void OPFCD4(float* a, float* c, float* g, float* b, float* v, float* alpha, int32_t& i1, int32_t& i2,
            int& istat) {
  istat = 0;
  if (CRO.I(cro::header(hword::kExpt)) > 1000) {
    REPORT("OPFCD4", 9, Severity::info, " Monte Carlo data assumed in OP");
    istat = 4;
    return;
  }
  for (int k = 0; k < 24; ++k) a[k] = c[k] = b[k] = v[k] = alpha[k] = 0.0f;
  g[0] = g[1] = 0.0f;
  i1 = i2 = 0;
  const int rco = RCLINK.I(lk::kRCO);
  if (rco <= 0) return no_constants(1, " no constants for CJ  1", istat);
  const int dac = jc::link(rco, 3);
  RCLINK.I(lk::kDAC) = dac;
  if (dac <= 0) return no_constants(2, " no constants for CJ 2 ", istat);
  const int l2 = jc::link(dac, 2);
  if (l2 <= 0) return no_constants(3, " no constants for CJ 3 ", istat);
  const int l3 = jc::link(l2, 1);
  if (l3 <= 0) return no_constants(7, " NO CONSTANTS FOR CJ  7", istat);
  const int l4 = jc::link(l3, 1);
  if (l4 <= 0) return no_constants(4, " no constants for CJ  4", istat);
  for (int k = 1; k <= 24; ++k) {
    const int ls = jc::link(l4, k);
    if (ls <= 0) return no_constants(5, " no constants for CJ 5 ", istat);
    const int lc = jc::link(ls, 10);
    if (lc <= 0) return no_constants(6, " no constants for CJ  6 ", istat);
    auto r = [lc](int w) { return jc::nd(lc) >= w ? Q(lc + w) : 0.0f; };
    a[k - 1] = r(1) * 100.0f;
    c[k - 1] = r(4) * 100.0f;
    b[k - 1] = r(2) * 100.0f;
    v[k - 1] = r(42) * 0.01f;
    alpha[k - 1] = r(44);
    if (k == 5) {
      const float w42 = r(42);
      if (w42 != 0.0f) {
        g[0] = r(94) / w42 * 100.0f;
        g[1] = r(95) / w42 * 100.0f;
      }
      i1 = jc::word(lc, 12);
      i2 = jc::word(lc, 13);
    }
  }
}

void OPODX4(int nw, float r, float dr, float vx, float vy, float scale, int& ierr) {
  ierr = 0;
  if (std::fabs(vy) < 1e-12f) {
    ierr = 8;
    return;
  }
  const float vv = std::sqrt(vx * vx + vy * vy);
  OPSUXX.R(2241) = scale * vv;
  OPSUXX.R(2242) = vx / vy;
  if (nw > 160) {
    ierr = 4;
    return;
  }
  if (nw < 1) return;
  for (int i = 1; i <= nw; ++i) {
    const float x = (r + static_cast<float>(i - 1) * dr) * std::fabs(vy) / vv;
    OPSUXX.R(1920 + i) = x;
    OPSUXX.R(2080 + i) = x * vx / vy;
  }
  float s[6] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  for (int p = 0; p < 6; ++p) OPSUXX.setD(320 * p + 1, s[p]);
  const int m = (nw + 1) / 2;
  int j = 1;
  for (int step = 1; j <= nw - 1; ++step) {
    for (int side : {+1, -1}) {
      const int wire = m + side * step;
      if (j > nw - 1) break;
      if (wire < 1 || wire > nw) continue;
      const float d = op::wire_x(m) - op::wire_x(wire);
      float dp = 1.0f;
      s[0] = s[0] + 1.0f;
      for (int p = 1; p < 6; ++p) {
        dp *= d;
        s[p] = s[p] + dp;
      }
      for (int p = 0; p < 6; ++p) OPSUXX.setD(320 * p + 2 * j + 1, s[p]);
      ++j;
    }
  }
}

void OPPCL4() {
  float a[24], c[24], b[24], v[24], alpha[24], g[2];
  int32_t i1 = 0, i2 = 0;
  int istat = 0;
  OPFCD4(a, c, g, b, v, alpha, i1, i2, istat);
  float al, vel;
  if (istat == 4) {
    al = 0.3492404f;
    vel = 5.3e-05f;
    for (int k = 57; k <= 106; ++k) OPWI04.R(k) = 0.0f;
  } else {
    for (int k = 0; k < 24; ++k) {
      OPCT0G.R(25 + k) = c[k];
      OPCT0G.R(51 + k) = b[k];
      OPCT0G.R(75 + k) = a[k];
      OPCT0G.R(99 + k) = v[k];
      OPCT0G.R(123 + k) = alpha[k];
      OPWI04.R(57 + k) = b[k];
      OPWI04.R(81 + k) = c[k];
    }
    OPCT0G.R(opc::kRatio5) = g[0];
    OPCT0G.R(opc::kRatio5 + 1) = g[1];
    OPWI04.R(105) = g[0];
    OPWI04.R(106) = g[1];
    OPCT0G.I(opc::kSector5) = i1;
    OPCT0G.I(opc::kSector5 + 1) = i2;
    al = alpha[12];
    vel = v[12];
  }
  const float alp = istat == 4 ? 0.48013997f : al + 0.1308996f;
  const float alm = istat == 4 ? 0.2183408f : al - 0.1308996f;

  OPCVXY.R(164) = -vel * std::sin(al);
  OPCVXY.R(165) = vel * std::cos(al);
  OPCVXY.R(163) = vel;
  OPCMAG.R(1) = 4.315f;
  OPCMAG.R(2) = 0.13957f;
  OPCVXY.R(1) = 1.0f;
  for (int k = 1; k <= 160; ++k) OPCVXY.R(1 + k) = 24.5f + static_cast<float>(k);
  OPCVXY.R(162) = 0.1316f;
  OPCCAT.R(9) = std::cos(alm) != 0.0f ? std::cos(alp) / std::cos(alm) : 0.0f;
  // The Lorentz angle again from the drift direction.
  if (OPCVXY.R(165) != 0.0f) al = std::atan(-OPCVXY.R(164) / OPCVXY.R(165));
  const float ca = std::cos(al), sa = std::sin(al);
  OPCROT.R(49) = ca;
  OPCROT.R(50) = sa;
  for (int k = 1; k <= 24; ++k) {
    const float ang = static_cast<float>(k - 1) * 15.0f * kDeg + al + 7.5f * kDeg;
    OPCROT.R(k) = std::cos(ang);
    OPCROT.R(24 + k) = std::sin(ang);
  }
  const int32_t rod[8] = {40000, 6000, 1500, 8000, 3000, 20, 23, 0};
  for (int k = 0; k < 7; ++k) OPCROD.I(4 + k) = rod[k];
  OPCROD.R(opc::kCurveScale) = 1.6e9f;
  const int32_t p3h[5] = {10000, 8000, 200, 1, 159};
  for (int k = 0; k < 5; ++k) OPP3H4.I(1 + k) = p3h[k];
  for (int k = 1; k <= 24; ++k) OPLR04.I(k) = 2500;
  for (int k = 1; k <= 80; ++k) {
    OPST04.I(2 * k - 1) = 1;
    OPST04.I(2 * k) = 0;
  }
  OPWI04.R(49) = vel / OPCVXY.R(1);
  OPWI04.R(50) = 0.5f;
  OPWI04.R(51) = 195.0f;
  OPWI04.R(52) = 0.1316f;
  OPWI04.R(53) = -0.01f;
  OPWI04.R(54) = -0.0075f;
  OPWI04.R(55) = 0.025f;
  OPWI04.I(56) = vel > 0.0f ? static_cast<int32_t>(std::min(0.5f / vel, 2.0e9f)) : 0;
  for (int k = 1; k <= 24; ++k) {
    const float ang = -static_cast<float>(k) * 15.0f * kDeg - 90.0f * kDeg - (al + 7.5f * kDeg);
    OPWI04.R(k) = std::cos(ang);
    OPWI04.R(24 + k) = std::sin(ang);
  }
  const float r1 = OPCVXY.R(2), rn = OPCVXY.R(160), t = 0.1316f;
  const float pts[4][2] = {{r1, -t * r1}, {rn, -t * rn}, {r1, t * r1}, {rn, t * rn}};
  for (int k = 0; k < 4; ++k) {
    OPCCAT.R(2 * k + 1) = pts[k][0] * ca + pts[k][1] * sa;
    OPCCAT.R(2 * k + 2) = -pts[k][0] * sa + pts[k][1] * ca;
  }
  int ierr = 0;
  OPODX4(159, 25.5f, 1.0f, OPCVXY.R(164), OPCVXY.R(165), 1.0f, ierr);
  OPFI04.I(1) = 300;
  OPFI04.R(2) = 500.0f;
  OPFI04.R(3) = 0.0004f;
  OPFI04.R(4) = 0.0f;
  OPFI04.R(5) = 25.0f;
  // At most nine bunchlets fit the block.
  if (OPSUBB.I(opc::kBunchlets) > 9) OPSUBB.I(opc::kBunchlets) = 9;
  for (int k = 1; k <= OPSUBB.I(opc::kBunchlets); ++k)
    OPSUBB.R(2 + k) = static_cast<float>(k - 1) * static_cast<float>(OPSUBB.I(opc::kSpacing)) * vel;
  bunchlet_window(vel);
}

void OPFOR4(int32_t& lout) {
  lout = 0;
  const int cjra = jc::cjra();
  if (cjra <= 0 || jc::link(cjra, 3) <= 0) return;
  const int cjpe = jc::link(cjra, 8);
  if (cjpe <= 0) return;
  lout = jc::link(cjpe, 25);
}

// The link area of the driver: 3 CJRA, 4 CJPE, 5 the output bank.
namespace {
fortran::Common<6> OPLEV4;

void declare_driver_links() {
  OPLEV4.clear();
  MZLINT(ixstor(), "/OPLEV4/", OPLEV4.I(1), OPLEV4.I(3), OPLEV4.I(6));
}

void book_cjpe() {
  const int cjra = OPLEV4.I(3);
  if (jc::nl(cjra) < 8) return;
  if (jc::link(cjra, 8) <= 0) {
    int32_t l = 0;
    MZBOOK(ixevent(), l, OPLEV4.I(3), -8, "CJPE", 25, 25, 25, 2, 0);
  }
  OPLEV4.I(4) = jc::link(OPLEV4.I(3), 8);
}

void run_op_on(int out) {
  const int cjdg = jc::link(OPLEV4.I(3), 3);
  if (out > 0 && cjdg > 0) OPPRC4(ixstor(), ixevent(), cjdg, out, 0, 0);
}

void convert() {
  int32_t lop = 0;
  OPFON4(lop);
  OPTCJ4(lop, ixevent());
}

// Drops the packed online result and an old CJPE (modes 2 and 3).
void fresh_cjpe() {
  const int cjra = OPLEV4.I(3);
  if (jc::nl(cjra) > 27 && LQ(cjra - 28) > 0) {
    int32_t l = LQ(cjra - 28);
    MZDROP(ixstor(), l, " ");
    LQ(OPLEV4.I(3) - 28) = 0;
  }
  if (jc::nl(OPLEV4.I(3)) >= 8 && LQ(OPLEV4.I(3) - 8) > 0) {
    int32_t l = LQ(OPLEV4.I(3) - 8);
    MZDROP(ixstor(), l, " ");
  }
  book_cjpe();
}

void carried_result(bool tell) {
  int32_t lout = OPLEV4.I(4) > 0 ? jc::link(OPLEV4.I(4), 25) : 0;
  if (lout == 0) {
    int iret = 0;
    OPDDU4(iret);
  }
  OPFOR4(lout);
  if (lout > 0) {
    convert();
  } else if (tell) {
    REPORT("OPFEV4", 2, Severity::info, " no online results from pattrec");
  }
}

}  // namespace

void OPFEV4() {
  const int rev = RCLINK.I(lk::kREV);
  if (rev <= 0) return;
  const int da = jc::link(rev, 3);
  RCLINK.I(lk::kDA) = da;
  const int cjra = jc::link(da, 2);
  if (cjra <= 0 || jc::link(cjra, 3) <= 0) return;
  const int mode = OPSTEE.I(opc::kSteerMode);
  if (!mode_told) {
    mode_told = true;
    std::string text;
    switch (mode) {
      case 1: text = " Online pattern recognition mode 1 was choosen"; break;
      case 2: text = " Online pattern recognition mode 2 was choosen"; break;
      case 3: text = " Online pattern recognition mode 3 was choosen"; break;
      case 7: text = " Online pattern recognition expert mode 7 !!!!"; break;
      default: text = " Online pattern recognition default mode  0 set"; break;
    }
    REPORT("OPFEV4", 1, Severity::info, text);
  }
  declare_driver_links();
  OPLEV4.I(3) = cjra;
  OPLEV4.I(4) = jc::link(cjra, 8);
  switch (mode) {
    case 1: {
      int32_t lout = OPLEV4.I(4) > 0 ? jc::link(OPLEV4.I(4), 25) : 0;
      if (lout == 0) {
        int iret = 0;
        OPDDU4(iret);
      }
      OPFOR4(lout);
      if (lout <= 0) {
        book_cjpe();
        run_op_on(OPLEV4.I(4));
      }
      convert();
      break;
    }
    case 2:
    case 3:
      fresh_cjpe();
      run_op_on(OPLEV4.I(4));
      if (mode == 3) {
        convert();
        REPORT("OPFEV4", 3, Severity::info, " returning from OPTCJ4");
      }
      break;
    case 7: {
      int32_t l = 0;
      if (jc::link(rev, 4) <= 0) MZBOOK(ixevent(), l, RCLINK.I(lk::kREV), -4, "CD", 7, 7, 7, 2, -1);
      RCLINK.I(lk::kCD) = jc::link(RCLINK.I(lk::kREV), 4);
      if (jc::link(RCLINK.I(lk::kCD), 2) > 0) {
        l = LQ(RCLINK.I(lk::kCD) - 2);
        MZDROP(ixstor(), l, " ");
      }
      MZBOOK(ixevent(), l, RCLINK.I(lk::kCD), -2, "CJ", 5, 5, 5, 2, 0);
      RCLINK.I(lk::kCJ) = jc::link(RCLINK.I(lk::kCD), 2);
      MZBOOK(ixevent(), l, RCLINK.I(lk::kCJ), -5, "EVNT", 25, 25, 25, 2, 0);
      OPLEV4.I(5) = jc::link(RCLINK.I(lk::kCJ), 5);
      IQ(OPLEV4.I(5) + 1) = 24;
      run_op_on(OPLEV4.I(5));
      convert();
      break;
    }
    default:
      carried_result(true);
      break;
  }
  OPLEV4.I(1) = 0;
}

// The pattern recognition of one event on the digit top bank ldig.
void OPPRC4(int /*ixstor*/, int ixdiv, int ldig, int lout, int l5, int /*l6*/) {
  OPLPAT.clear();
  MZLINT(ixstor(), "/OPLPAT/", OPLPAT.I(1), OPLPAT.I(3), OPLPAT.I(6));
  OPDBNK.clear();
  MZLINT(ixstor(), "/OPDBNK/", OPDBNK.I(1), OPDBNK.I(3), OPDBNK.I(220));
  OPLPAT.I(3) = ldig;
  OPLPAT.I(4) = lout;
  OPLPAT.I(5) = l5;
  OPSETC(1);
  // Tables of /OPDBNK/: table t (1-9) entry s at word 3 + 24 (t - 1) + s.
  auto table = [](int t, int s) -> int32_t& { return OPDBNK.I(3 + 24 * (t - 1) + s); };
  bool stopped = false;
  for (int k = 1; k <= 24 && !stopped; ++k) {
    const int lds = jc::link(OPLPAT.I(3), k);
    if (lds <= 0 || jc::word(lds, 1) <= 0) {
      for (int t = 1; t <= 4; ++t) table(t, k) = 0;
      continue;
    }
    if (jc::ns(lds) < 4) {
      stopped = true;
      break;
    }
    OPLRAW.clear();
    MZLINT(ixstor(), "/OPLRAW/", OPLRAW.I(1), OPLRAW.I(3), OPLRAW.I(7));
    const int links[5] = {1, 2, 4, 7, 5};
    for (int i = 0; i < 5; ++i) {
      const int l = jc::link(lds, links[i]);
      OPLRAW.I(3 + i) = l > 0 ? l + 1 : 0;
    }
    const int nh = jc::word(lds, 1);
    if (OPCQUA.I(opc::kT0Switch) == 1) {
      const int ldt = jc::link(lds, 4);
      if (ldt > 0) OPTGL4(k, std::min(nh, jc::nd(ldt)), &IQ(ldt + 1));
    }
    OPCEL1(k, nh, ixdiv);
    const int cjps = jc::link(OPLPAT.I(4), k);
    const int optp = jc::link(cjps, 8);
    const int opfc = jc::link(cjps, 9);
    const int nt = jc::word(cjps, 2);
    table(1, k) = optp;
    table(2, k) = opfc > 0 ? opfc + 1 : 0;
    table(3, k) = opfc > 0 ? opfc + 1 + nt : 0;
    table(4, k) = opfc > 0 ? opfc + 1 + 2 * nt : 0;
  }
  if (stopped) {
    OPLRAW.I(1) = 0;
    OPDBNK.I(1) = 0;
    OPLPAT.I(1) = 0;
    return;
  }
  int ibest = 0, ntot = 0;
  float offset = 0.0f;
  int32_t ltp[24], ifc3[24];
  for (int s = 1; s <= 24; ++s) {
    ltp[s - 1] = table(1, s);
    ifc3[s - 1] = table(4, s);
  }
  OPTRAI(ltp, ifc3, ibest, offset, ntot);
  for (int k = 1; k <= 24; ++k) {
    const int lds = jc::link(OPLPAT.I(3), k);
    if (lds <= 0 || jc::word(lds, 1) <= 0) {
      for (int t = 1; t <= 9; ++t) table(t, k) = 0;
      continue;
    }
    const int ldz = jc::link(lds, 5);
    OPLRAW.I(7) = ldz > 0 ? ldz + 1 : 0;
    OPCEL2(k, offset, ixdiv);
    // The nine words OPCEL2 leaves in /OPMBNK/: words 3, 9, 10-12, 13-18
    // are the sector's merged element banks and its hit list.
    const int words[9] = {9, 10, 11, 12, 14, 15, 16, 17, 18};
    for (int t = 1; t <= 9; ++t) table(t, k) = OPMBNK.I(words[t - 1]);
    if (k == 1) OPDBNK.I(3) = OPMBNK.I(3);
    if (k == 24) OPDBNK.I(220) = OPMBNK.I(3);
  }
  OPSETC(2);
  OPMCAT(ixdiv, ibest, ntot);
  OPSBNK.I(1) = 0;
  OPMBNK.I(1) = 0;
  OPLRAW.I(1) = 0;
}

void OPTRAI(const int32_t* ltp, const int32_t* ifc3, int& ibest, float& offset, int& ntot) {
  ibest = 0;
  offset = 0.0f;
  ntot = 0;
  const float v = OPCVXY.R(163);
  if (QVBUN.I(qvbun::kTrain) > 0 && QVBUN.I(qvbun::kTrain) <= 8) {
    // The table holds eight bunchlets of eight train positions.
    const int n = std::min(std::max(QVBUN.I(qvbun::kBunchlets), 0), 8);
    OPSUBB.I(opc::kBunchlets) = n;
    for (int k = 1; k <= n; ++k) OPSUBB.R(2 + k) = QVBUN.R(8 * QVBUN.I(qvbun::kTrain) + k - 1) * 100.0f * v;
    bunchlet_window(v);
  }
  const int n = std::min(OPSUBB.I(opc::kBunchlets), 9);
  if (n < 1) return;
  int count[9] = {};
  const float half = OPSUBB.R(opc::kHalfDist);
  const float ca = OPCROT.R(49), sa = OPCROT.R(50);
  const float pa[2] = {OPSUBB.R(opc::kWindow), OPSUBB.R(opc::kWindow + 1)};
  const float pb[2] = {OPSUBB.R(opc::kWindow + 2), OPSUBB.R(opc::kWindow + 3)};
  for (int s = 0; s < 24; ++s) {
    if (ltp[s] <= 0 || ifc3[s] <= 0) continue;
    const int ne = jc::nd(ltp[s]) / 40;
    for (int j = 0; j < ne; ++j) {
      const float* rec = &Q(ltp[s] + 1 + 20 * j);
      int ncross = 0, code = 0;
      float xy[4] = {};
      OPSWIN(pa, pb, rec, 2, ncross, xy, code);
      if (ncross != 1 || code != 0) continue;
      const float x0 = rec[0], y0 = rec[1], c = rec[2], sn = rec[3];
      const bool side = (IQ(ifc3[s] + j) & (1 << 14)) != 0;
      const float yp = side ? xy[1] : -xy[1];
      const float sarc = (xy[0] - x0) * c + (xy[1] - y0) * sn;
      const float s4 = sarc * sarc * sarc * sarc;
      if (rec[5] + s4 * rec[8] > 0.5f * half * half) continue;
      for (int k = 1; k <= n; ++k) {
        const float ok = OPSUBB.R(2 + k);
        if (!(std::fabs(yp - ok) < half)) continue;
        const float cc = side ? y0 - ok : y0 + ok;
        const float t = cc * ca + x0 * sa;
        const float den = std::fabs(x0 * ca - t * sa);
        const bool inside = den > 0.0f && (std::fabs(t) - 0.1f) / den <= 0.1456f;
        if (inside && (side ? t >= -0.1f : t <= 0.1f)) ++count[k - 1];
        break;
      }
    }
  }
  int best = 0;
  for (int k = 1; k <= n; ++k) {
    ntot += count[k - 1];
    if (count[k - 1] > best) {
      best = count[k - 1];
      ibest = k;
    }
  }
  if (ibest == 0) return;
  offset = OPSUBB.R(2 + ibest);
  for (int s = 0; s < 24; ++s) {
    if (ltp[s] <= 0 || ifc3[s] <= 0) continue;
    const int ne = jc::nd(ltp[s]) / 40;
    for (int j = 0; j < ne; ++j) {
      const bool side = (IQ(ifc3[s] + j) & (1 << 14)) != 0;
      Q(ltp[s] + 2 + 20 * j) += side ? -offset : offset;
    }
  }
}

// The MIP-plug tiles of the end caps: the veto word of the l nu l nu
// selection from tile coincidences, forward FDET clusters and the trigger
// word; per-end hit patterns, layer coincidences and the readout status.
#include <algorithm>
#include <cmath>
#include <string>

#include "dst/blk.hpp"
#include "dst/dst.hpp"
#include "fortran/format.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "physics/wpairs/wwll.hpp"

namespace {

constexpr int kMaxDte = 200, kMaxRec = 200;
constexpr int kTrwc = 24;  // /CRO/ word of the trigger word TRWC
constexpr float kNone = -999.0f;

int tile(int e, int l, int s) { return (e - 1) + 2 * (l - 1) + 8 * (s - 1); }
bool real_data() { return CRO.I(cro::kExperiment) < 1000; }

struct Dte {
  int ith, iph, icap, iadc, itd0;
};
Dte dte(int k) {
  qg::Blk b;
  b.fetch(qg::kDTE, k);
  return {b.I(QGDIPA.JDITH), b.I(QGDIPA.JDIPH), b.I(QGDIPA.JDICAP), b.I(QGDIPA.JDIADC), b.I(QGDIPA.JDITD0)};
}
bool valid(int e, int l, int s) { return e >= 1 && e <= 2 && l >= 1 && l <= 4 && s >= 1 && s <= 8; }

void term(const std::string& l) { fortran::uwrite_line(6, l); }
std::string stars() {
  std::string s(10, ' ');
  for (int k = 0; k < 16; ++k) s += "* ";
  return s;
}
std::string i12(int v) {
  char b[16];
  std::snprintf(b, sizeof b, "%12d", v);
  return b;
}

// A coincidence record in the order of the listing.
struct Rec {
  float phimsk, laymsk, q2, end, tbest, type, ncoin, q1;
};

class Tiles {
 public:
  Tiles() {
    std::fill(q_, q_ + 64, kNone);
    std::fill(t_, t_ + 64, kNone);
    const int ex = CRO.I(cro::kExperiment);
    tnom_ = ex < 10 ? 225.0f : ex <= 999 ? 194.0f : 0.0f;
  }
  float& q(int e, int l, int s) { return q_[tile(e, l, s)]; }
  float& t(int e, int l, int s) { return t_[tile(e, l, s)]; }
  bool hit(int e, int l, int s) { return q(e, l, s) > -1.0f; }
  // The candidate times closest to the nominal one, earlier ones kept on ties.
  float best(std::initializer_list<float> ts) const {
    float b = 999.0f;
    for (float c : ts)
      if (std::fabs(c - tnom_) < std::fabs(b - tnom_)) b = c;
    return b;
  }
  float best(const int* ls, int n, int e, int s) {
    float b = 999.0f;
    for (int k = 0; k < n; ++k)
      if (std::fabs(t(e, ls[k], s) - tnom_) < std::fabs(b - tnom_)) b = t(e, ls[k], s);
    return b;
  }

 private:
  float q_[64], t_[64];
  float tnom_;
};

float phibits(int a, int b) { return float((1 << (a - 1)) | (1 << (b - 1))); }

// Bits 4 and 5 (or 14/15, 17/18): the record lies at a listed tile.
void at_tiles(const Rec& r, int& w, int b4) {
  static const int kIdgce[4] = {1, 1, 2, 2}, kIdgcp[4] = {1, 7, 2, 7};
  const int end = int(std::lround(r.end)), phi = int(std::lround(r.phimsk));
  for (int i = 0; i < 4; ++i) {
    if (end != kIdgce[i] || !(phi & (1 << (kIdgcp[i] - 1)))) continue;
    w |= 1 << (b4 - 1);
    if (i < 3) w |= 1 << b4;
  }
}

}  // namespace

void WWMIPB(bool iprt, int& imipve, float& qmax4, float& q2max4, float& qmax5, int& iend, int& iphi) {
  imipve = 0;
  iend = iphi = -999;
  qmax4 = q2max4 = qmax5 = kNone;
  Tiles tl;
  Rec rec[kMaxRec];
  int nrec = 0;
  const int ndte = qg::count(qg::kDTE);
  if (ndte > kMaxDte) {
    REPORT("TEMIPB", 1, Severity::error, "NDTE array bound too small");
    return;
  }
  if (iprt) {
    term(" Dump MIP-plug calibrated hits ... ");
    term("      block  end layer  seg      time  charge");
  }
  for (int k = 1; k <= ndte; ++k) {
    const Dte d = dte(k);
    if (d.ith != 1) continue;
    const int e = d.icap / 10, l = d.icap % 10, s = d.iph;
    if (!valid(e, l, s)) continue;
    tl.t(e, l, s) = float(d.itd0);
    tl.q(e, l, s) = d.iadc > 0 ? float(d.iadc) : 0.0f;
    if (iprt) {
      using namespace fortran;
      term(format(X(2), A(" MIP hit : "), X(2), I(4, k), X(2), I(4, e), X(2), I(4, l), X(2), I(4, s), X(2),
                  F(8, 1, tl.t(e, l, s)), X(2), I(6, int(tl.q(e, l, s)))));
    }
  }
  int n = 0;  // TYPE-1 and TYPE-2 records
  auto add = [&](const Rec& r) {
    if (nrec >= kMaxRec) {
      REPORT("TEMIPB", 2, Severity::error, "Coincidence array bound too small");
      return false;
    }
    rec[nrec++] = r;
    return true;
  };
  // Layers 1, 3, 4 at segment p: two or more hit.
  auto outer3 = [&](int e, int p, float type, float ncoin, Rec& r) {
    static const int kL[3] = {1, 3, 4};
    int ls[3], m = 0, mask = 0;
    for (int l : kL)
      if (tl.hit(e, l, p)) ls[m++] = l, mask |= 1 << (l - 1);
    if (m < 2) return false;
    float qs[3];
    for (int k = 0; k < m; ++k) qs[k] = tl.q(e, ls[k], p);
    std::sort(qs, qs + m, [](float a, float b) { return a > b; });
    r = {phibits(p, p + 1), float(mask), qs[1], float(e), tl.best(ls, m, e, p), type, ncoin, qs[0]};
    return true;
  };
  for (int e = 1; e <= 2; ++e) {
    for (int p = 1; p <= 7; p += 2) {
      Rec r{};
      const bool l2a = tl.hit(e, 2, p), l2b = tl.hit(e, 2, p + 1);
      if (tl.hit(e, 1, p) && (l2a || l2b)) {
        float phi = 0;
        if (l2a) phi += float(1 << (p - 1));
        if (l2b) phi += float(1 << p);
        float tb = 999.0f;
        if (l2a && l2b) tb = tl.best({tl.t(e, 1, p), tl.t(e, 2, p), tl.t(e, 2, p + 1)});
        else tb = tl.best({tl.t(e, 1, p), l2a ? tl.t(e, 2, p) : tl.t(e, 2, p + 1)});
        float q1 = tl.q(e, 1, p), q2 = q1;
        if (l2b && !l2a) {
          q1 = std::max(tl.q(e, 1, p), tl.q(e, 2, p + 1));
          q2 = std::min(tl.q(e, 1, p), tl.q(e, 2, p + 1));
        }
        const int nbefore = n;
        if (!add({phi, 3.0f, q2, float(e), tb, 1.0f, float(n + 1), q1})) return;
        ++n;
        if (outer3(e, p, 3.0f, float(nbefore + 101), r) && !add(r)) return;
      } else if (outer3(e, p, 2.0f, float(n + 1), r)) {
        if (!add(r)) return;
        ++n;
      }
      if (tl.hit(e, 3, p) && tl.hit(e, 4, p)) {
        const float a = tl.q(e, 3, p), b = tl.q(e, 4, p);
        if (!add({phibits(p, p + 1), 12.0f, std::min(a, b), float(e), tl.best({tl.t(e, 3, p), tl.t(e, 4, p)}), 4.0f,
                  float(n + 200), std::max(a, b)}))
          return;
      }
      for (int l = 3; l <= 4; ++l)
        if (tl.hit(e, l, p) &&
            !add({phibits(p, p + 1), float(1 << (l - 1)), kNone, float(e), tl.best({tl.t(e, l, p)}), 5.0f,
                  float(n + 300), tl.q(e, l, p)}))
          return;
    }
  }
  const bool real = real_data();
  if (iprt) {
    term("");
    term(stars());
    term(" Mip-plug info for event :" + i12(CRO.I(cro::kRun)) + i12(CRO.I(cro::kEvent)));
    term("  ");
    term(std::string(16, ' ') + "#   PHIMSK  LAYMSK  Q2     END  TBEST     TYPE    C#     Q1");
    term("  ");
  }
  auto bit = [&](int b) { imipve |= 1 << (b - 1); };
  for (int k = 0; k < nrec; ++k) {
    const Rec& r = rec[k];
    const int type = int(std::lround(r.type));
    if (r.q2 > 50.0f && (!real || (r.tbest > 150.0f && r.tbest < 300.0f))) {
      bit(1);
      if (r.ncoin <= 4.0f) bit(2);
    }
    if (type == 4 && r.q1 > 2500.0f) bit(3), at_tiles(r, imipve, 4);
    if (type == 4 && r.q2 > 1000.0f) bit(13), at_tiles(r, imipve, 14);
    if (type == 5 && r.q1 > 2500.0f) bit(16), at_tiles(r, imipve, 17);
    if (type == 4) qmax4 = std::max(qmax4, r.q1), q2max4 = std::max(q2max4, r.q2);
    if (type == 5) qmax5 = std::max(qmax5, r.q1);
    iend = int(std::lround(r.end));
    iphi = int(std::lround(r.phimsk));
    if (iprt) {
      using namespace fortran;
      auto ni = [](float v) { return int64_t(std::lround(v)); };
      term(format(X(2), A(" MIP Coinc. "), I(4, k + 1), X(2), I(5, ni(r.phimsk)), X(2), I(5, ni(r.laymsk)), X(2),
                  I(5, ni(r.q2)), X(2), I(5, ni(r.end)), X(1), F(8, 1, r.tbest), X(2), I(5, ni(r.type)), X(2),
                  I(5, ni(r.ncoin)), X(2), I(5, ni(r.q1))));
    }
  }
  float efwd = kNone, ebwd = kNone;
  const int nfd = qg::count(qg::kFDET);
  for (int k = 1; k <= nfd; ++k) {
    qg::Blk b;
    if (!b.fetch(qg::kFDET, k) || b.I(QGFIPA.JFSOUR) != 1) continue;
    const float e = b.R(QGFRPA.JFE);
    if (b.R(QGFRPA.JFTHET) <= float(M_PI / 2)) efwd = std::max(efwd, e);
    else ebwd = std::max(ebwd, e);
  }
  if (ebwd > 5.0f) bit(7);
  if (efwd > 5.0f) bit(8);
  if (imipve & (3 << 6)) bit(6);
  if (real) {
    const uint32_t trwc = uint32_t(CRO.I(kTrwc));
    if (trwc & (1u << 23)) bit(9);
    if (trwc & (1u << 24)) bit(10);
  }
  if (imipve & ((1 << 4) | (1 << 9))) bit(11);
  if ((imipve & (1 << 10)) && !(imipve & (1 << 5))) bit(12);
  if (iprt) {
    term("");
    term(fortran::format(fortran::X(2), fortran::A(" IMIPVE value "), fortran::I(8, imipve)));
    term("");
    term(stars());
  }
}

void WWMPIN(int32_t* iadcmx, float* td0, int32_t* istat, int& ierr) {
  ierr = 0;
  const int ndte = qg::count(qg::kDTE);
  if (ndte > kMaxDte) {
    REPORT("WWMPIN", 1, Severity::error, "NDTE array bound too small");
    return;
  }
  std::fill(iadcmx, iadcmx + 64, -999);
  std::fill(td0, td0 + 64, kNone);
  std::fill(istat, istat + 64, 0);
  for (int k = 1; k <= ndte; ++k) {
    const Dte d = dte(k);
    if (d.ith != 1) continue;
    int st = 0;
    QGTEST(d.icap, d.ith, d.iph, st, ierr);
    const int e = d.icap / 10, l = d.icap % 10, s = d.iph;
    if (!valid(e, l, s)) continue;
    const int t = tile(e, l, s);
    if (d.iadc > iadcmx[t] && d.itd0 != -1) iadcmx[t] = d.iadc, td0[t] = float(d.itd0);
    istat[t] = st;
  }
}

void WWMPGE(int32_t* imip) {
  static const int kIboff[4] = {0, 4, 12, 16};
  imip[0] = imip[1] = 0;
  // Cleared first, so that a refusal of WWMPIN (too many blocks) leaves no
  // pattern behind.
  int32_t adc[64], st[64];
  float td[64];
  std::fill(adc, adc + 64, -999);
  int ierr = 0;
  WWMPIN(adc, td, st, ierr);
  for (int e = 1; e <= 2; ++e)
    for (int l = 1; l <= 4; ++l)
      for (int s = 1; s <= 8; ++s) {
        if (adc[tile(e, l, s)] <= 49) continue;
        const int pos = kIboff[l - 1] + (l == 2 ? s - 1 : (s - 1) / 2);
        imip[e - 1] |= int32_t(1u << pos);
      }
}

void WWMPCO(const int32_t* imip) {
  WWMIP.clear();
  for (int e = 1; e <= 2; ++e) {
    const uint32_t m = uint32_t(imip[e - 1]);
    auto on = [m](int b) { return (m >> (b - 1)) & 1u; };
    for (int i = 1; i <= 8; ++i)
      if (on((i + 1) / 2) && on(i + 4)) WWMIP.I(1) = 1, WWMIP.I(2 + e) += 1 << (i - 1);
    for (int i = 13; i <= 16; ++i)
      if (on(i) && on(i + 4)) WWMIP.I(2) = 1, WWMIP.I(2 + e) += 1 << (i - 5);
  }
}

void WWMPST(int& istat) {
  istat = 0;
  int count = 0;
  const int ndte = qg::count(qg::kDTE);
  for (int k = 1; k <= ndte; ++k) {
    const Dte d = dte(k);
    if (d.ith != 6 || d.iph < 9 || d.iph > 12) continue;
    ++count;
    const bool full = d.iadc == 4095, byte = d.iadc == 255 || full;
    if (d.iph == 9 && full) istat += 1;
    if (d.iph == 10 && byte) istat += 2;
    if (d.iph == 11 && full) istat += 4;
    if (d.iph == 12 && byte) istat += 8;
  }
  if (real_data() && count != 4)
    REPORT("WWMPST", 1, Severity::error, "MIP-PLUG status info INCOMPLETE for data !");
}

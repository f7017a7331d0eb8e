// The HITS process: unpacking of CVRA into the hit structure CVHT / CVHS /
// CVHD with two drift-side solutions per hit, the wire status, the hit
// calibration and the DST summary bank CVQG.
#include <vector>

#include "framework/event_banks.hpp"
#include "tracking/cv/detail/cvutil.hpp"

namespace {

using namespace cv::detail;

constexpr int kMaxHit = 10;

// Book the hit banks of one pass over an unpacked sector.
void book_sector(int sector, int w0, int nw, int nh, const std::vector<int32_t>& tdc,
                 const std::vector<int32_t>& rawz, const std::vector<int32_t>& adc, const int32_t* nhitw) {
  int32_t& lhs = L(cvl::LCVHS);
  lhs = 0;
  MZBOOK(ixevent(), lhs, L(cvl::LCVHT), -sector, "CVHS", nh, nh, nh + 3 + 2 * nw, CVZBIO.I(3), 0);
  IQ(lhs + 1) = nw;
  IQ(lhs + 2) = nh;
  int first = 1;
  for (int w = 1; w <= nw; ++w) {
    IQ(lhs + 3 + w) = nhitw[w0 + w - 1];
    IQ(lhs + 3 + nw + w) = first;
    first += nhitw[w0 + w - 1];
  }
  const int* win = gState.window;
  int j = 0;
  for (int w = 1; w <= nw; ++w) {
    for (int h = 1; h <= nhitw[w0 + w - 1]; ++h) {
      ++j;
      const int at = (w0 + w - 1) * kMaxHit + (h - 1);
      int32_t& l1 = L(cvl::LCVHD);
      l1 = 0;
      MZBOOK(ixevent(), l1, L(cvl::LCVHS), -j, "CVHD", 0, 0, 26, CVZBIO.I(4), 0);
      int32_t l2 = 0;
      MZBOOK(ixevent(), l2, L(cvl::LCVHD), 0, "CVHD", 0, 0, 26, CVZBIO.I(4), 0);
      const int lb[2] = {L(cvl::LCVHD), l2};
      const bool in_tdc = tdc[at] >= win[0] && tdc[at] <= win[1];
      const bool in_z = rawz[at] >= win[2] && rawz[at] <= win[3];
      const int side1 = w % 2 ? 2 : 1;
      for (int b = 0; b < 2; ++b) {
        const int l = lb[b];
        IQ(l + 1) = in_tdc ? (b == 0 ? side1 : 3 - side1) : 0;
        IQ(l + 2) = in_z ? 1 : 0;
        IQ(l + 3) = sector * 10000 + w * 100 + h;
        Q(l + 15) = static_cast<float>(tdc[at]);
        Q(l + 16) = static_cast<float>(rawz[at]);
        Q(l + 17) = static_cast<float>(adc[at]);
      }
    }
  }
}

}  // namespace

void CVHITS() {
  const int l1 = options(1);
  if (!live(l1)) {
    report("CVHITS", 1, Severity::error, "CV constants bank structure screwed up");
    CVKILL(2);
    return;
  }
  for (int i = 1; i <= nd(options(1)); ++i) {
    const int lo = options(1);
    if (IQ(lo + 1) == i) {
      int ierr = 0;
      CVHITI(ierr);
      if (ierr != 0) return;
    }
    if (IQ(lo + 2) == i) CVHSTA();
    if (IQ(lo + 3) == i) CVHALL();
  }
}

void CVHITI(int& ierr) {
  ierr = 1;
  if (!gState.hiti_options) {
    const int l1 = options(1);
    const int lw = link(l1, 1), ls = link(l1, 2);
    if (!live(l1) || !live(lw) || !live(ls) || nd(lw) < 4 || nd(ls) < 72) {
      report("CVHITI", 1, Severity::error, "CV Constants bank structure screwed up");
      CVKILL(2);
      return;
    }
    for (int s = 1; s <= 72; ++s) gState.sector_on[s] = zebra::bank::int_part(Q(ls + s));
    for (int k = 0; k < 4; ++k) gState.window[k] = zebra::bank::int_part(Q(lw + 1 + k));
    gState.hiti_options = true;
  }
  const int lra = L(cvl::LCVRA);
  if (!live(lra)) {
    report("CVHITI", 2, Severity::warning, "No CV Raw data present (LCVRA zero)");
    CVKILL(2);
    return;
  }
  if (!live(LCV())) {
    report("CVHITI", 3, Severity::error, "No CV bank present");
    CVKILL(2);
    return;
  }
  if (link(LCV(), 1) > 0) {
    report("CVHITI", 4, Severity::warning, "CV Hits structure already exists");
    return;
  }
  const int lct = cvct();
  if (!live(lct) || nd(lct) < 1) {
    report("CVHITI", 5, Severity::error, "CV Calibration structure screwed up");
    CVKILL(2);
    return;
  }
  if (nd(lra) == 0) {
    report("CVHITI", 7, Severity::warning, "No CV data words");
    CVKILL(2);
    return;
  }
  const int nsect = IQ(lct + 1);
  L(cvl::LCVHT) = 0;
  MZBOOK(ixevent(), L(cvl::LCVHT), LCV(), -1, "CVHT", nsect, nsect, 1, CVZBIO.I(2), 0);
  IQ(L(cvl::LCVHT) + 1) = nsect;
  CVQGBK();

  std::vector<int32_t> tdc(kMaxHit * 18), rawz(kMaxHit * 18), adc(kMaxHit * 18);
  int32_t nhitw[18];
  int ipos = 0;
  for (;;) {
    const int lr = L(cvl::LCVRA);
    const int nw = nd(lr);
    if (ipos >= nw) break;
    int isect = 0, nax = 0, nst = 0, iret = 0;
    CVUNPK(&IQ(lr + 1), nw, ipos, kMaxHit, isect, tdc.data(), rawz.data(), adc.data(), nhitw, nax, nst, iret);
    if (iret < 0) {
      if (gState.unpack_dumps < 2) CVDBUF();
      ++gState.unpack_dumps;
      return;
    }
    if (isect >= 1 && isect <= 36 && nax + nst > 0) {
      const int lht = L(cvl::LCVHT);
      if (nax > 0 && isect <= nl(lht) && gState.sector_on[isect] != 0)
        book_sector(isect, 0, 12, nax, tdc, rawz, adc, nhitw);
      if (nst > 0 && isect + 36 <= nl(L(cvl::LCVHT)) && gState.sector_on[isect + 36] != 0)
        book_sector(isect + 36, 12, 6, nst, tdc, rawz, adc, nhitw);
    }
    if (iret == 1) break;
  }
  ierr = 0;
}

void CVHSTA() {
  const int lht = L(cvl::LCVHT);
  if (!live(lht)) {
    report("CVHSTA", 1, Severity::error, "No hits structure found");
    CVKILL(2);
    return;
  }
  const int lg = group(7);
  if (!gvalid(lg)) {
    report("CVHSTA", 2, Severity::error, "Calibration constants not found");
    CVKILL(2);
    return;
  }
  for (int s = 1; s <= nl(lht); ++s) {
    const int lhs = link(lht, s);
    if (!live(lhs)) continue;
    for (int j = 1; j <= nl(lhs); ++j) {
      int l = link(lhs, j);
      if (!live(l)) continue;
      const int code = IQ(l + 3);
      const int sec = code / 10000, w = (code / 100) % 100;
      const bool nodrift = par(lg, sec, w, 1) < 0.5f, noz = par(lg, sec, w, 2) < 0.5f;
      for (; live(l); l = LQ(l)) {
        if (nodrift) IQ(l + 1) = -1;
        if (noz) IQ(l + 2) = -1;
      }
    }
  }
}

void CVQGBK() {
  if (!live(L(cvl::LCVRA))) {
    report("CVQGBK", 1, Severity::warning, "No CV Raw data present (LCVRA zero)");
    CVKILL(2);
    return;
  }
  if (!live(LCV())) {
    report("CVQGBK", 2, Severity::error, "No CV bank present");
    CVKILL(2);
    return;
  }
  if (!live(link(LCV(), 1))) {
    report("CVQGBK", 3, Severity::warning, "No CV hits top bank present");
    return;
  }
  if (!live(cvct())) {
    report("CVQGBK", 4, Severity::error, "CV Calibration structure screwed up");
    CVKILL(2);
    return;
  }
  L(cvl::LCVQG) = link(LCV(), cvqg::kLink);
  if (L(cvl::LCVQG) == 0) MZBOOK(ixevent(), L(cvl::LCVQG), LCV(), -cvqg::kLink, "CVQG", 0, 0, cvqg::kWords, 3, 0);
  if (!simulated()) {
    int ibx = 0;
    const float t = CVBSTI(ibx);
    Q(L(cvl::LCVQG) + cvqg::kCrossingTime) = t;
    float p = 0, temp = 0;
    const bool ok = CVDENS(p, temp);
    Q(L(cvl::LCVQG) + cvqg::kGasDensity) = ok && p > 0 && temp > 0 ? p / (temp + 273.15f) : 0.0f;
  }
}

// The barrel muon processor over arbitrary raw words: an MB raw structure of
// any link and word count with stage-1 samples, pulses, local and master
// coordinates of arbitrary words, the stage steering from the input, then
// MBBAT; and the constants unpacking over arbitrary calibration records.
// No word may make a routine crash, hang or read outside a bank.
#include <cstdint>
#include <cstring>
#include <string>

#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "fuzz/bytes.hpp"
#include "fuzz/job.hpp"
#include "muon/mb/mb.hpp"
#include "testing/banks.hpp"
#include "testing/job.hpp"
#include "zebra/zebra.hpp"

namespace {

std::string sink;
fortran::Common<50> defaults;

// The constants of the set-up, given back to every event: each input stands
// alone (an earlier input's arbitrary records, its noise levels and windows
// included, do not carry into the next).
struct Constants {
  decltype(MBVOLS) vols;
  decltype(CMBCRD) crd;
  decltype(MBMAPS) maps;
  decltype(MBCALX) calx;
  decltype(MBCAZF) cazf;
  decltype(MBCAZM) cazm;
  decltype(MBCAZC) cazc;
  decltype(MBTPDS) tpds;
  decltype(MBCOK) cok;
  void save() {
    vols = MBVOLS, crd = CMBCRD, maps = MBMAPS, calx = MBCALX, cazf = MBCAZF;
    cazm = MBCAZM, cazc = MBCAZC, tpds = MBTPDS, cok = MBCOK;
  }
  void restore() const {
    MBVOLS = vols, CMBCRD = crd, MBMAPS = maps, MBCALX = calx, MBCAZF = cazf;
    MBCAZM = cazm, MBCAZC = cazc, MBTPDS = tpds, MBCOK = cok;
  }
};
Constants g_constants;

void layout() {
  for (int w = 1; w <= kMbWires; ++w) {
    const double phi = 6.2831853 * ((w + 1) / 2) / 110.0;
    mbc::centre(w, 1) = static_cast<float>(550 * std::cos(phi));
    mbc::centre(w, 2) = static_cast<float>(550 * std::sin(phi));
    mbc::azimuth(w) = static_cast<float>(phi + 1.5708);
    mbc::orient(w) = w % 3 ? 1.0f : -1.0f;
    mbc::length(w) = 1000;
    mbc::velocity(w) = 0.3f, mbc::t0(w) = 30;
    for (int k = 1; k <= 6; ++k) mbc::calm(w, k) = k == 3 || k == 6 ? 1.0f : 0.1f;
    mbc::calf(w, 1) = mbc::calf(w, 2) = 1;
    mbc::calc(w, 1) = 1, mbc::calc(w, 2) = 600, mbc::calc(w, 6) = 33;
    mbc::maps(w, 4) = w % 4;
  }
  for (int t = 1; t <= kMbTpds; ++t)
    for (int k = 1; k <= kMbPairs; ++k) mbc::tpds(t, k) = 10 * (t - 1) + k;
}

void setup() {
  xtavo_fuzz::once(xtavo_test::Start::Framework, sink, [] {
    MBINIT();
    layout();
    for (int k = 0; k < 10; ++k) MBRCFF.I(mbr::kPresent + k) = 1;
    defaults = MBRCFF;
    g_constants.save();
  });
}

int book(xtavo_fuzz::BankBytes& in, int sup, int j, const char* id, int nl, int nd, int div = 0) {
  const int l = xtavo_test::book(sup, j, id, nl, nd, {.iod = 1, .div = div});
  for (int k = 1; k <= nd; ++k) IQ(l + k) = in.word();
  return l;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup();
  xtavo_fuzz::BankBytes in(data, size);
  const uint8_t mode = in.u8();
  MBRCFF = defaults;
  MBRCFF.I(mbr::kProces) = 2 + mode % 5;
  MBRCFF.I(mbr::kSmear) = (mode >> 3) & 1;
  CRO.I(cro::kExperiment) = (mode & 0x40) ? 1 : 3;
  CRO.I(cro::kRun) = 1000 + in.u16() % 2000;
  if (mode & 0x80) {
    // The constants from arbitrary records.
    if (RCLINK.I(lk::kDAC) <= 0) return 0;
    int32_t old = RCLINK.I(lk::kDAC) > 0 && IQ(RCLINK.I(lk::kDAC) - 3) >= 12 ? LQ(RCLINK.I(lk::kDAC) - 12) : 0;
    if (old > 0) MZDROP(ixstor(), old, " ");
    const int nl = in.u8() % 12;
    book(in, RCLINK.I(lk::kDAC), 12, "MBCT", nl, 0, ixcons());
    for (int k = 1; k <= nl; ++k) {
      const int nd = in.u16() % 3000;
      if (in.u8() & 1) book(in, LQ(RCLINK.I(lk::kDAC) - 12), k, "MBRC", 0, nd, ixcons());
    }
    MBCFIL();
    layout();
    return 0;
  }
  g_constants.restore();
  xtavo_test::new_event();
  RCLINK.I(lk::kDA) = xtavo_test::book(RCLINK.I(lk::kREV), 3, "DA  ", 12, 0);
  const int nl = 4 + in.u8() % 4;
  const int nd = in.u8() % 20;
  const int lra = book(in, RCLINK.I(lk::kDA), 12, "MBRA", nl, nd);
  const char* names[6] = {"MBHT", "MBPL", "MBLC", "MBMC", "MBTR", "MBUN"};
  for (int k = 1; k <= std::min(nl, 6); ++k) {
    if (!(in.u8() & 1)) continue;
    const int n = in.u16() % 4000;
    book(in, LQ(RCLINK.I(lk::kDA) - 12), k, names[k - 1], 0, n);
  }
  (void)lra;
  MBBAT();
  MBBAT();   // a second pass over the same event, as the display's
  return 0;
}

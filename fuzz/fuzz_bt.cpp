// The b-tagging chain on DST events built from arbitrary bytes: CTRK (up to
// beyond the library's 200), ECAL, GNRL, TREE and JETS blocks of any counts
// and words, card words of any value, a beam spot or none; run gate,
// selection, primary vertex, jets, the per-track results, the fits of a
// list, the secondary-vertex finders, the jet tag and the networks, and the
// truth routines. No word may make it crash, hang, or write outside the
// library's records.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "dst/dst.hpp"
#include "dst/qgpos.hpp"
#include "fortran/hollerith.hpp"
#include "framework/blocks.hpp"
#include "fuzz/dst_bytes.hpp"
#include "fuzz/job.hpp"
#include "physics/pid/bt.hpp"
#include "testing/job.hpp"
#include "tracking/vertex/cx/cx.hpp"

namespace {

using Bytes = xtavo_fuzz::DstBytes;

std::string sink;

// A track of plausible words (enough hits, momentum, small errors) with
// parameters and covariance taken from the input, so that events pass the
// selection and reach the fits and the jets.
void plausible_track(Bytes& in, int n) {
  // The arrays hold as many words as the arbitrary blocks may have booked
  // the bank with (the bank keeps the counts of its first block).
  std::vector<int32_t> iw(std::max(QGCIPA.NCI, 24), 0);
  std::vector<float> rw(std::max(QGCRPA.NCR, 82), 0.0f);
  auto real = [&](float scale) { return scale * (float(in.u8()) - 127.5f) / 128.0f; };
  iw[QGCIPA.JCNHCJ - 1] = 100;
  iw[QGCIPA.JCFTYP - 1] = in.u8() & 1 ? 16 : 0;
  iw[QGCIPA.JCIECA - 1] = in.u8() % 4;
  iw[QGCIPA.JCIMCT - 1] = in.u8() % 6;
  const float phi = 3.14159f + real(3.14159f), tanl = real(2.0f), pt = 0.2f + std::fabs(real(10.0f));
  rw[QGCRPA.JCPX - 1] = pt * std::cos(phi);
  rw[QGCRPA.JCPY - 1] = pt * std::sin(phi);
  rw[QGCRPA.JCPZ - 1] = pt * tanl;
  rw[QGCRPA.JCP - 1] = pt * std::sqrt(1 + tanl * tanl);
  rw[QGCRPA.JCQ - 1] = in.u8() & 1 ? 1.0f : -1.0f;
  rw[QGCRPA.JCKAPP - 1] = real(0.003f);
  rw[QGCRPA.JCPHI0 - 1] = phi;
  rw[QGCRPA.JCD0 - 1] = in.u8() & 1 ? real(0.05f) : fortran::as_real(in.word());
  rw[QGCRPA.JCTLAM - 1] = tanl;
  rw[QGCRPA.JCZ0 - 1] = real(2.0f);
  const int diag[5] = {QGCRPA.JCEM11, QGCRPA.JCEM22, QGCRPA.JCEM33, QGCRPA.JCEM44, QGCRPA.JCEM55};
  const float scale[5] = {1e-8f, 1e-6f, 1e-5f, 1e-5f, 1e-3f};
  for (int k = 0; k < 5; ++k) rw[diag[k] - 1] = in.u8() & 7 ? scale[k] * float(1 + in.u8()) : real(scale[k]);
  for (int w : {QGCRPA.JCEM21, QGCRPA.JCEM31, QGCRPA.JCEM32, QGCRPA.JCEM54})
    if (w > 0) rw[w - 1] = in.u8() & 3 ? 0.0f : real(1e-6f);
  int a = 0, b = 0;
  QGSBLK("CTRK", n, QGCIPA.NCI, iw.data(), a, QGCRPA.NCR, rw.data(), b);
}

// The real cards at their defaults, put back before each input.
fortran::Common<7> ffdr;
fortran::Common<14> ffcx;
fortran::Common<10> vxct;
fortran::Common<3> fmur;
fortran::Common<13> svtc;
fortran::Common<1> gvfc;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  xtavo_fuzz::once(xtavo_test::Start::Dst, sink, [] {
    BTINIT();
    ffdr = BTFFDR, ffcx = BTFFCX, vxct = BTVXCT, fmur = BTFMUR, svtc = BTSVTC, gvfc = BTGVFC;
  });
  BTFFDR = ffdr, BTFFCX = ffcx, BTVXCT = vxct, BTFMUR = fmur, BTSVTC = svtc, BTGVFC = gvfc;
  sink.clear();
  Bytes in(data, size);
  xtavo_test::new_dst_event(420);
  static int serial = 0;
  const int exp = in.u8() & 1 ? 1 + in.u8() % 16 : 1000 + in.u8();
  CRO.I(cro::kExperiment) = CRO.I(cro::header(hword::kExpt)) = exp;
  CRO.I(cro::header(hword::kRun)) = 1 + in.u8();
  CRO.I(cro::header(hword::kEvt)) = ++serial;
  CRO.I(cro::header(hword::kEvty)) = in.word();
  // Cards: the integer cards small or anything, the reals anything.
  static const char* const kTops[] = {"E0  ", "P   ", "P0  ", "E   ", "D   ", "G   ", "CN  ", "LU  ", "XX  "};
  BTFFDI.I(btdi::kJtop) = fortran::hollerith(kTops[in.u8() % 9]);
  for (int w : {btdi::kJuse, btdi::kJxmn, btdi::kNjet, btdi::kRakmin, btdi::kPrch, btdi::kMarsk})
    BTFFDI.I(w) = in.u8() & 1 ? in.u8() % 6 - 1 : in.word();
  BT2D3D.I(bt23::kMode) = in.u8() % 4;
  BT2D3D.I(bt23::kSeph) = in.u8() % 3;
  if (in.u8() & 1) {
    for (int k = 1; k <= 7; ++k) BTFFDR.R(k) = fortran::as_real(in.word());
    for (int k = 1; k <= 14; ++k) BTFFCX.R(k) = fortran::as_real(in.word());
    for (int k = 1; k <= 10; ++k) BTVXCT.R(k) = fortran::as_real(in.word());
    for (int k = 1; k <= 3; ++k) BTFMUR.R(k) = fortran::as_real(in.word());
    for (int k = 1; k <= 13; ++k) BTSVTC.R(k) = fortran::as_real(in.word());
    BTGVFC.R(btc::kGvft) = fortran::as_real(in.word());
  }
  BTVNET.I(btc::kVnet) = in.u8() & 1 ? in.u8() % 8 - 1 : in.word();
  BTSETR();
  for (int k = 0; k < 6; ++k) {
    CXOCI.I(k + 1) = in.u8() & 1;
    CXFFRD.R(cx::kBeam + k) = fortran::as_real(in.word());
  }
  const int ntrk = in.u8() & 7 ? in.u8() % 12 : 195 + in.u8() % 10;
  const bool plausible = in.u8() & 1;
  for (int n = 1; n <= ntrk; ++n) {
    if (plausible && in.u8() % 8) plausible_track(in, n);
    else in.block("CTRK", n, 24, 82);
  }
  for (int n = 1, m = in.u8() % 5; n <= m; ++n) in.block("ECAL", n, 10, 21);
  if (in.u8() & 1) in.block("GNRL", 1, 90, 58);
  const int ntree = in.u8() % 8;
  for (int n = 1; n <= ntree; ++n) in.block("TREE", n, 10, 12);
  for (int n = 1, m = in.u8() % 4; n <= m; ++n) in.block("JETS", n, 3, 5);
  QGFUNS();
  BTHEAD();
  BTEVSL();
  int ierr = 0;
  BTPRFD(ierr);
  BTJTFD(ierr);
  BTPRFD(ierr);
  if (BTJETI.I(btji::kNJets) > 15 || BTTRAK.I(bttk::kNTracks) > 200) __builtin_trap();
  int npos = 0, nneg = 0;
  BTFMUL(BTPRIM.rat(btpm::kChosen + 1), BTPRIM.rat(btpm::kChosenCov + 1), 0, nullptr, npos, nneg);
  for (int t = 0; t <= std::min(ntrk, 12) + 1; ++t) {
    BTCSD0(t, ierr);
    BTCOD0(t);
    BTMCTY(t);
  }
  for (int i = 0; i <= ntree + 1; ++i) {
    BTDKTY(i);
    BTQAQ(i);
  }
  // The vertex finders in every mode (the three-track search only on
  // events of few tracks: it tries every triple of a jet), the tag of every
  // jet number and the networks of every vertex number.
  for (int mode : {1, 2, 3, in.u8() % 6 - 1}) {
    if (mode == 2 && ntrk > 40) continue;
    int iopt = in.u8() & 1 ? in.u8() % 20 - 2 : (in.u8() & 1 ? -999 : in.word());
    BTVXFD(mode, iopt);
    if (BTVTXI.I(btvi::kNvxtot) > 30) __builtin_trap();
    // Every real word of a stored vertex is a number.
    for (int v = 1; v <= BTVTXI.I(btvi::kNvxtot); ++v) {
      for (int w : {5 * (v - 1) + 1, 5 * (v - 1) + 5, 150 + 3 * v, 240 + 6 * v, 420 + v, 450 + v, 480 + v, 510 + v,
                    540 + v, 12570 + v, 12600 + v, 12630 + v})
        if (std::isnan(BTVTXR.R(w))) __builtin_trap();
      for (int k = 1; k <= 3; ++k)
        if (std::isnan(BTVTXR.R(150 + 3 * (v - 1) + k))) __builtin_trap();
      for (int k = 1; k <= 6; ++k)
        if (std::isnan(BTVTXR.R(240 + 6 * (v - 1) + k))) __builtin_trap();
    }
    for (int j = -1; j <= 16; ++j) BTSVTG(j);
    for (int v = -1; v <= 31; ++v) {
      float out = 0;
      BTJNN(1 + (v & 1), v, out);
      BTJNN3(1 + (v & 1), v, in.u8() % 7, out);
      if (std::isnan(out)) __builtin_trap();
      if (v >= 1 && v <= 30 && std::isnan(BTVTXR.R(12630 + v))) __builtin_trap();
    }
    BTQVTX(1, in.u8() % 5);
    BTVMCR(1 + in.u8() % 3, in.u8() % 5);
  }
  // A list of any entries for the fits.
  int n = in.u8() % 8 - 1;
  std::vector<int> list(std::max(n, 1) + 2);
  for (int& e : list) e = in.u8() & 1 ? in.u8() % 14 - 2 : 1000 + in.u8() % 4;
  float x[3] = {}, v[6] = {}, chi[4], chit[210], chitz[210];
  BTFIT3(n, list.data(), x, v, chi, chit, ierr);
  n = int(list.size()) - 2;
  BTFITT(n, list.data(), x, v, chi, chit, chitz, ierr);
  return 0;
}

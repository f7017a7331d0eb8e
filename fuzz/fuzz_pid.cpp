// The identification on DST events built from arbitrary bytes: CTRK, MUON,
// HCAL, ECAL, PRES, VRTX, TOF and GNRL blocks of any counts and words, track
// pointers to anywhere, recorded or simulated experiments; every track
// identified as electron and muon with arbitrary masks, every track given
// to the conversion finder, the K0-short finder with a list of any length.
// No word may make it crash, hang, read outside a block or write beyond
// the list it is given. The presampler acceptance of every block; the cone
// energies on arbitrary barrel and end-cap block banks and cluster block
// lists; the muon dE/dx weight of the oldest dE/dx version; the neural
// conversion finder with every electron network input.
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "dst/dst.hpp"
#include "dst/fixups/fixups.hpp"
#include "framework/blocks.hpp"
#include "fuzz/dst_bytes.hpp"
#include "fuzz/job.hpp"
#include "physics/pid/pid.hpp"
#include "testing/banks.hpp"
#include "testing/job.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using Bytes = xtavo_fuzz::DstBytes;

std::string sink;

// The electromagnetic top bank with block energy banks of any counts and
// words, and the packed cluster block list under GNRL.
void block_banks(Bytes& in) {
  using xtavo_test::book;
  if (in.u8() % 4 == 0) return;
  const int ec = book(RCLINK.I(lk::kREV), 5, "EC  ", 6, 1);
  RCLINK.I(lk::kEC) = ec;
  if (in.u8() & 1) {
    const int eb = book(ec, 3, "EB  ", 2, 1);
    const int nd = in.u8() % 40;
    if (in.u8() & 1) {
      const int ng = book(eb, 2, "EBNG", 0, nd);
      for (int k = 1; k <= nd; ++k) IQ(ng + k) = k == 1 ? in.u8() % 24 : in.u8() & 1 ? 1 + in.u16() % 9440 : in.word();
    }
  }
  if (in.u8() & 1) {
    const int ee = book(ec, 5, "EE  ", 2, 1);
    const int nd = in.u8() % 40;
    if (in.u8() & 1) {
      const int ng = book(ee, 2, "EENG", 0, nd, {.iod = 3});
      for (int k = 1; k <= nd; ++k)
        Q(ng + k) = k == 1 ? float(in.u8() % 16) : in.u8() & 1 ? float(10000 * (1 + in.u8() % 2) + 100 * (in.u8() % 40) + in.u8() % 40) : float(in.word());
    }
  }
  QGFUNS();
  int32_t lg = QGSFUN.I(qg::kGNRL);
  if (zebra::bank::live(lg) && (in.u8() & 1)) {
    if (zebra::bank::ns(lg) < 2) {
      MZPUSH(ixstor(), lg, 2, 0, "I");
      QGFUNS();
      lg = QGSFUN.I(qg::kGNRL);
    }
    const int nd = in.u8() % 30;
    const int l = book(lg, 2, "QGCE", 0, nd);
    for (int k = 1; k <= nd; ++k) IQ(l + k) = k == 1 ? in.u8() % 3 : in.u8() & 1 ? in.u16() : in.word();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  xtavo_fuzz::once(xtavo_test::Start::Dst, sink, [] { IDINIT(" "); });
  sink.clear();
  Bytes in(data, size);
  xtavo_test::new_dst_event(420);
  static int serial = 0;
  const int exp = in.u8() & 1 ? 1 + in.u8() % 16 : 1000 + in.u8();
  CRO.I(cro::kExperiment) = CRO.I(cro::header(hword::kExpt)) = exp;
  CRO.I(cro::header(hword::kRun)) = 1 + in.u8();
  CRO.I(cro::header(hword::kEvt)) = ++serial;
  const int ntrk = in.u8() % 8;
  for (int n = 1; n <= ntrk; ++n) in.block("CTRK", n, 24, 82);
  for (int n = 1, m = in.u8() % 4; n <= m; ++n) in.block("MUON", n, 20, 21);
  for (int n = 1, m = in.u8() % 3; n <= m; ++n) in.block("HCAL", n, 12, 18);
  for (int n = 1, m = in.u8() % 3; n <= m; ++n) in.block("ECAL", n, 10, 21);
  for (int n = 1, m = in.u8() % 3; n <= m; ++n) in.block("PRES", n, 5, 11);
  for (int n = 1, m = in.u8() % 3; n <= m; ++n) in.block("VRTX", n, 5, 14);
  for (int n = 1, m = in.u8() % 2; n <= m; ++n) in.block("TOF", n, 6, 12);
  if (in.u8() & 1) in.block("GNRL", 1, 90, 58);
  QGFUNS();
  block_banks(in);
  DXPAR.I(dxp::kCurVersion) = in.u8() & 1 ? 104 : 105 + in.u8() % 4;
  CRO.I(cro::header(hword::kPver)) = in.u8() & 1 ? 1200 : in.u16();
  IDELCT.I(idel::kInn) = 3 + in.u8() % 6;
  for (int t = 0; t <= ntrk + 1; ++t) {
    int flag = 0;
    IDPART(t, "EL", in.u8() | (in.u8() & 3) << 8, flag);
    IDPART(t, "mu", in.u8() | (in.u8() & 15) << 8, flag);
    int ipart = 0, iconv = 0;
    float rconv = 0, rfirst = 0, qual = 0;
    IDGCON(t, in.u8() % 3, ipart, rconv, rfirst, qual, iconv);
    if (iconv < 0 || iconv > 3) __builtin_trap();
    int iacc = 99;
    static constexpr const char* kTypes[] = {"CTRK", "ECAL", "HCAL", "MUON", "TOF "};
    IDPEAC(kTypes[in.u8() % 5], t, iacc);
    if (iacc < -10 || iacc > 3) __builtin_trap();
    float e1[3], e2[3], c1 = 0, c2 = 0;
    int nb[3], iflag = -1, nc = 0;
    IDCONE(t, in.u8() % 4 - 1, iflag, e1, e2, nb);
    if (iflag < 0 || iflag > 3) __builtin_trap();
    IDECON(t, in.u8() % 3, c1, c2, nc);
    int jpart = -1;
    float out = -1;
    IDELCT.I(idel::kCvNn) = in.u8() % 10 - 1;
    IDNCON(t, jpart, out);
    if (jpart < 0 || jpart > ntrk || !(out >= 0 && out <= 1)) __builtin_trap();
  }
  // The block searches write no more than they are allowed.
  {
    const int nmax = in.u8() % 110;
    std::vector<int> list(nmax + 4, -7);
    int n = 0;
    auto angle = [&in] { return in.u8() & 1 ? float(in.u8()) / 40 : std::bit_cast<float>(in.i32()); };
    IDEBNB(angle(), angle(), list.data(), n, in.u8() % 3, angle(), angle(), nmax);
    for (int k = nmax; k < nmax + 4; ++k)
      if (list[k] != -7) __builtin_trap();
    if (n < -1 || n > nmax) __builtin_trap();
    IDEENB(angle(), angle(), angle(), in.u8() % 3, angle(), angle(), angle(), list.data(), n, nmax);
    for (int k = nmax; k < nmax + 4; ++k)
      if (list[k] != -7) __builtin_trap();
    if (n < 0 || n > nmax) __builtin_trap();
  }
  // The finder may write its n entries and nothing beyond them.
  const int n = in.u8() % 6;
  std::vector<int> list(n + 4, -7);
  int nk0 = -1;
  IDK0CT(nk0, list.data(), n);
  for (int k = n; k < n + 4; ++k)
    if (list[k] != -7) __builtin_trap();
  if (nk0 < 0 || nk0 > n) __builtin_trap();
  IDLAID();
  return 0;
}

// The silicon association on DST events built from arbitrary bytes: CTRK and
// GNRL blocks of any counts and words, silicon hits, a QGSI bank and the DST
// association bank QGCS of any words and pass tables of algorithm 4 of
// any words, on the two-barrel test geometry, through the whole CS event
// step (track selection, first fit, extrapolation, association by any
// algorithm, refit, output with the blocks kept or overwritten, vertex
// study). No word may make it crash, hang or store a NaN in a fit.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "dst/dst.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "fortran/common.hpp"
#include "fortran/hollerith.hpp"
#include "fuzz/dst_bytes.hpp"
#include "fuzz/job.hpp"
#include "kernlib/kernlib.hpp"
#include "testing/job.hpp"
#include "testing/si_geometry.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/siassoc/siassoc.hpp"
#include "tracking/silicon/silicon.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using Bytes = xtavo_fuzz::DstBytes;

std::string sink;

void setup() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  xtavo_test::start_job(xtavo_test::Start::Dst, &sink);
  kernlib::set_abend_handler([] { __builtin_trap(); });
  RECNTL.I(rec::kLimitS) = -2;
  CTINIT();
  CSINIR();
  csff_i(csff::kInput, 1) = 2;
  csff_i(csff::kPatrec, 1) = 0;
  CSSETR();
  // Fatal messages abandon nothing here: the event step goes on.
  ZSTATE.I(zstate::NQPHAS) = -2;
}


int bank(int sup, int j, const char* id, int nl, int nd) {
  return xtavo_test::SiGeometry::bank(sup, j, id, nl, nd, ixevent());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup();
  Bytes in(data, size);
  xtavo_test::new_dst_event(420);
  static const xtavo_test::SiGeometry geometry;
  if (!zebra::bank::live(zebra::bank::down(RCLINK.I(lk::kDAC), 20))) geometry.book();
  const int exp = in.u8() & 1 ? 7 : 1007;
  CRO.I(cro::header(hword::kExpt)) = exp, CRO.I(cro::kExperiment) = exp;
  CRO.I(cro::header(hword::kRun)) = 8000 + in.u8();
  const int ntrk = in.u8() % 6;
  for (int n = 1; n <= ntrk; ++n) in.block("CTRK", n, 24, 82);
  if (in.u8() & 1) in.block("GNRL", 1, 90, 58);
  // Silicon hits and their extended hits with arbitrary words.
  const int cd = RCLINK.I(lk::kCD);
  if (zebra::bank::live(cd) && (in.u8() & 3)) {
    RCLINK.I(lk::kSI) = bank(cd, 8, "SI  ", 5, 4);
    const int nhit = in.u8() % 8;
    for (int h = 0; h < nhit; ++h) {
      const int l = bank(RCLINK.I(lk::kSI), 1, "SIHI", 0, 15);
      IQ(l + 1) = in.u8() & 1 ? in.word() : 1000 * (1 + in.u8() % 10) + in.u8() % 4;
      IQ(l + 2) = in.u8() & 1 ? in.word() : 1 + in.u8() % 10 + (in.u8() & 1 ? 100 : 0);
      IQ(l + 3) = in.u8() % 4;
      for (int k = 4; k <= 15; ++k) IQ(l + k) = in.word();
      const int x = bank(RCLINK.I(lk::kSI), 4, "SIHX", 0, 20);
      IQ(x + 1) = IQ(LQ(RCLINK.I(lk::kSI) - 1) + 1);
      for (int k = 2; k <= 20; ++k) IQ(x + k) = in.word();
    }
    const int nq = in.u8() % 16;
    const int q = bank(RCLINK.I(lk::kSI), 5, "QGSI", 0, nq);
    for (int k = 1; k <= nq; ++k) IQ(q + k) = in.word();
  }
  // The association the DST stored: counts and hit words of any value, or
  // tracks and hits near the ones the event may have.
  int32_t qg = RCLINK.I(lk::kQG);
  if (zebra::bank::live(qg) && zebra::bank::nl(qg) >= 1 && zebra::bank::live(zebra::bank::down(qg, 1)) &&
      (in.u8() & 1)) {
    int32_t gnrl = zebra::bank::down(qg, 1);
    if (zebra::bank::ns(gnrl) < 1) MZPUSH(ixstor(), gnrl, 1, 0, "R");
    const int nd = in.u8() % 24;
    const int q = bank(zebra::bank::down(RCLINK.I(lk::kQG), 1), 1, "QGCS", 0, nd);
    const bool near = in.u8() & 1;
    for (int k = 1; k <= nd; ++k)
      IQ(q + k) = !near ? in.word()
                  : k <= 2  ? (k == 1 ? in.u8() % 6 : 3)
                            : (k % 3 == 1 ? in.u8() % 6 : in.u8() % 8 * 100000 + in.u8() % 12 * 1000 + in.u8() % 4 * 100 + in.u8() % 4);
  }
  static constexpr int kAlgorithms[4] = {12, 4, 5, 25};
  csff_i(csff::kPatrec, 1) = kAlgorithms[in.u8() % 4];
  csff_i(csff::kFits, 2) = 1 + in.u8() % 5;
  // Now and then a pass table of the card's own: view codes, cuts of any
  // value and option letters of any kind.
  const bool own_table = in.u8() % 4 == 0;
  if (own_table) {
    for (int w = 0; w < csff::kPat4Words; ++w) CSFFRD.I(csff::kPat4 + w) = 0;
    static const char* const kViews[4] = {"XY  ", "RZ  ", "END ", "XZ  "};
    static const char kLetters[] = "cdrRGgesanxouUvV ";
    const int n = in.u8() % 8;
    for (int e = 0; e < n; ++e) {
      const int w = csff::kPat4 + 7 * e;
      CSFFRD.I(w) = in.u8() & 7 ? fortran::hollerith(kViews[in.u8() % 4]) : in.word();
      for (int k = 1; k <= 4; ++k) CSFFRD.I(w + k) = in.u8() & 1 ? in.word() : 0, CSFFRD.R(w + k) += in.u8() % 12;
      for (int k = 5; k <= 6; ++k) {
        std::string o(4, ' ');
        for (char& c : o) c = kLetters[in.u8() % (sizeof kLetters - 1)];
        CSFFRD.I(w + k) = in.u8() & 15 ? fortran::hollerith(o) : in.word();
      }
    }
    CSFFRD.I(csff::kPat4Copy) = fortran::hollerith("XY  ");
    csff_i(csff::kFlags, 5) = in.u8() & 1;
  }
  // The output stage in each form: blocks overwritten or kept beside the
  // silicon ones, the association bank, the vertex constraints, the study.
  csff_i(csff::kOutput, 1) = in.u8() % 3;
  csff_i(csff::kOutput, 4) = in.u8() & 1;
  csff_i(csff::kFits, 5) = in.u8() % 4;
  CSLOGI.I(cslogi::kVrtx) = in.u8() & 1;
  CSBAT();
  if (own_table) CSFFRD.I(csff::kPat4Copy) = 0, csff_i(csff::kFlags, 5) = 0;
  // Every stored fit holds numbers.
  const int cs = RCLINK.I(lk::kCS);
  for (int ct : zebra::bank::chain(zebra::bank::link(cs, 3)))
    for (int j = 1; j <= 2; ++j)
      for (int f : zebra::bank::chain(zebra::bank::link(ct, j))) xtavo_fuzz::require_numbers(f, 11, 30);
  // So does the association bank.
  const int q = zebra::bank::link(cs, 1);
  if (zebra::bank::live(q) && zebra::bank::nd(q) >= 12) {
    xtavo_fuzz::require_numbers(q, 4 + 4 * IQ(q + 1));
  }
  return 0;
}

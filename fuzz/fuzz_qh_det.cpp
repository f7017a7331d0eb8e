// The detector drawing over banks built from arbitrary bytes: chamber hit
// structures, Z-chamber digits and segments, central tracks, end-cap block
// lists and clusters, merged clusters, presampler raw words and clusters,
// time-of-flight hits, muon hits, tracks and candidates, with any counts and words, drawn with
// any flags. No count or word may make the drawing read outside a bank,
// crash or hang.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "display/display.hpp"
#include "display/qh_blocks.hpp"
#include "display/qh_bundles.hpp"
#include "display/qh_det.hpp"
#include "calorimetry/em/pb/pb.hpp"
#include "display/qh_det_services.hpp"
#include "display/qh_dispatch.hpp"
#include "display/qh_store.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "fuzz/bytes.hpp"
#include "fuzz/display_job.hpp"
#include "gfx/out.hpp"
#include "kernlib/kernlib.hpp"
#include "testing/banks.hpp"
#include "testing/job.hpp"
#include "tracking/cv/cv.hpp"
#include "zebra/zebra.hpp"

namespace {

using Bytes = xtavo_fuzz::BankBytes;

std::string sink;

void setup() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  xtavo_fuzz::display_job(sink);
}

// A bank at link j of sup with up to max links and words from the input.
int bank(Bytes& in, int sup, int j, const char* id, int max_links, int max_words) {
  const int nl = max_links ? in.u8() % (max_links + 1) : 0;
  const int nd = in.u8() % (max_words + 1);
  const int l = xtavo_test::book(sup, j, id, nl, nd);
  for (int k = 1; k <= nd; ++k) IQ(l + k) = in.word();
  return l;
}

// A tree below sup: the bank and, for some of its links, banks below them.
int tree(Bytes& in, int sup, int j, const char* id, int depth) {
  bank(in, sup, j, id, depth > 0 ? 6 : 0, 24);
  if (depth > 0) {
    // The bank may move as others are booked: take it from its supporter.
    const int nl = IQ(LQ(sup - j) - 3);
    for (int k = 1; k <= nl; ++k)
      if (in.u8() < 160) tree(in, LQ(sup - j), k, id, depth - 1);
  }
  return LQ(sup - j);
}

// The presampler calibration once; the raw bank (I/O control 1) with its
// unpacked words from the input.
void presampler(Bytes& in) {
  static bool calibrated = false;
  if (!calibrated) {
    calibrated = true;
    int32_t rco = RCLINK.I(lk::kRCO), ldac = RCLINK.I(lk::kDAC);
    if (ldac == 0) MZBOOK(ixcons(), ldac, rco, -3, "DAC ", 10, 10, 1, 2, 0);
    RCLINK.I(lk::kDAC) = ldac;
    int32_t lct = 0, lel = 0;
    MZBOOK(ixcons(), lct, ldac, -5, "PBCT", 3, 3, 29, 2, 0);
    Q(lct + 28) = 140, Q(lct + 29) = 2;
    MZBOOK(ixcons(), lel, lct, -3, "PBEL", 0, 0, 1, 2, 0);
    Q(lel + 1) = 10;
    PBPARM.KRADI = 100, PBPARM.KZSCAL = 1.1f, PBPARM.KZMIN = -150, PBPARM.KZMAX = 150, PBPARM.KRPHIL = -50;
    PBPARM.KSTWID = 0.5f, PBPARM.KSQ2 = 1.4142135f;
  }
  int32_t rev = RCLINK.I(lk::kREV), lda = LQ(rev - 3);
  if (lda == 0) MZBOOK(ixevent(), lda, rev, -3, "DA  ", 21, 21, 1, 2, 0);
  RCLINK.I(lk::kDA) = lda;
  const int nw = in.u16() % 600;
  int32_t lraw = 0;
  MZBOOK(ixevent(), lraw, lda, -5, "PBRA", 1, 1, 1, 2, 0);
  IQ(lraw) = in.u8() & 2;  // the status bit that changes the channel offsets
  IQ(lraw + 1) = in.u8() < 30 ? in.i32() : nw;
  for (int nio = 0; nio <= 15; ++nio) {
    uint32_t& w = reinterpret_cast<uint32_t&>(LQ(lraw - 1 - nio - 1));
    if (int(w & 0xFFFF) == nio + 1 + 12) {
      w = (w & 0xFFFF) | (1u << 16);
      break;
    }
  }
  int32_t lup = 0;
  MZBOOK(ixevent(), lup, lraw, -1, "PBUP", 0, 0, nw, 2, 0);
  for (int k = 1; k <= nw; ++k) {
    // Address words, counts, amplitudes and padding, as the decoder meets them.
    const uint8_t tag = in.u8();
    IQ(lup + k) = tag < 60 ? 32768 | in.u16() : tag < 120 ? in.u8() % 12 : tag < 140 ? 65535 : in.word();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup();
  Bytes in(data, size);
  xtavo_test::new_dst_event(420);
  QHSTIN();
  qhdet::reset_services();
  qhdet::services().read_answer = [](std::string&) { return -1; };
  int32_t rev = RCLINK.I(lk::kREV);
  int32_t lcd = LQ(rev - 4);
  if (lcd == 0) MZBOOK(ixevent(), lcd, rev, -4, "CD  ", 9, 9, 1, 2, 0);
  RCLINK.I(lk::kCD) = lcd;
  // Each subdetector's bank tree at its link of CD or EC, any shape.
  RCLINK.I(lk::kCV) = tree(in, lcd, 1, "CV  ", 3);
  RCLINK.I(lk::kCJ) = tree(in, lcd, 2, "CJ  ", 2);
  RCLINK.I(lk::kCZ) = tree(in, lcd, 3, "CZ  ", 3);
  RCLINK.I(lk::kCT) = tree(in, lcd, 4, "CT  ", 3);
  tree(in, lcd, 7, "CX  ", 2);
  rev = RCLINK.I(lk::kREV);
  int32_t lec = LQ(rev - 5);
  if (lec == 0) MZBOOK(ixevent(), lec, rev, -5, "EC  ", 6, 6, 1, 2, 0);
  RCLINK.I(lk::kEC) = lec;
  RCLINK.I(lk::kEB) = tree(in, lec, 3, "EB  ", 1);
  RCLINK.I(lk::kEE) = tree(in, lec, 5, "EE  ", 2);
  RCLINK.I(lk::kEM) = tree(in, lec, 6, "EM  ", 2);
  RCLINK.I(lk::kPB) = tree(in, lec, 2, "PB  ", 2);
  tree(in, lec, 1, "TB  ", 2);
  presampler(in);
  rev = RCLINK.I(lk::kREV);
  RCLINK.I(lk::kMU) = tree(in, rev, 7, "MU  ", 3);
  RCLINK.I(lk::kHC) = tree(in, rev, 6, "HC  ", 3);
  IQ(RCLINK.I(lk::kREV) + 1) = in.u8() < 60 ? 5 : 0;  // simulated or real data
  const DrawRoutine routines[] = {CVDHIT, CVDREC, CJDHIT, CJDREC, CZDGEO, CZDHIT, CZDREC, CTDHIT, CTDREC,
                                  CEDREC, EBDHIT, EEDHIT, EMDREC, HBDGEO, HEDGEO, HBDHIT, HEDHIT,
                                  PBDHIT, PBDREC, TBDHIT, MBDHIT, MMDREC, MEDGEO, MEDHIT,
                                  HPDHIT, HPDREC};
  for (DrawRoutine r : routines) {
    std::vector<int32_t> list(72);
    for (auto& w : list) w = static_cast<int8_t>(in.u8());
    const int n = in.u8() < 200 ? 1 : in.u8() % 73;
    r(list.data(), n > 0 ? n : 1);
  }
  MEDRMC();
  for (int w : {lk::kCD, lk::kCV, lk::kCJ, lk::kCZ, lk::kCT, lk::kEC, lk::kEB, lk::kEE, lk::kEM, lk::kPB, lk::kDA, lk::kMU, lk::kHC}) RCLINK.I(w) = 0;
  sink.clear();
  return 0;
}

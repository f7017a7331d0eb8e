// The detector drawing's bank walks over banks built from arbitrary bytes:
// the run constants the geometry reads (vertex-chamber calibration, Z-chamber
// dimensions, jet-chamber constants, presampler calibration, muon chamber
// geometry, the silicon SICT > SIGE > SIBA > SILA > SIDE chain, end-cap
// thresholds) and the event's chamber, silicon, presampler, muon and
// calorimeter trees, some links carrying chains. Every detector and kind is
// drawn through the dispatch with a flag or an item list from the input,
// then the silicon roll-out and the geometry workers with any arguments.
// Nothing may read outside a bank, crash or hang.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "display/display.hpp"
#include "display/qh_blocks.hpp"
#include "display/qh_bundles.hpp"
#include "display/qh_det.hpp"
#include "display/qh_det_services.hpp"
#include "display/qh_dispatch.hpp"
#include "display/qh_siroll.hpp"
#include "display/qh_store.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "fuzz/bytes.hpp"
#include "fuzz/display_job.hpp"
#include "gfx/out.hpp"
#include "kernlib/kernlib.hpp"
#include "kuip/cmdargs.hpp"
#include "testing/job.hpp"
#include "tracking/cv/cv.hpp"
#include "zebra/zebra.hpp"

namespace {

class Bytes : public xtavo_fuzz::BankBytes {
 public:
  using BankBytes::BankBytes;
  // A drawing flag: the levels the routines know, the selective values
  // above 100, or an item list (negative).
  int32_t flag() {
    const uint8_t tag = u8();
    if (tag < 170) return tag % 13;
    if (tag < 200) return 99 + tag % 8;
    if (tag < 215) return static_cast<int8_t>(u8()) * 1000;
    return -1;
  }
};

std::string sink;

void setup() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  xtavo_fuzz::display_job(sink);
}

// A bank found from a word of /RCLINK/ by a path of down links: banks move
// as others are booked, the link words follow them.
int resolve(int root, const std::vector<int>& path) {
  int l = RCLINK.I(root);
  for (int j : path) l = l > 0 ? LQ(l - j) : 0;
  return l;
}

// Banks at link j of the bank at path: one, or a chain of up to three, each
// with up to max links and words from the input.
void banks(Bytes& in, int div, int root, const std::vector<int>& path, int j, const char* id, int max_links,
           int max_words) {
  const int n = in.u8() < 200 ? 1 : 1 + in.u8() % 3;
  for (int c = 0; c < n; ++c) {
    const int nl = max_links ? in.u8() % (max_links + 1) : 0;
    const int nd = in.u8() % (max_words + 1);
    int32_t l = 0, s = resolve(root, path);
    MZBOOK(div, l, s, -j, id, nl, nl, nd, 2, 0);
    for (int k = 1; k <= nd; ++k) IQ(l + k) = in.word();
  }
}

// A tree below link j of the bank at path: the banks there and, for some of
// the first bank's links, trees below them. Returns the first bank.
int tree(Bytes& in, int div, int root, std::vector<int> path, int j, const char* id, int depth, int max_words) {
  banks(in, div, root, path, j, id, depth > 0 ? 6 : 0, max_words);
  path.push_back(j);
  if (depth > 0) {
    const int nl = IQ(resolve(root, path) - 3);
    for (int k = 1; k <= nl; ++k)
      if (in.u8() < 160) tree(in, div, root, path, k, id, depth - 1, max_words);
  }
  return resolve(root, path);
}

// The run constants of the geometry, below a DAC of the input's own.
int32_t gJobDac = 0;
void constants(Bytes& in) {
  const int div = ixcons();
  gJobDac = RCLINK.I(lk::kDAC);
  int32_t rco = RCLINK.I(lk::kRCO), ldac = 0;
  MZBOOK(div, ldac, rco, -3, "DAC ", 21, 21, 1, 2, 0);
  RCLINK.I(lk::kDAC) = ldac;
  const int dac = lk::kDAC;
  if (in.u8() < 200) tree(in, div, dac, {}, 1, "CVCT", 2, 80);
  if (in.u8() < 200) tree(in, div, dac, {}, 3, "CZCA", 2, 8);
  if (in.u8() < 200) tree(in, div, dac, {}, 5, "PBCT", 1, 40);
  if (in.u8() < 200) tree(in, div, dac, {}, 12, "MBCT", 2, 60);
  if (in.u8() < 220) tree(in, div, dac, {}, 20, "SICT", 4, 48);
  // The jet-chamber constants and the end-cap thresholds sit at their own
  // words of /RCLINK/.
  if (in.u8() < 160) RCLINK.I(58) = tree(in, div, dac, {}, 2, "CJC ", 1, 40);
  CVLINK.I(cvl::LCVCS) = 0;
  if (in.u8() < 120) {
    int32_t l = 0;
    MZBOOK(div, l, CVLINK.I(cvl::LCVCS), 1, "CVCS", 0, 0, in.u16() % 700, 2, 0);
    for (int k = 1; k <= IQ(l - 1); ++k) IQ(l + k) = in.word();
    CVLINK.I(cvl::LCVCS) = l;
  }
}
void drop_constants() {
  const int ix = GCBANK.I(gcbank::IXSTOR);
  // The processors the drawing ran may have dropped or replaced them.
  if (int32_t l = CVLINK.I(cvl::LCVCS); l && zebra::is_live(ix, l)) MZDROP(ix, l, " ");
  if (int32_t l = RCLINK.I(lk::kDAC); l && zebra::is_live(ix, l)) MZDROP(ix, l, " ");
  CVLINK.I(cvl::LCVCS) = 0;
  RCLINK.I(58) = 0;
  // The job's own DAC, if it had one, heads the chain again.
  RCLINK.I(lk::kDAC) = gJobDac ? LQ(RCLINK.I(lk::kRCO) - 3) : 0;
}

int below(int32_t& word, int sup, int j, const char* id, int nl) {
  int32_t l = LQ(sup - j);
  if (l == 0) MZBOOK(ixevent(), l, sup, -j, id, nl, nl, 1, 2, 0);
  return word = l;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup();
  Bytes in(data, size);
  xtavo_test::new_dst_event(420);
  QHSTIN();
  qhdet::reset_services();
  qhdet::reset_si_state();
  qhdet::reset_cv_geometry();
  qhdet::reset_muon_geometry();
  qhdet::services().read_answer = [](std::string&) { return -1; };
  CRO.I(cro::kExperiment) = 1000 + in.u8() % 12;
  // Every detector and kind with its flag or item list, read first so that
  // short inputs still draw.
  auto& f = qhflags::flag();
  f.fill(0);
  int next = 487;
  const char* const kinds[3] = {"GEOM", "HITS", "RECO"};
  for (int k = 0; k < 3; ++k) {
    const int base = qhflags::kind_base(kinds[k][0]);
    for (int d = 1; d <= qhflags::kDetectors; ++d) {
      int32_t v = in.flag();
      if (v < 0) {
        const int n = 2 + in.u8() % 71;
        if (next + n - 1 > 1486) v = 1;
        else {
          for (int i = 0; i < n; ++i) f[next + i] = in.flag() & 0xFF;
          f[162 + base + d] = n + 1000 * (next - 486);
          next += n;
        }
      }
      f[base + d] = v;
    }
  }
  // The roll-out's arguments, up to six.
  const int npar = in.u8() % 7;
  set_command("SIROLL", npar);
  argi[0] = in.u8() < 128 ? static_cast<int8_t>(in.u8()) : in.u16() % 3000;
  argi[1] = static_cast<int8_t>(in.u8()) % 4;
  for (int k = 2; k < 6; ++k) {
    const int32_t w = in.small_real();
    std::memcpy(&argf[k], &w, 4);
  }
  // The geometry workers' arguments.
  int work[4 * 15];
  for (int k = 0; k < 4; ++k) {
    int* a = work + 15 * k;
    a[0] = static_cast<int8_t>(in.u8()), a[1] = static_cast<int8_t>(in.u8()), a[2] = in.u16() % 400 - 50;
    a[3] = in.u8() % 4, a[4] = in.u8() % 6, a[5] = static_cast<int8_t>(in.u8()), a[6] = in.u16() % 400 - 50;
    a[7] = in.u8() % 5, a[8] = static_cast<int8_t>(in.u8()), a[9] = in.u8() % 5;
    a[10] = static_cast<int8_t>(in.u8()), a[11] = in.u8() % 4, a[12] = in.u8() % 4;
    a[13] = in.u8(), a[14] = in.u16() % 200 - 20;
  }
  constants(in);
  const int ev = ixevent();
  below(RCLINK.I(lk::kCD), RCLINK.I(lk::kREV), 4, "CD  ", 9);
  RCLINK.I(lk::kCV) = tree(in, ev, lk::kCD, {}, 1, "CV  ", 3, 30);
  RCLINK.I(lk::kCJ) = tree(in, ev, lk::kCD, {}, 2, "CJ  ", 2, 30);
  RCLINK.I(lk::kCZ) = tree(in, ev, lk::kCD, {}, 3, "CZ  ", 3, 30);
  RCLINK.I(lk::kSI) = tree(in, ev, lk::kCD, {}, 8, "SI  ", 3, 40);
  RCLINK.I(lk::kCS) = tree(in, ev, lk::kCD, {}, 9, "CS  ", 3, 30);
  below(RCLINK.I(lk::kEC), RCLINK.I(lk::kREV), 5, "EC  ", 6);
  RCLINK.I(lk::kPB) = tree(in, ev, lk::kEC, {}, 2, "PB  ", 2, 30);
  RCLINK.I(lk::kEE) = tree(in, ev, lk::kEC, {}, 5, "EE  ", 2, 30);
  tree(in, ev, lk::kEC, {}, 1, "TB  ", 2, 12);
  RCLINK.I(lk::kMU) = tree(in, ev, lk::kREV, {}, 7, "MU  ", 3, 44);
  RCLINK.I(lk::kHC) = tree(in, ev, lk::kREV, {}, 6, "HC  ", 3, 20);

  for (int k = 0; k < 3; ++k)
    for (const std::string& code : qhflags::codes()) {
      const std::string det = code.substr(0, 2);
      // The DST objects and the user hooks are the other targets'.
      if (det == "QG" || det == "US") continue;
      QHCAL(det, kinds[k]);
    }
  SIROLL();

  // The geometry workers with any arguments.
  for (const int* a = work; a < work + 4 * 15; a += 15) {
    HBDGE2(a[0], a[1], a[2]);
    HEDGE2(a[3], a[4], a[5], a[6], a[7]);
    CZPLGE(a[8], a[9]);
    CJPLBO(a[10], a[11], a[12]);
    float pos = 0, z = 0;
    int ixy = 0;
    MEFICO(a[13] % 6, a[13] / 6 % 6, a[14], pos, ixy, z);
  }

  drop_constants();
  for (int w : {lk::kCD, lk::kCV, lk::kCJ, lk::kCZ, lk::kSI, lk::kCS, lk::kEC, lk::kPB, lk::kEE, lk::kDA, lk::kMU,
                lk::kHC})
    RCLINK.I(w) = 0;
  sink.clear();
  return 0;
}

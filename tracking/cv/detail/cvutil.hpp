// Shared helpers of the CV routines: divisions, bank reads, calibration
// look-up, messages.
#pragma once
#include <cstdint>
#include <string>

#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "tracking/cv/cv.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/generation.hpp"
#include "zebra/zebra.hpp"

namespace cv::detail {

// Once-per-job state of the CV routines.
struct State {
  bool bini_done = false;       // CVBINI's first-call step done
  bool calr_done = false;       // CVCALR filled the structure once
  bool db_moved = false;        // the last database read moved groups in
  int unpack_dumps = 0;         // events whose unpacking failed and were printed
  bool hiti_options = false;    // CVHITI read its options
  int sector_on[73] = {};       // sector switches
  int window[4] = {};           // TDC low, high, raw-Z low, high
  bool old_t0_told = false;
  bool density_told = false;
  float last_p = 0, last_t = 0;
  float sigd[3] = {1.55f, 0.55f, 1.18f};
  bool dr2h_missing_told = false, dr2h_told = false;
  bool t02h_missing_told = false, t02h_told = false;
  bool hzcr_told = false;
  bool htac_told = false;
  bool tcor_told = false;
  bool cv2hdr_told9 = false, cv2hdr_told7 = false;
  bool mmas_told = false;       // the matching printed its options
};
inline State gState;

inline int32_t& L(int word) { return CVLINK.I(word); }
inline int32_t& LCV() { return RCLINK.I(lk::kCV); }
inline int32_t& LCVC() { return RCLINK.I(lk::kCDCLinks); }
inline int32_t& LCVS() { return RCLINK.I(96); }

using zebra::bank::live;
inline int nl(int l) { return zebra::bank::nl(l); }
inline int ns(int l) { return zebra::bank::ns(l); }
inline int nd(int l) { return zebra::bank::nd(l); }
inline int link(int l, int j) { return zebra::bank::link(l, j); }

inline void report(const char* routine, int code, Severity sev, const std::string& text) {
  REPORT(routine, code, sev, text);
}

// live(l) of the calibration banks that every hit asks about again, kept
// while the store's shape stands: a bank's header (its counts, status and
// offset word) changes only with a lift, drop, push, wipe, collection,
// move or re-chaining, each of which moves zebra::store_generation. A
// table of 2^kBits answers (kBits 10 for the hits of a sector's roads).
template <int kBits = 6>
inline bool live_kept(int l) {
  struct Kept {
    int l = 0;
    uint64_t shape = ~uint64_t{0};
    bool live = false;
  };
  static Kept kept[1 << kBits];
  Kept& k = kept[(static_cast<uint32_t>(l) * 2654435761u) >> (32 - kBits)];
  if (k.l != l || k.shape != zebra::store_generation) k = {l, zebra::store_generation, live(l)};
  return k.live;
}

inline int nl_kept(int l) { return live_kept(l) ? IQ(l - 3) : 0; }

// The calibration structure CVCT at DAC link 1 (0 when absent).
inline int cvct() {
  int ldac = RCLINK.I(lk::kDAC);
  return live_kept(ldac) && 1 <= IQ(ldac - 3) ? LQ(ldac - 1) : 0;
}
// Calibration group g of CVCT (0 when CVCT has fewer links or no bank).
// Each bank is checked once.
[[gnu::always_inline]] inline int group(int g) {
  int lct = L(cvl::LCVCT) > 0 ? L(cvl::LCVCT) : cvct();
  if (!live_kept(lct)) return 0;
  return g >= 1 && g <= IQ(lct - 3) ? LQ(lct - g) : 0;
}
inline int gtype(int lg) { return live_kept(lg) ? IQ(lg + 1) : 0; }
inline int gnpar(int lg) { return live_kept(lg) ? IQ(lg + 2) : 0; }
inline bool gvalid(int lg) {
  if (!live_kept(lg)) return false;
  const int t = IQ(lg + 1);
  return t >= 1 && t <= 5;
}

// The entry of sector s, wire w in a bank of type t, by the look-up table.
inline int entry(int s, int w, int t) {
  if (t < 1 || t > 5 || s < 1 || s > 72) return 1;
  return CVCALB.I(5 + 72 * (t - 1) + s) + CVCALB.I(t) * (w - 1);
}
// Word index (data word) of parameter p of sector s, wire w of group bank lg.
inline int pword(int lg, int s, int w, int p) { return 2 + (entry(s, w, gtype(lg)) - 1) * gnpar(lg) + p; }
// Parameter p of sector s, wire w; 0 for a word the bank does not have.
inline float par(int lg, int s, int w, int p);
// The parameters of sector s, wire w of group bank lg, the bank checked
// once: row(p) is par(lg, s, w, p).
class ParRow {
 public:
  ParRow(int lg, int s, int w) {
    if (live_kept(lg)) *this = ParRow(lg, s, w, kLive);
  }
  // The same row of a bank the caller has just found live.
  struct Live {};
  static constexpr Live kLive{};
  ParRow(int lg, int s, int w, Live) : lg_(lg), base_(2 + (entry(s, w, IQ(lg + 1)) - 1) * IQ(lg + 2)), nd_(IQ(lg - 1)) {}
  float operator()(int p) const {
    const int k = base_ + p;
    return k >= 3 && k <= nd_ ? Q(lg_ + k) : 0.0f;
  }

 private:
  int lg_ = 0, base_ = 0, nd_ = 0;
};
inline float par(int lg, int s, int w, int p) { return ParRow(lg, s, w)(p); }
// Parameter p of the first row.
inline float par1(int lg, int p) { return 2 + p <= nd(lg) ? Q(lg + 2 + p) : 0.0f; }

// The standard message of a group that cannot be used.
inline std::string not_found(int lg, const char* head = "Calibration constants not found") {
  return fortran::format(head, "     LCVCT =", fortran::I(10, L(cvl::LCVCT)), "     LCVCG =",
                         fortran::I(10, lg), "     ICGTYP =", fortran::I(10, gtype(lg)));
}

// Hit bank words.
inline int32_t& hw(int l, int k) { return IQ(l + k); }
inline float& hr(int l, int k) { return Q(l + k); }
// Step bit n of hit word 4.
inline void set_step(int l, int n) {
  int bit = 1 << (n - 1);
  if (!(IQ(l + 4) & bit)) IQ(l + 4) += bit;
}

inline bool simulated() { return CRO.I(cro::kExperiment) >= 1000; }

// The constants of wire w of sector s for a master-frame point, read only
// where CVHXYZ would say nothing and build nothing (false otherwise), and
// that point: CVHXYZ(s, w, -1, ...) while the calibration stands.
bool quiet_wire(int s, int w, cv::WireConstants& c);
// The hit calibration sequence over the hits (CVHALL) while one of these
// stands: the sequence writes the hit banks only, so that CVHMRS may take a
// wire's constants and its frame at a z from the hit before on the same
// wire at the same z (a hit's other drift solution) while the store's
// shape stands.
struct HitPass {
  HitPass();
  ~HitPass();
  HitPass(const HitPass&) = delete;
  HitPass& operator=(const HitPass&) = delete;
};
// The number of the running hit pass, 0 while none runs.
uint64_t running_pass();
void master_point(const cv::WireConstants& c, const float* dz, float* xyz, float* der);
// CVHXYZ's master-frame point of wire w of sector s; false after its message
// (no wire geometry or calibration group), the outputs then untouched.
bool master_point(int s, int w, const float* dz, float* xyz, float* der);

// Values eight to a line with (' ',8F10.4).
void print_values(const float* v, int n);

// The options bank of process k (CVC link k), 0 when absent.
inline int options(int k) {
  int lc = LCVC();
  return live(lc) ? link(lc, k) : 0;
}

inline int32_t hollerith(const char* s) { return fortran::hollerith(s); }
inline std::string text4(int32_t w) { return fortran::hollerith_text(w); }

}  // namespace cv::detail

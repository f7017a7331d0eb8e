// Run-conditions records written through the calibration database.
#include "calib/su/sudb.hpp"

#include <bit>

#include "calib/qo/qo.hpp"
#include "fortran/common.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "zebra/rz.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

// Keeps the bit pattern of the float, not its rounded value, so reals can travel in the integer
// word list; the bank's format string says which words are real.
int32_t word(float x) { return std::bit_cast<int32_t>(x); }

// The record being written, in a link area of its own so that it follows
// the bank through a garbage collection while it is stored.
fortran::Common<3> SUDBLK;
bool g_sudblk_declared = false;
// A job reset clears the flag, so the next record written declares the link area again.
void forget_sudblk() { g_sudblk_declared = false; }
XTAVO_JOB_RESET(forget_sudblk, kProcessor)

int32_t& record_link() {
  if (!g_sudblk_declared) {
    g_sudblk_declared = true;
    MZLINT(GCBANK.I(gcbank::IXSTOR), "/SUDBLK/", SUDBLK.I(1), SUDBLK.I(3), SUDBLK.I(3));
  }
  // Handed out by reference: the bank address must live in the declared word itself, because a
  // local copy would go stale when the store moves the bank.
  return SUDBLK.I(3);
}

}  // namespace

bool su::db::create(int lun, const std::string& file, int lrec) {
  int st = -1;
  std::string d;
  RZOPEN(lun, d, file, "N", lrec, st);
  if (st != 0) return false;
  QOMAK(lun, "SUDB", 5000, " ");
  if (QOFLAG.I(qoflag::kError) != 0) return false;
  QOINI(lun, "SUDB", "SUDBMAKER", "RUN CONDITIONS", "U");
  return QOFLAG.I(qoflag::kError) == 0;
}

bool su::db::open(int lun, const std::string& file) {
  int lrec = 0, st = -1;
  std::string d;
  RZOPEN(lun, d, file, " ", lrec, st);
  if (st != 0) return false;
  QOINI(lun, "SUDB", " ", " ", " ");
  return QOFLAG.I(qoflag::kError) == 0;
}

void su::db::close(int lun) {
  // SUDB is ended while its unit is still open; the unit is closed only afterwards.
  QOEND("SUDB", " ");
  fortran::uclose(lun);
}

bool su::db::put_record(const std::string& path, const Validity& v, const char* bank, const char* format,
                        const std::vector<int32_t>& words) {
  int32_t ioch = 0;
  MZFORM(bank, format, ioch);
  int32_t& l = record_link();
  int32_t lnew = 0;
  MZBOOK(ixcons(), lnew, l, 1, bank, 0, 0, static_cast<int>(words.size()), ioch, 0);
  for (std::size_t k = 0; k < words.size(); ++k) IQ(l + 1 + static_cast<int>(k)) = words[k];
  QOADR(path, " ");  // 46: the directories are there already
  // Nine key words with the validity in 1-3 and 5-6 and zeros elsewhere: {5, 100, 1, 200, 0}
  // becomes 5, 100, 1, 0, 200, 0, 0, 0, 0.
  int32_t keys[9] = {v.expt, v.run1, v.event1, 0, v.run2, v.event2, 0, 0, 0};
  QOPUT(ixcons(), l, path, keys, "N");
  // The outcome is taken before the clean-up, which runs on failure too, so the bank is dropped
  // and the link cleared either way.
  const bool ok = QOFLAG.I(qoflag::kError) == 0;
  MZDROP(GCBANK.I(gcbank::IXSTOR), l, "L");
  l = 0;
  return ok;
}

bool su::db::put_beam_spot(const std::string& suffix, const Validity& v, int flag, const std::array<float, 3>& vtx,
                           const std::array<float, 3>& verr, const std::array<float, 3>& wid) {
  std::vector<int32_t> w = {flag};
  for (float x : vtx) w.push_back(word(x));
  for (float x : verr) w.push_back(word(x));
  for (float x : wid) w.push_back(word(x));
  return put_record("//SUDB/SUOF/SUB" + suffix, v, "SUBM", "1I -F", w);
}

bool su::db::put_beam_energy(const std::string& level2, const Validity& v, int fill, float e, float de, int word57,
                             int nd) {
  std::vector<int32_t> w = {fill, word(e), word(de), word57};
  // nd is clamped to 2..4 and cuts the list from the end: 1 still writes fill and energy, 3 adds
  // the error, 7 writes all four.
  w.resize(nd < 2 ? 2 : nd > 4 ? 4 : nd);
  return put_record("//SUDB/SUOF/" + level2, v, "SUEB", w.size() == 4 ? "1I 2F 1I" : "1I -F", w);
}

bool su::db::put_hot_channels(const Validity& v, const std::vector<HotChannel>& list) {
  // The count comes first, then 11 words per channel (3 integers, 5 reals, 3 zeros) to match the
  // repeated group of the format; two channels make 23 words, an empty list just the word 0.
  std::vector<int32_t> w = {static_cast<int32_t>(list.size())};
  for (const HotChannel& h : list) {
    w.insert(w.end(), {h.mask, h.first, h.last, word(h.phi_lo), word(h.phi_hi), word(h.theta_lo),
                       word(h.theta_hi), word(h.energy), 0, 0, 0});
  }
  return put_record("//SUDB/SUOF/SUH961", v, "SUHC", "1I / 3I 5F 3I", w);
}

bool su::db::put_sw_beam_spot(int bunch_set, int k, int run, const std::array<float, 16>& words) {
  std::string path = "//SUDB/SUOF/SWBM";
  if (bunch_set > 0) path += "BNCH" + std::to_string(bunch_set);
  // The flag is converted by value, 1.0f to integer 1, while the other 15 words keep their float
  // bits.
  std::vector<int32_t> w = {static_cast<int32_t>(words[0])};
  for (int j = 1; j < 16; ++j) w.push_back(word(words[j]));
  // The key k takes the experiment's place in the validity, which covers this one run from event 1
  // to its end.
  return put_record(path, {k, run, 1, run, 0}, "SWBM", "1I -F", w);
}

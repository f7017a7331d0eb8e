// A fresh CV job for the tests: the cards at their defaults, the options
// tree, the calibration defaults and an event with its DA bank; helpers
// for hand-made CVRA blocks and message lines.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "fortran/hollerith.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "geant/geant.hpp"
#include "hbook/hbook.hpp"
#include "mathlib/mathlib.hpp"
#include "testing/job.hpp"
#include "testing/job_fixture.hpp"
#include "testing/scratch.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "tracking/cv/cv.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace cvtest {

// The seed RANMAR starts from when nothing has seeded it.
constexpr int kRanmarDefaultSeed = 54217137;

// A hit word: wire, expected hits on the wire, TDC, raw Z, ADC.
inline int32_t hit_word(int wire, int nexp, int tdc, int rawz, int adc) {
  uint32_t w = static_cast<uint32_t>(wire & 0x1F) | (static_cast<uint32_t>(nexp & 7) << 5);
  w |= static_cast<uint32_t>((adc >> 5) & 1) << 8;
  w |= static_cast<uint32_t>(rawz & 0x3F) << 9;
  w |= static_cast<uint32_t>((adc >> 4) & 1) << 15;
  w |= static_cast<uint32_t>(tdc & 0xFFF) << 16;
  w |= static_cast<uint32_t>(adc & 0xF) << 28;
  return static_cast<int32_t>(w);
}
// The standard readout code of chamber sector s.
inline int code_of(int s) {
  static const int c[36] = {0x101, 0x111, 0x102, 0x112, 0x201, 0x211, 0x301, 0x311, 0x302, 0x312, 0x202, 0x212,
                            0x401, 0x411, 0x402, 0x412, 0x501, 0x511, 0x601, 0x611, 0x602, 0x612, 0x701, 0x711,
                            0x801, 0x811, 0x802, 0x812, 0x702, 0x712, 0x901, 0x911, 0x902, 0x912, 0xa01, 0xa11};
  return c[s - 1];
}
inline int32_t header_word(int code, int nhits) { return static_cast<int32_t>(code | ((2 * nhits + 1) << 16)); }
// A sector block: header then hit words.
inline void block(std::vector<int32_t>& buf, int s, std::initializer_list<int32_t> hits) {
  buf.push_back(header_word(code_of(s), static_cast<int>(hits.size())));
  buf.insert(buf.end(), hits.begin(), hits.end());
}

// Swimming for the vertex chamber alone: no scattering, out to 30 cm.
inline rawsim::SwimConfig chamber_swim() {
  rawsim::SwimConfig sc;
  sc.scatter = false;
  sc.rmax = 30;
  return sc;
}

// Two tracks back to back from the vertex: momentum p at azimuth phi and
// cos theta c, the first positive (particle 1), the second negative (2).
inline std::vector<rawsim::Trajectory> back_to_back(const rawsim::Vec3& vertex, double p, double phi, double c,
                                                    const rawsim::SwimConfig& sc) {
  std::vector<rawsim::Trajectory> tr;
  const double st = std::sqrt(1 - c * c);
  for (int k = 0; k < 2; ++k) {
    const double sg = k == 0 ? 1 : -1;
    const rawsim::Vec3 mom{sg * p * st * std::cos(phi), sg * p * st * std::sin(phi), sg * p * c};
    tr.push_back(rawsim::swim_one(vertex, mom, sg, 1e30, sc));
    tr.back().particle = k + 1;
  }
  return tr;
}

// A lone track bank (in LCVTS, on no list) of the given track code with a
// hit list of n links; each hit bank is booked in turn and handed to
// fill(k, address) for k = 1..n; fill returns false to leave link k empty.
template <typename Fill>
int lone_track(int code, int n, Fill fill) {
  int32_t lt = 0, lth = 0;
  MZBOOK(ixevent(), lt, lt, 2, "CVTS", 7, 5, 33, 3, 0);
  CVLINK.I(cvl::LCVTS) = lt;
  MZBOOK(ixevent(), lth, CVLINK.I(cvl::LCVTS), -1, "CVTH", n, 0, n, 2, 0);
  lt = CVLINK.I(cvl::LCVTS);
  IQ(lt + 1) = code;
  IQ(lt + 4) = n;
  for (int k = 1; k <= n; ++k) {
    int32_t lh = 0;
    MZBOOK(ixevent(), lh, lh, 2, "CVHD", 0, 0, 26, 3, 0);
    if (fill(k, lh)) LQ(LQ(CVLINK.I(cvl::LCVTS) - 1) - k) = lh;
  }
  return CVLINK.I(cvl::LCVTS);
}

class CvTest : public xtavo_test::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    CVINIT();
    for (int s = 1; s <= 7; ++s) RECNTL.I(s) = 1000000;
    CVIDEF();
    cv::reset_state();
    cv::reset_processes();
    cv::reset_database();
    drop_job_banks();
    QOFLAG.clear();
    RCHTOP[1] = "    ";
    CRO.I(cro::kExperiment) = 1001;
    CRO.I(cro::kRun) = 5;
    CRO.I(cro::kEvent) = 7;
    CRO.I(cro::header(hword::kRun)) = 5;
    CRO.I(cro::kDebug) = 0;
    CRO.I(cro::kInteractive) = 0;
    QVBUN.clear();
    // The top memory directory, as in a fresh job: the set-up of an earlier
    // test may have left its own current.
    HCDIR("//PAWC", " ");
    // The simulation's smearing draws from the one RANMAR sequence: every
    // test starts it where a fresh process does, so that no earlier test's
    // draws change its events.
    RMARIN(kRanmarDefaultSeed, 0, 0);
    // The general constants as the program's GEANT set-up gives them.
    framework::set_geant_constants();
    xtavo_test::new_event();
  }

  void drop_job_banks() {
    for (int32_t* w : {&RCLINK.I(lk::kCDCLinks), &RCLINK.I(96), &CVLINK.I(cvl::LCVDS), &CVLINK.I(cvl::LCVCS),
                       &CVLINK.I(cvl::LCVCW)}) {
      if (zebra::bank::live(*w)) MZDROP(ixstor(), *w, " ");
      *w = 0;
    }
    // The update holders at DAS link 1, one per set-up a test made.
    if (int ldas = RCLINK.I(lk::kDAS); zebra::bank::live(ldas) && LQ(ldas - 1) != 0) {
      int32_t l = LQ(ldas - 1);
      MZDROP(ixstor(), l, "L");
    }
    int ldac = RCLINK.I(lk::kDAC);
    if (zebra::bank::live(ldac) && LQ(ldac - 1) != 0) {
      int32_t l = LQ(ldac - 1);
      MZDROP(ixstor(), l, " ");
    }
    CVLINK.clear();
  }

  // Set-up and the first calibration of the run with the given cards.
  void setup() { CVSETR(); }
  void calibrate() {
    QOFLAG.I(qoflag::kRefresh) = 1;
    CVCALR();
  }
  void job() {
    setup();
    calibrate();
  }

  // The updated groups of the job's end written as a card file on unit
  // `lun` (the CVCUPFL card); the unit is closed again by next_job.
  void write_updates_to(const std::string& file, int lun) {
    fortran::OpenSpec spec;
    spec.file = file;
    ASSERT_EQ(fortran::uopen(lun, spec), 0) << file;
    CVFFRD.R(cvf::CVCUPFL) = static_cast<float>(lun) + 0.1f;
  }
  // The next job of an iterated calibration: the last job's card file is
  // its calibration input (the CVCALFL card on the same unit), the cards
  // stay, the job's banks and the update sums start afresh.
  void next_job(const std::string& file, int lun) {
    fortran::uclose(lun);
    drop_job_banks();
    cv::reset_state();
    fortran::OpenSpec spec;
    spec.file = file;
    ASSERT_EQ(fortran::uopen(lun, spec), 0) << file;
    for (int i = 0; i < 10; ++i) CVFFRD.R(cvf::CVCALFL + i) = 0;
    CVFFRD.R(cvf::CVCALFL) = static_cast<float>(lun) + 0.1f;
    CVFFRD.R(cvf::CVCUPFL) = 0;
    xtavo_test::new_event();
    job();
    fortran::uclose(lun);
    CVFFRD.R(cvf::CVCALFL) = 0;
  }

  // A DA bank in the event and CVRA below it with the given words.
  int raw(const std::vector<int32_t>& words) {
    int lda = da();
    int32_t l = 0;
    MZBOOK(ixevent(), l, RCLINK.I(lk::kDA), -1, "CVRA", 9, 9, static_cast<int>(words.size()), 2, 0);
    for (size_t i = 0; i < words.size(); ++i) IQ(l + 1 + static_cast<int>(i)) = words[i];
    (void)lda;
    return l;
  }
  int da() {
    if (!zebra::bank::live(RCLINK.I(lk::kDA))) {
      int32_t l = 0;
      MZBOOK(ixevent(), l, RCLINK.I(lk::kREV), -3, "DA  ", 20, 20, 1, 2, 0);
      RCLINK.I(lk::kDA) = l;
    }
    return RCLINK.I(lk::kDA);
  }
  // A sub-bank of CVRA at link j with the given words.
  int sub(int j, const std::vector<int32_t>& words, const char* name = "CVRX") {
    int32_t l = 0;
    int lra = LQ(RCLINK.I(lk::kDA) - 1);
    MZBOOK(ixevent(), l, lra, -j, name, 0, 0, static_cast<int>(words.size()), 2, 0);
    for (size_t i = 0; i < words.size(); ++i) IQ(l + 1 + static_cast<int>(i)) = words[i];
    return l;
  }

  // One event through the CV chain: the raw block as CVRA, the hits and the
  // sector tracks, then the matching and the calibration update as asked.
  enum Steps { kPatr = 0, kMatc = 1, kCaup = 2 };
  void chain(const std::vector<int32_t>& cvra, int steps) {
    xtavo_test::new_event();
    raw(cvra);
    int ierr = 0;
    CVBINI(ierr);
    CVHITS();
    CVPATR();
    if (steps & kMatc) CVMATC();
    if (steps & kCaup) CVCAUP();
  }

  // Cards.
  void card(int first, std::initializer_list<const char*> words) {
    int k = first;
    for (const char* w : words) CVFFRD.I(k++) = fortran::hollerith(w);
  }
  void reals(int first, std::initializer_list<float> v) {
    int k = first;
    for (float x : v) CVFFRD.R(k++) = x;
  }

  // Message lines of a routine and code.
  static std::string msg(const std::string& routine, int code) {
    std::string r = routine;
    r.resize(6, ' ');
    char buf[16];
    std::snprintf(buf, sizeof buf, "%4d", code);
    return " " + r + "-" + buf + "- ";
  }
  int messages(const std::string& routine, int code) const { return count_lines(msg(routine, code)); }

  int lcv() const { return RCLINK.I(lk::kCV); }
  int kill_code() const { return zebra::bank::iword(lcv(), 1); }
  int lht() const { return zebra::bank::link(lcv(), 1); }
  int lhs(int s) const { return zebra::bank::link(lht(), s); }
  int group(int g) const { return zebra::bank::link(CVLINK.I(cvl::LCVCT), g); }
  // The job's calibration group g replaced by one of the given group type,
  // parameters per entry and values.
  int replace_group(int g, int type, int npar, const std::vector<float>& values) {
    int32_t l = group(g);
    if (zebra::bank::live(l)) MZDROP(ixstor(), l, " ");
    l = 0;
    MZBOOK(ixcons(), l, CVLINK.I(cvl::LCVCT), -g, "CVCG", 0, 0, static_cast<int>(values.size()) + 2, CVZBIO.I(13), 0);
    IQ(l + 1) = type;
    IQ(l + 2) = npar;
    for (size_t k = 0; k < values.size(); ++k) Q(l + 3 + static_cast<int>(k)) = values[k];
    return l;
  }

 private:
  // Each test writes its files (card files, histogram files) in a folder of
  // its own: a file of an earlier test is never in the way.
  xtavo_test::ScratchDir work_{true};
};

}  // namespace cvtest

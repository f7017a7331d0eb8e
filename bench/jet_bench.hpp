// The central chambers in the reconstruction benchmarks: the processors'
// start, the JC and CJ set-up from the simulation's description, and the
// CJ tracks of an event read back for truth matching.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "mathlib/mathlib.hpp"
#include "testing/jc_sim.hpp"
#include "testing/job.hpp"
#include "testing/scratch.hpp"
#include "tools/rawsim/match.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "tools/samples/samples.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/central/cz/cz.hpp"
#include "tracking/cv/cv.hpp"
#include "tracking/jet/cj/cj.hpp"
#include "tracking/jet/jc/banks.hpp"
#include "tracking/jet/jc/jc.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace bench_sim {

// The run of the simulated samples and the vertex, jet and central-track
// processors' defaults as before the cards, with the vertex chamber's
// calibration read.
inline void start_central_chambers() {
  CRO.I(cro::kExperiment) = samples::kExperiment;
  CRO.I(cro::kRun) = 1;
  for (int w = 1; w <= 448; ++w) CALKCJ.I(w) = 0, CALOCJ.I(w) = 0;
  jc::reset_setr();
  jc::reset_bat();
  JCINIT();
  CTINIT();
  ct::reset_state();
  CVINIT();
  CVSETR();
  QOFLAG.I(qoflag::kRefresh) = 1;
  CVCALR();
}

// The vertex chamber's raw block of the event's tracks, simulated from the
// event's seed, as CVRA below DA.
inline void simulate_cv(rawsim::CvChamber& cv, const std::vector<rawsim::Trajectory>& tracks, int evno,
                        rawsim::Counters& n) {
  RMARIN(rawsim::stage_seed(53, evno, cv.stage()), 0, 0);
  cv.simulate(tracks, n);
  xtavo_test::book_words("CVRA", RCLINK.I(lk::kDA), 1, cv.cvra_words(), 9);
}

// A new event holding only a DA bank with the given CVRA words, the CV
// processor's event start made.
inline void read_cv_event(const std::vector<int32_t>& words) {
  xtavo_test::new_event();
  int32_t lda = 0;
  MZBOOK(ixevent(), lda, RCLINK.I(lk::kREV), -3, "DA  ", 20, 20, 1, 2, 0);
  RCLINK.I(lk::kDA) = lda;
  xtavo_test::book_words("CVRA", RCLINK.I(lk::kDA), 1, words, 9);
  int ierr = 0;
  CVBINI(ierr);
}

// The z chambers' processor started with the simulation's calibration,
// written to `file` in the program's scratch directory and read back as the
// job's on unit 61.
inline void set_up_cz(const rawsim::CzChamber& cz, const std::string& name) {
  static const xtavo_test::ScratchDir scratch;
  const std::string file = scratch.path(name);
  CZINIT();
  CZSETR();
  std::string msg;
  cz.write_calibration(file, 61, msg);
  const int ldac = RCLINK.I(lk::kDAC);
  if (zebra::bank::link(ldac, 3) > 0) MZDROP(GCBANK.I(gcbank::IXSTOR), LQ(ldac - 3), " ");
  fortran::OpenSpec in;
  in.file = file;
  in.status = fortran::FileStatus::Old;
  in.form = fortran::FileForm::Unformatted;
  in.access = fortran::FileAccess::Stream;
  fortran::uopen(61, in);
  CZGCAL(61, 900, "XI");
  CZCLNK();
}

using xtavo_test::set_up_cj;

// The event's CJ tracks with their hit codes, parameters and covariance.
inline std::vector<rawsim::truth::Track> cj_tracks() {
  std::vector<rawsim::truth::Track> v;
  const int lcj = RCLINK.I(lk::kCJ);
  const int tm = lcj > 0 && IQ(lcj - 2) >= 4 ? LQ(lcj - 4) : 0;
  std::vector<int32_t> codes(400);
  for (int t = 1; tm > 0 && t <= IQ(tm + 1); ++t) {
    rawsim::truth::Track tr;
    float par[5], cov[15];
    int ierr = 1, nh = 0;
    CJFPTP(t, par, cov, ierr);
    CJHITL(t, 400, nh, codes.data());
    for (int i = 0; i < nh; ++i) tr.hits.push_back(std::abs(codes[i]));
    tr.has_helix = ierr == 0;
    tr.h = {par[0], par[1], par[2], par[3], par[4]};
    for (int j = 0; j < 15; ++j) tr.cov[j] = cov[j];
    v.push_back(tr);
  }
  return v;
}

}  // namespace bench_sim

// The jet chamber on simulated events: its job defaults again, a new event
// of the simulation with its headers, and its run set-up from the constants
// the simulation booked.
#pragma once
#include "framework/blocks.hpp"
#include "testing/banks.hpp"
#include "testing/job.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "tools/samples/samples.hpp"
#include "tracking/jet/cj/cj.hpp"
#include "tracking/jet/jc/banks.hpp"
#include "tracking/jet/jc/jc.hpp"

namespace xtavo_test {

// The chamber's job defaults again (other tests change them), for run 1 of
// the samples' experiment.
inline void reset_jet_chamber() {
  CJLBKS.I(1) = 0;
  CJLTRK.I(1) = 0;
  jc::reset_setr();
  jc::reset_bat();
  JCINIT();
  CRO.I(cro::kExperiment) = samples::kExperiment;
  CRO.I(cro::kRun) = 1;
  for (int w = 1; w <= 448; ++w) CALKCJ.I(w) = 0, CALOCJ.I(w) = 0;
}

// The jet chamber's constants that a simulated run booked (CJCO under the
// run constants' CDC bank) dropped: the next job part finds none and takes
// the nominal description.
inline void drop_jet_chamber_constants() {
  int32_t lcjco = jc::link(jc::link(RCLINK.I(lk::kRCO), 4), 2);
  if (lcjco > 0) MZDROP(GCBANK.I(gcbank::IXSTOR), lcjco, " ");
  RCLINK.I(lk::kCDCLinks + 1) = 0;
}

// A new event of the simulation: the experiment and run in REV, the
// Monte-Carlo header with the simulation's version, the raw-data top bank.
inline void new_sim_event() {
  new_event();
  const int rev = RCLINK.I(lk::kREV);
  IQ(rev + 2) = samples::kExperiment;
  IQ(rev + 3) = 1;
  const int ex = book(rev, 1, "EX  ", 2, 1);
  IQ(book(ex, 2, "MC  ", 4, 7) + 7) = rawsim::kSimVersion;
  RCLINK.I(lk::kDA) = book(rev, 3, "DA  ", 24, 40);
}

// After the simulation booked its constants: the CJ parameters from them
// and the sector constants.
inline void describe_cj() {
  for (int w = 1; w <= 388; ++w) CJKONS.R(w) = 1.0e10f;
  int iok = 0;
  CJFDPA(iok);
  CJGDCC();
  CJGENC();
  jc::reset_simc();
  for (int s = 1; s <= 24; ++s) CJSECC(s);
}

// The description and the JC set-up (twice, as at a run's first event), in
// field bz.
inline void set_up_cj(double bz) {
  describe_cj();
  CJCONS.R(5) = static_cast<float>(bz);
  JCSETR();
  JCSETR();
}

}  // namespace xtavo_test

// The silicon helpers: experiment numbers, the calibration structure,
// booking and chain searches.
#include "tracking/silicon/detail/siutil.hpp"

#include <algorithm>

#include "fortran/format.hpp"
#include "fortran/fstring.hpp"
#include "framework/framework.hpp"
#include "geant/geant.hpp"
#include "fortran/job_state.hpp"

namespace si::detail {

using zebra::bank::down;
using zebra::bank::iword;
using zebra::bank::live;

bool skip_event(const std::string& routine) {
  if (CRO.I(cro::header(hword::kDat)) == 3) return false;
  const int e = CRO.I(cro::header(hword::kExpt)), x = CRO.I(cro::kExperiment);
  auto low = [](int v) {
    const int r = mod1000(v);
    return r <= 1 || r == 6;
  };
  if (low(e) && low(x)) {
    if (debug()) REPORT(routine, 2, Severity::info, "Experiment Number 1 or 6 : Skip event");
    return true;
  }
  if (e <= 999 && x <= 999 && CRO.I(cro::header(hword::kRun)) <= 2359) {
    REPORT(routine, 3, Severity::info, "Run Number < 2360 \" Skip event");
    return true;
  }
  return false;
}

int book_si(const std::string& routine) {
  int32_t& cd = RCLINK.I(lk::kCD);
  cd = down(RCLINK.I(lk::kREV), 4);
  if (!live(cd)) {
    // No central-detector bank to hang the tree on: nothing to book.
    REPORT(routine, 8, Severity::error, "No central detector bank CD for the SI bank");
    cd = 0;
    return 0;
  }
  if (const int ns = zebra::bank::ns(cd); ns < 8) MZPUSH(ixstor(), cd, 8 - ns, 0, "R");
  if (int32_t old = down(cd, 8); live(old)) {
    if (debug()) REPORT(routine, 6, Severity::info, "Silicon SI bank already exists - drop it");
    MZDROP(ixstor(), old, " ");
  }
  if (debug()) REPORT(routine, 7, Severity::info, "Book SI silicon bank");
  RCLINK.I(lk::kSI) = book(ixevent(), cd, 8, "SI  ", 5, 5, 4, SIZBIO.I(sizb::kSi));
  return RCLINK.I(lk::kSI);
}

void monte_carlo(const std::string& routine, int seed_code) {
  const int e = CRO.I(cro::header(hword::kExpt)), x = CRO.I(cro::kExperiment);
  if ((e < 1000 && x < 1000) || (SIFFRD.I(sif::kMcsr) == 0 && SIFFRD.I(sif::kMcef) == 0)) return;
  const int mc = down(RCLINK.I(lk::kEX), 2);
  RCLINK.I(lk::kMC) = live(mc) ? mc : 0;
  if (!live(mc)) return REPORT(routine, 4, Severity::error, "Monte Carlo header bank nonexistent");
  int s1 = iword(mc, 5), s2 = iword(mc, 6);
  GRNDMQ(s1, s2, 1, "S");
  REPORT(routine, seed_code, Severity::info,
         fortran::format("Monte Carlo random number seeds ", fortran::I(12, s1), fortran::I(12, s2)));
  SIMCSR();
  SIMCEF();
}

void gmail(const std::string& line, int before) {
  const std::string text = fortran::fixed(line, sizeof GCMAIL.CHMAIL);
  std::copy(text.begin(), text.end(), GCMAIL.CHMAIL);
  GMAIL(before, 0);
}

int ladder_count() {
  return CRO.I(cro::header(hword::kDat)) == 3 ? std::min(SIFFRD.I(sif::value(sif::kTest, 2)), sich::kLadders) : sich::kLadders;
}

int event_si() {
  const int cd = down(RCLINK.I(lk::kREV), 4);
  if (!live(cd) || zebra::bank::ns(cd) < 8) return 0;
  const int si = down(cd, 8);
  return live(si) ? si : 0;
}

std::vector<int> cluster_channels(int cl) {
  std::vector<int> v;
  const int m = std::clamp(nint(Q(cl + 9)), 0, std::max(0, (zebra::bank::nd(cl) - 9) / 2));
  for (int k = 0; k < m; ++k) v.push_back(nint(Q(cl + 10 + 2 * k)));
  return v;
}

int list_entries(int sild) {
  return std::clamp(iword(sild, 5) / 6, 0, std::max(0, (zebra::bank::nd(sild) - 5) / 6));
}

int sim_experiment() { return SZFLAG.I(szflag::kSimExperiment); }

// A bank these find live is read on without checking it again.
int sict() {
  const int dac = RCLINK.I(lk::kDAC);
  const int l = zebra::bank::ns(dac) >= 20 ? LQ(dac - 20) : 0;
  SILINK.I(silk::kSict) = live(l) ? l : 0;
  return SILINK.I(silk::kSict);
}

int sige() {
  const int t = sict();
  const int l = t && IQ(t - 2) >= 1 ? LQ(t - 1) : 0;
  SILINK.I(silk::kSige) = live(l) ? l : 0;
  return SILINK.I(silk::kSige);
}

int book(int div, int32_t& sup, int jb, std::string_view id, int nl, int ns, int nd, int ioch, int nzero) {
  int32_t l = 0;
  MZBOOK(div, l, sup, -jb, id, nl, ns, nd, ioch, nzero);
  return l;
}

int find(int head, int number) {
  // The walk gives live banks only: word 1 is read without checking the bank again.
  return zebra::bank::chain_find(head, [number](int l) { return (IQ(l - 1) >= 1 ? IQ(l + 1) : 0) == number; });
}

std::string dfield(double x) {
  std::string f = fortran::field(fortran::E(10, 2, x));
  if (const auto k = f.rfind('E'); k != std::string::npos) f[k] = 'D';
  return f;
}

}  // namespace si::detail

void si::reset_state() {
  si::detail::forget_link_area();
  si::detail::forget_alignment_request();
  si::detail::forget_bad_channel_choice();
  si::detail::forget_first_calibration();
  si::detail::forget_noisy_switching();
  si::detail::forget_monte_carlo_tables();
  si::detail::forget_geometry_printout();
  si::detail::forget_histogram_sets();
  si::detail::forget_test_beam_set();
}
XTAVO_JOB_RESET(si::reset_state, kProcessor)

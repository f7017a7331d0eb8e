#include "testing/job.hpp"

#include <cstdio>
#include <cstdlib>

#include "framework/blocks.hpp"
#include "dst/dst.hpp"
#include "ffread/ffread.hpp"
#include "framework/framework.hpp"
#include "zebra/fz.hpp"
#include "geant/geant.hpp"
#include "io/io.hpp"
#include "kernlib/kernlib.hpp"
#include "fortran/hollerith.hpp"
#include "fortran/fstring.hpp"
#include "fortran/units.hpp"
#include "zebra/zebra.hpp"

namespace xtavo_test {

namespace {

int& started() {
  static int level = -1;
  return level;
}

}  // namespace

namespace {

void start_up(Start level, std::string* print) {
  if (print) fortran::ucapture(6, print);
  switch (level) {
    case Start::Stores:
      framework::open_stores_and_messages();
      break;
    case Start::Processors:
      framework::open_stores();
      QVPINI();
      ZSTATE.I(zstate::NQPHAS) = -2;
      break;
    case Start::Framework:
      framework::prepare_job();
      break;
    case Start::Dst:
      qg::prepare_job_once();
      break;
  }
  if (print) {
    int lp = CRO.I(cro::kPrintUnit);
    if (lp != 6 && fortran::uopened(lp)) fortran::ucapture(lp, print);
    if (GCUNIT.LOUT > 0 && GCUNIT.LOUT != 6) fortran::ucapture(GCUNIT.LOUT, print);
  }
}

}  // namespace

void start_job(Start level, std::string* print) {
  int want = static_cast<int>(level);
  if (started() >= 0) {
    if (started() != want) {
      std::fprintf(stderr, "xtavo_test::start_job: a job of another level already started\n");
      std::abort();
    }
    return;
  }
  started() = want;
  framework::reset_job();
  start_up(level, print);
}

void fresh_job(Start level, std::string* print) {
  started() = static_cast<int>(level);
  framework::reset_job();
  start_up(level, print);
}

void start_reco_job(std::string* print, int every) {
  start_job(Start::Framework, print);
  for (int s = 1; s <= 7; ++s) RECNTL.I(s) = every;
  framework::set_geant_constants();
}

int new_event() {
  MZWIPE(ixevent());
  RCLINK.I(lk::kREV) = 0;
  MZBOOK(ixevent(), RCLINK.I(lk::kREV), RCLINK.I(lk::kREV), 1, "REV", 10, 10, 64, 2, 0);
  RBKREV();
  return RCLINK.I(lk::kREV);
}

int new_dst_event(int vers) {
  int lrev = new_event();
  IQ(RCLINK.I(lk::kQG) - 5) = vers;
  QGMDAT(vers);
  return lrev;
}

void reset_io_job(bool wipe) { reset_io_job(IoReset{.event = wipe, .constants = wipe}); }

void reset_io_job(const IoReset& how) { io::fresh_start(how); }

void file_card(const char* type, const char* dir, int unit, const char* opt, const std::string& name) {
  RCNTRL.I(rc::kFileType) = fortran::hollerith(type);
  RCNTRL.I(rc::kFileDir) = fortran::hollerith(dir);
  RCNTRL.I(rc::kFileUnit) = unit;
  RCNTRL.I(rc::kFileRecl) = 0;
  RCNTRL.I(rc::kFileOpt) = fortran::hollerith(opt);
  RCNTRL.I(rc::kFileAccess) = fortran::hollerith("    ");
  std::string n = fortran::fixed(name, 80);
  for (int k = 0; k < 20; ++k) RCNTRL.I(rc::kFileName + k) = fortran::hollerith(std::string_view(n).substr(4 * k, 4));
  int32_t key[8];
  for (int k = 0; k < 8; ++k) key[k] = fortran::hollerith(k == 0 ? "FILE" : "    ");
  RFUSER(key);
}

int read_events(const std::function<void()>& after_each) {
  int n = 0;
  for (;;) {
    int ierr = 0;
    RCNTRL.I(rc::kEventStatus) = 0;
    MZWIPE(ixevent());
    RCLINK.I(lk::kREV) = 0;
    QVTRIG(ierr);
    if (RCNTRL.I(rc::kEventStatus) != 0) break;
    ++n;
    if (after_each) after_each();
  }
  return n;
}

void forget_record_header() {
  for (int k = 1; k <= 64; ++k) CRO.I(cro::header(k)) = 0;
}

void forget_message_tallies() {
  const zebra::StoreView re = zebra::view(REBANK.I(2));
  const int lhd = LQRE(1);
  if (!re.base || lhd <= 0) return;
  for (int s = 1; s <= 6; ++s) {
    if (int32_t l = re.LQ(lhd - s); l > 0) MZDROP(REBANK.I(2), l, "L");
    re.LQ(lhd - s) = 0;
    re.IQ(lhd + s) = 0;
  }
}

void reset_first_calls() {
  qvgoku_reset();
  qvpbat_reset();
  qvsize_reset();
  rcalib_reset();
  rbunch_reset();
  io::reset_state();
}

}  // namespace xtavo_test

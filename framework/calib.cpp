// Calibration retrieval: the database directories per process, the run
// preparation of every record, the calibration entries of all processors,
// constants records written to and read from the streams.
#include <algorithm>
#include <cstdlib>

#include "framework/blocks.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "fortran/fstring.hpp"
#include "zebra/fz.hpp"
#include "fortran/hollerith.hpp"
#include "framework/iohd.hpp"
#include "framework/processors.hpp"
#include "framework/services.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

// Two letters per process, 23 in all; a code's place in the string is its slot number, so the
// order is tied to the layout of RCHTOP and a new code has to go at the end.
constexpr const char* kProcesses = "CVCJCZTBPBEBPEEEHBHEHPMBMEFDTRTTSCFIDXSISWQVTE";

// Gives the slot counted from 1, or 0 for a code not in the table. "TB" stands at offset 6, so k
// is 3 and the result is 4. Only the first two characters count, so a blank-padded four-character
// code matches too.
int process_index(const std::string& code2) {
  for (int k = 0; k < 23; ++k)
    if (code2.compare(0, 2, kProcesses + 2 * k, 2) == 0) return k + 1;
  return 0;
}

// What RCPREP remembers between records: whether an experiment number was ever handled, and the
// last one accepted, which also stands in for a later record whose number is 0.
struct PrepState {
  bool first = true;
  int last_exp = 0;
} g_prep;

// Once-per-job marks of RGETCA: the single pass allowed in scan mode, and the single constants
// record written when the CONSTANT word is 1 or -1.
struct CaState {
  bool scan_done = false;
  bool written = false;
} g_ca;

// The same kind of mark for RGETCN, kept apart from that of RGETCA because this one covers the
// copy stream.
bool g_cn_written = false;

// Header word k of the current record.
int32_t& header(int k) { return CRO.I(cro::header(k)); }

// Down-link k of bank l, 0 when it has none.
int down(int l, int k) { return l > 0 && k >= 1 && IQ(l - 2) >= k ? LQ(l - k) : 0; }

// A calibration the job holds under its DAC at a link the record's DAC
// leaves empty (one read from a file at set-up, say) stays: it is copied
// into the record's DAC, which replaces the job's.
void keep_calibrations() {
  // The caller must have checked that the record's top bank has a bank at link 3, since lrec is
  // used below without a test for 0.
  const int lold = RCLINK.I(lk::kDAC);
  for (int k = 1; lold > 0 && k <= IQ(lold - 2); ++k) {
    // Both addresses are taken afresh on each pass, because a copy may make ZEBRA move banks. The
    // copy hangs at link k of the record's DAC, which is what the bias -k asks for.
    int32_t lsub = down(RCLINK.I(lk::kDAC), k);
    int32_t lrec = down(RCLINK.I(lk::kHEAD), 3);
    if (lsub <= 0 || k > IQ(lrec - 2) || LQ(lrec - k) != 0) continue;
    MZCOPY(ixcons(), lsub, ixevent(), lrec, -k, " ");
  }
}

// The constants a record carries under its CDC at links where the job has
// none (the jet chamber's detector description of a simulated run) reach
// the job as they do from a constants stream; the job's own stay.
void take_missing_constants() {
  const int lcdc = RCLINK.I(lk::kCDC);
  // Stops at link 11 even when the job's CDC has more links. A record without link 4, or with
  // fewer links below it, gives 0 through down() and is passed over.
  for (int k = 1; lcdc > 0 && k <= std::min(IQ(lcdc - 2), 11); ++k) {
    int32_t lsub = down(down(RCLINK.I(lk::kHEAD), 4), k);
    if (lsub <= 0 || down(RCLINK.I(lk::kCDC), k) != 0) continue;
    MZCOPY(ixevent(), lsub, ixcons(), RCLINK.I(lk::kCDC), -k, " ");
    // /RCLINK/ holds its own copy of each CDC link, link 1 at kCDCLinks and link k at k - 1 beyond
    // it; without this line the new bank would hang in the structure but be unknown to code using
    // the word.
    RCLINK.I(lk::kCDCLinks + k - 1) = LQ(RCLINK.I(lk::kCDC) - k);
  }
}

// Costs nothing unless ZVERIFY is 1. The code is the report number and also picks the routine
// named: 7 for RGETCO, anything else for RGETCA.
void verify_constants(int code) {
  if (RCNTRL.I(rc::kZverify) != 1) return;
  DZVERI("RGETCA", ixcons(), "CLSU");
  if (IQUEST(1) != 0) {
    set_rcrep("ZEBRA messed-up after calibration retrieval");
    REPORT(code == 7 ? "RGETCO" : "RGETCA", code, Severity::fatal);
  }
}

// Borrows the current record's header: word 1 becomes 105, the type by which RGETCO knows a
// constants record, and words 29 and 30 carry the validity date and time it reads back. The three
// words are restored at the end, or the event record would go out as constants.
void write_constants(bool to_dst) {
  int32_t save1 = header(1), save29 = header(29), save30 = header(30);
  header(1) = 105;
  header(29) = RCNTRL.I(rc::kCalDate);
  header(30) = RCNTRL.I(rc::kCalTime);
  auto put = [](int link) {
    // A stream without a unit gives no positive number here and is skipped.
    int l = io::first(link);
    if (l > 0)
      services.QVWDAO(l, ixcons(), RCLINK.I(lk::kRCO), 1, " ", CRO.at(cro::kHeaderDesc), CRO.I(cro::kHeaderWords),
             CRO.at(cro::kHeader));
  };
  put(io::kOutput);
  put(io::kProd);
  put(io::kDdst);
  put(io::kScan);
  put(io::kOver);
  if (to_dst) put(io::kDst);
  header(1) = save1;
  header(29) = save29;
  header(30) = save30;
}

// Writes with the header as it stands in /CRO/, so the copied record keeps the type, date and time
// it was read with.
void copy_to_copy_stream(int ixdiv, int lentry) {
  int l = io::first(io::kCopy);
  if (l > 0)
    services.QVWDAO(l, ixdiv, lentry, 1, " ", CRO.at(cro::kHeaderDesc), CRO.I(cro::kHeaderWords), CRO.at(cro::kHeader));
}

}  // namespace

// Fills RCHTOP in two halves, entries 1 to 23 for reading and 24 to 46 for writing. Defaults go in
// first so that the cards can override them; of two pairs naming the same process the later wins.
void RCASET(const std::string& chtop) {
  for (int k = 1; k <= 46; ++k) RCHTOP[k] = "    ";
  // Only the reading half gets the database's top directory; the writing half stays blank unless
  // CALWRITE names one.
  if (RCNTRL.I(rc::kCalDbAttached) == 1)
    for (int k = 1; k <= 23; ++k) RCHTOP[k] = fortran::fixed(chtop, 4);
  for (int pass = 0; pass < 2; ++pass) {
    int base = pass == 0 ? rc::kCalRead : rc::kCalWrite;
    for (int p = 0; p < 23; ++p) {
      int32_t w1 = RCNTRL.I(base + 2 * p), w2 = RCNTRL.I(base + 2 * p + 1);
      if (w1 == 0) continue;
      std::string code = fortran::hollerith_text(w1), dir = fortran::hollerith_text(w2);
      int k = process_index(code);
      if (k == 0) {
        set_rcrep("Unknown " + code.substr(0, 2) + " process on " + (pass == 0 ? "CALREAD" : "CALWRITE") +
                  " card.");
        REPORT("RCASET", pass + 1, Severity::warning);
        continue;
      }
      // For "TB", slot 4, CALREAD sets entry 4 and CALWRITE entry 27.
      RCHTOP[pass * 23 + k] = dir;
    }
  }
}

// Turns a change of experiment into new directories and flags, then lets TR prepare its
// calibration. The flags it leaves set are used by RGETCA, so it has to run first for a record.
void RCPREP() {
  if (!g_prep.first) {
    if (RCNTRL.I(rc::kScan) != 0) return;
    // A refresh asked for by RGETCO or RGETCN becomes a read-in here.
    if (QOFLAG.I(qoflag::kRefresh) != 0) QOFLAG.I(qoflag::kReadInEvent) = 1;
  } else {
    QOFLAG.I(qoflag::kRefresh) = QOFLAG.I(qoflag::kOptionA1) = QOFLAG.I(qoflag::kReadInEvent) = 1;
  }
  int& exp = CRO.I(cro::kExperiment);
  if (exp == 0) {
    // Integer division: run 7361 gives experiment 7. After the first record the last accepted
    // number is used instead.
    exp = g_prep.first ? CRO.I(cro::kRun) / 1000 : g_prep.last_exp;
    set_rcrep("Experiment number is 0! - setting it to " + fortran::field(fortran::I(3, exp)));
    REPORT("RCPREP", 4, Severity::error);
  }
  if (exp != g_prep.last_exp || g_prep.first) {
    QOFLAG.I(qoflag::kNewExperiment) = QOFLAG.I(qoflag::kOptionA2) = 1;
    // Numbers 1 to 15 have a top directory in QVCEXP; 1000 and above is simulated data and keeps
    // the directories as they are; everything else is fatal and leaves last_exp alone.
    if (exp >= 1 && exp <= 15) {
      RCASET(QVCEXP[exp]);
      set_rcrep("Switching top directory name to " + fortran::fixed(QVCEXP[exp], 4) + ".");
      REPORT("RCPREP", 3, Severity::success);
      g_prep.last_exp = exp;
    } else if (exp >= 1000) {
      if (!g_prep.first) {
        set_rcrep("Experiment no. change detected for MC data and database is attached! IRDEXP = " +
                  fortran::field(fortran::I(4, exp)) + ".");
        REPORT("RCPREP", 2, Severity::warning);
      }
      g_prep.last_exp = exp;
    } else {
      set_rcrep("Experiment no. out of bounds. Either corrupted data read or re-write required! IRDEXP = " +
                fortran::field(fortran::I(4, exp)) + ".");
      REPORT("RCPREP", 2, Severity::fatal);
    }
    g_prep.first = false;
  }
  proc::call_present("TR", proc::kCalr);
  // The two option flags serve the TR call only; the refresh, read-in and new-experiment flags
  // stay up for RGETCA.
  QOFLAG.I(qoflag::kOptionA1) = QOFLAG.I(qoflag::kOptionA2) = 0;
}

void RGETCA() {
  if (RCNTRL.I(rc::kScan) != 0) {
    if (g_ca.scan_done) return;
    g_ca.scan_done = true;
  }
  RFGNCT();
  QVFBUN();
  RCALLC();
  QOFLAG.I(qoflag::kNewExperiment) = 0;
  verify_constants(1);
  // With nothing read in or refreshed, the date and time stay as they were and no constants record
  // is written.
  if (QOFLAG.I(qoflag::kReadInEvent) == 0 && QOFLAG.I(qoflag::kRefresh) == 0) return;
  if (RCNTRL.I(rc::kCalDbAttached) == 1) {
    int exp = CRO.I(cro::kExperiment);
    std::string top = exp >= 1 && exp <= 15 ? QVCEXP[exp] : "    ";
    services.QOMOD(top, RCNTRL.I(rc::kCalDate), RCNTRL.I(rc::kCalTime));
    // Scaled only after QOMOD has had the word: 1430 becomes 143000. The header's time in the
    // other branch is taken unscaled.
    RCNTRL.I(rc::kCalTime) *= 100;
  } else {
    RCNTRL.I(rc::kCalDate) = header(29);
    RCNTRL.I(rc::kCalTime) = header(30);
  }
  int cst = RCNTRL.I(rc::kConstant);
  if (cst == 0) return;
  // The magnitude 1 writes once a job, a larger one at every refresh, 0 never; a positive sign
  // adds the DST stream. So 2 writes each time, DST included, and -1 once without it.
  if (cst == 1 || cst == -1) {
    if (g_ca.written) return;
    g_ca.written = true;
  }
  if (io::iohd() <= 0) return;
  write_constants(cst > 0);
}

// Reads up to the first constants record. On return ierr is 1 for an unreadable record, 2 for an
// empty header, 3 for an unexpected type and 4 when the structure itself fails.
void RGETCO(int lun, int& ierr) {
  ierr = 0;
  for (;;) {
    int nuh = 64;
    int32_t none = 0;
    // Option S delivers the header alone and leaves the structure pending, so the type can be
    // judged first; option A below then accepts it. nuh goes in as the room available and comes
    // back as the words read.
    FZIN(lun, ixcons(), none, 1, "S", nuh, CRO.at(cro::kHeader));
    if (IQUEST(1) == 1) continue;
    if (IQUEST(1) != 0) {
      set_rcrep("Cannot read first record on Constants input!");
      REPORT("RGETCO", 1, Severity::error);
      ierr = 1;
      return;
    }
    CRO.I(cro::kHeaderWords) = nuh;
    if (nuh <= 0) {
      set_rcrep("First read pilot record is useless!");
      REPORT("RGETCO", 3, Severity::error);
      ierr = 2;
      return;
    }
    int type = header(1);
    if (type >= 1000 && type <= 1006) {
      set_rcrep("Start-of-Run record found on input");
      REPORT("RGETCO", 4, Severity::info);
      services.RGETST(lun, ierr);
      continue;
    }
    if (type == 105) {
      // A separate buffer, so that the header in /CRO/ survives for the copy stream and the date
      // and time below.
      int32_t hdr[64];
      int nh = 64;
      FZIN(lun, ixcons(), RCLINK.I(lk::kRCO), 1, "A", nh, hdr);
      if (IQUEST(1) != 0 || RCLINK.I(lk::kRCO) <= 0) {
        set_rcrep("Problem getting RCO from input!");
        REPORT("RGETCO", 6, Severity::error);
        ierr = 4;
        return;
      }
      set_rcrep("Constant structure RCO read.");
      REPORT("RGETCO", 7, Severity::info);
      verify_constants(7);
      copy_to_copy_stream(ixcons(), RCLINK.I(lk::kRCO));
      QOFLAG.I(qoflag::kRefresh) = QOFLAG.I(qoflag::kOptionA1) = 1;
      RCNTRL.I(rc::kCalDate) = header(29);
      RCNTRL.I(rc::kCalTime) = header(30);
      return;
    }
    set_rcrep("Unexpected record on Constant stream!");
    REPORT("RGETCO", 5, Severity::error);
    for (int k = 1; k <= nuh; ++k) {
      set_rcrep("First record header: word" + fortran::field(fortran::I(3, k)) + " = " +
                fortran::field(fortran::I(6, header(k))));
      REPORT("RGETCO", 0, Severity::info);
    }
    ierr = 3;
    return;
  }
}

// Expects the record's header already in /CRO/ and its structure pending, as option A accepts it.
// The record's DAC replaces the job's, after both sides have been merged.
void RGETCN(int lun, int& ierr) {
  ierr = 0;
  if (RCNTRL.I(rc::kScan) != 0) return;
  if (RCLINK.I(lk::kHEAD) > 0) MZDROP(ixstor(), RCLINK.I(lk::kHEAD), " ");
  RCLINK.I(lk::kHEAD) = 0;
  int32_t hdr[64];
  int nh = 64;
  FZIN(lun, ixevent(), RCLINK.I(lk::kHEAD), 1, "A", nh, hdr);
  auto problem = [&](int status) {
    // A failure without a ZEBRA status still has to be seen by the caller, so 0 is turned into 10.
    ierr = status != 0 ? status : 10;
    set_rcrep("Problem reading constant structure on data stream.");
    REPORT("RGETCN", 3, Severity::warning);
  };
  if (IQUEST(1) != 0 || RCLINK.I(lk::kHEAD) <= 0) {
    problem(IQUEST(1));
    return;
  }
  set_rcrep("Calibration constants read on data stream.");
  REPORT("RGETCN", 1, Severity::info);
  QVBUTI();
  int cst = RCNTRL.I(rc::kConstant);
  if (cst > 0 && !(cst == 1 && g_cn_written)) {
    g_cn_written = true;
    copy_to_copy_stream(ixevent(), RCLINK.I(lk::kHEAD));
  }
  int ltop = RCLINK.I(lk::kHEAD);
  if (IQ(ltop - 3) < 3 || LQ(ltop - 3) <= 0) {
    problem(IQUEST(1));
    return;
  }
  // Must come before the drop, while the job's DAC still exists to copy from.
  keep_calibrations();
  if (RCLINK.I(lk::kDAC) > 0) MZDROP(ixstor(), RCLINK.I(lk::kDAC), " ");
  MZGARB(ixcons(), 0);
  // Taken after the garbage collection, which may have moved the bank.
  int32_t ldac = LQ(RCLINK.I(lk::kHEAD) - 3);
  MZCOPY(ixevent(), ldac, ixcons(), RCLINK.I(lk::kRCO), -3, " ");
  RCLINK.I(lk::kDAC) = LQ(RCLINK.I(lk::kRCO) - 3);
  // A reference to the /RCLINK/ word, so that the address MZPUSH changes lands there.
  int32_t& lnew = RCLINK.I(lk::kDAC);
  if (lnew > 0 && (IQ(lnew - 2) < 23 || IQ(lnew - 1) < 23)) {
    int dl = std::max(0, 23 - IQ(lnew - 3));
    int dd = std::max(0, 23 - IQ(lnew - 1));
    MZPUSH(ixstor(), lnew, dl, dd, "I");
    set_rcrep("DAC structure must be expanded");
    REPORT("RGETCN", 2, Severity::warning);
  }
  take_missing_constants();
  RCNTRL.I(rc::kCalDate) = header(29);
  RCNTRL.I(rc::kCalTime) = header(30);
  QOFLAG.I(qoflag::kRefresh) = QOFLAG.I(qoflag::kOptionA1) = 1;
  // Last, because the copies above all read from this structure.
  if (RCLINK.I(lk::kHEAD) > 0) MZDROP(ixstor(), RCLINK.I(lk::kHEAD), " ");
  RCLINK.I(lk::kHEAD) = 0;
}

// Puts the once-per-job marks back, so that a second job in the same process prepares and writes
// its constants anew.
void rcalib_reset() {
  g_prep = PrepState{};
  g_ca = CaState{};
  g_cn_written = false;
}
XTAVO_JOB_RESET(rcalib_reset, kFramework)

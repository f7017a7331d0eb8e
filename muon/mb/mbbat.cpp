// The MB event routine: per stage the online result taken over or the stage
// rerun, and every later stage with it.
#include "muon/mb/detail/mbutil.hpp"

using namespace mb::detail;

namespace {

// The bank at MBRA link j copied with its dependents to MB link k.
void copy_online(int j, int k) {
  // A missing online bank, or an event without the MB bank, leaves MB link k empty without a
  // message, so callers that need the bank test for it themselves.
  int32_t l = link(MBLINK.I(mbl::kMBRA), j);
  if (!live(l) || !live(mb_bank())) return;
  MZCOPY(ixevent(), l, ixevent(), RCLINK.I(lk::kMB), -k, "P");
}

void calling(const char* name) {
  if (debug()) out(std::string(" ** CALLING ") + name + " **");
}

}  // namespace

void MBBAT() {
  const int nread = CRO.I(cro::kEventsRead);
  const int first = MBRCFF.I(mbr::kDebugWin), last = MBRCFF.I(mbr::kDebugWin + 1);
  const int step = MBRCFF.I(mbr::kDebugWin + 2);
  // An event is debugged inside the window first to last, at every step-th event counted from
  // first: 10, 20, 5 selects events 10, 15 and 20. Step 0 selects the event first alone and also
  // avoids a division by zero.
  MBRCFF.I(mbr::kDebug) =
      (first <= nread && nread <= last && (step == 0 ? nread == first : (nread - first) % step == 0)) ? 1 : 0;

  if (!live(RCLINK.I(lk::kMU))) {
    REPORT("MBBAT", 1, Severity::error, "Problem - No MU bank found");
    return;
  }
  IQ(RCLINK.I(lk::kMU) + 1) = 1;
  {
    int32_t lmb = 0;
    // The four links receive the results of the stages: 1 the stage 3 bank, 2 the coordinates, 3
    // and 4 the track banks. The bank is booked before the raw data is looked at, so it exists
    // even when the routine returns early below.
    MZBOOK(ixevent(), lmb, RCLINK.I(lk::kMU), -1, "MB  ", 4, 4, 2, 2, 0);
    RCLINK.I(lk::kMB) = lmb;
  }
  // Set again below when pulses are found; clearing it here keeps the link of the previous event
  // from being taken for this one.
  MBLINK.I(mbl::kMBPL) = 0;
  if (da() == 0) {
    REPORT("MBBAT", 2, Severity::error, "Problem - no raw data structure found");
    return;
  }
  MBLINK.I(mbl::kMBRA) = mbra();
  const int lra = MBLINK.I(mbl::kMBRA);
  if (lra == 0) {
    REPORT("MBBAT", 3, Severity::warning, "Problem - no Muon Barrel raw data bank");
    return;
  }
  if (debug()) DZSHOW("MB RAW DATA", ixstor(), lra, "BV", 0, 0, 0, 0);
  if (nl(lra) != 6) {
    REPORT("MBBAT", 4, Severity::error, "BAD RAW DATA BANK STRUCTURE");
    return;
  }

  // What the online stages left.
  const bool tpd = live(link(lra, 1)) && iw(lra, 1) >= 1;
  if (tpd) ++CMBSTA.I(16);
  MBLINK.I(mbl::kMBHT) = link(lra, 1);
  bool pulses = false, old_pulses = false;
  if (live(link(lra, 2)) && iw(lra, 2) >= 1) {
    pulses = true;
    MBLINK.I(mbl::kMBPL) = link(lra, 2);
    const int32_t vers = iw(MBLINK.I(mbl::kMBPL), 3);
    if (vers == 0) REPORT("MBBAT", 97, Severity::warning, "Version no. not set in MBPL bank - assume old");
    // An unset version is 0 and so falls below kVersionPulses, which counts it as old after the
    // warning.
    old_pulses = vers < kVersionPulses;
    ++CMBSTA.I(old_pulses ? 17 : 18);
  }
  const bool online3 = live(link(lra, 3));
  if (online3) ++CMBSTA.I(19);

  const int redo = MBRCFF.I(mbr::kProces);
  bool rerun3 = false;
  bool run3 = false;
  if (tpd) {
    // The default redo of 0 also passes this test, so stage 2 is rerun whenever TPD data is there,
    // unless a later stage is asked for. A negative word 2 of MBRA forces the rerun regardless.
    if (redo <= 2 || iw(lra, 2) < 0) {
      calling("MBSTG2");
      MBSTG2();
      run3 = true;
    }
  } else if (redo == 2) {
    REPORT("MBBAT", 98, Severity::warning, "Asked for stage 2 but no TPDS found");
  }
  if (!run3) {
    // Pulses left by the online stage 2 are enough to start at stage 3. With redo 4 or 5 the
    // online stage 3 bank is taken instead, unless word 3 is negative.
    if (pulses && (redo < 4 || iw(lra, 3) < 0)) {
      if (old_pulses) REPORT("MBBAT", 99, Severity::warning, "Old pulses and no raw data - degraded z");
      run3 = true;
    } else {
      if (MBRCFF.I(mbr::kSmear) != 0)
        MBSMR(MBRCFF.R(mbr::kSmear + 1), MBRCFF.R(mbr::kSmear + 2), MBRCFF.R(mbr::kSmear + 3),
              MBRCFF.R(mbr::kSmear + 4), MBRCFF.R(mbr::kSmear + 5), ixevent());
      if (!live(link(MBLINK.I(mbl::kMBRA), 3))) {
        REPORT("MBBAT", 5, Severity::info, "Problem - no Muon Barrel Stage 3 raw data bank");
        return;
      }
      copy_online(3, 1);
    }
  }
  if (run3) {
    calling("MBSTG3");
    MBSTG3();
    rerun3 = true;
  }

  // New stage 3 output makes the online coordinates out of date, so it forces stage 4. Otherwise a
  // rerun on request needs the online stage 3 bank as input.
  bool rerun4 = rerun3 || (online3 && (redo == 4 || iw(lra, 4) < 0));
  if (!rerun4) {
    const int l4 = link(MBLINK.I(mbl::kMBRA), 4);
    // Word 2 is the number of words per coordinate, the stride coord_word steps by; is_z reads up
    // to word 11 of a coordinate.
    if (live(l4) && iw(l4, 2) != 11) {
      // A coordinate layout the track finding cannot read: made again from
      // the local coordinates rather than copied.
      REPORT("MBBAT", 6, Severity::error, "MBMC BANK FORMAT HAS CHANGED - RERUN STAGE 4");
      rerun4 = true;
    } else {
      copy_online(4, 2);
    }
  }
  if (rerun4) {
    calling("MBMC");
    MBMC();
  }

  if ((live(link(MBLINK.I(mbl::kMBRA), 4)) && (redo == 5 || iw(lra, 5) < 0)) || rerun4) {
    calling("MBTR");
    MBTR();
  } else {
    // The online tracks, links 5 and 6 of MBRA, fill the MB links 3 and 4. This happens when no
    // rerun was forced or asked for, or when there is no online coordinate bank to rerun from.
    copy_online(5, 3);
    copy_online(6, 4);
  }
  MBHIST();
}

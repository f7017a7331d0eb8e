// The CAL sub-process: the two raw banks EERA checked, the calibration
// path chosen per end cap, and the raw path: ADC words, pedestals and
// gains to the zero-suppressed block list with charges.
#include <string>
#include <vector>

#include "calorimetry/em/ee/detail/eeutil.hpp"
#include "fortran/format.hpp"

namespace {

using namespace ee::detail;
// The shared cursor to the EERA bank in work. EECAL's loop sets it, and EEUPRD and EECAL0 take
// their bank from it instead of an argument, so it must be set before they are called.
constexpr auto& eera = ee::detail::current_eera;
using fortran::I;

// Charges can be zero or negative after pedestal subtraction, so an empty cell needs a marker of
// its own.
constexpr int kEmpty = -9999;   // a cell of the charge grid without a block
// Word 25 is the last header word read or written here, so a shorter bank must not get past
// fits().
constexpr int kHeaderWords = 25;

// Drops the bank at link j of the current EERA with the banks that follow it.
void drop_link(int j) {
  if (int32_t l = alive(down(eera(), j)); l != 0) MZDROP(ixstor(), l, "L");
}

// The readout thresholds of the card in fC.
int threshold(int k) { return ee::detail::int_of(1000.0 * eer(eef::kCal, k) + 0.1); }

// The identifier of a calibration header, 999999 when the set is missing.
int set_id(int head) { return head != 0 ? iword(head, 2) : 999999; }

// Real data: the field below the run's nominal value leaves the EE
// calibrations unknown.
void check_field() {
  const int gnct = alive(down(RCLINK.I(lk::kDAC), 19));
  const int magf = alive(down(gnct, 1));
  const int scra = alive(down(RCLINK.I(lk::kDA), 17));
  float field = 0.0f;
  // MAGF holds the field as a float. SCRA, used only without MAGF, holds an integer in units of
  // 1/10000, so 43500 gives 4.35.
  if (magf != 0) field = zebra::bank::rword(magf, 1);
  else if (scra != 0) field = static_cast<float>(iword(scra, 3)) / 10000.0f;
  else return REPORT("EECAL", 17, Severity::warning, "No MAGF or SCRA bank, magnetic field not checked");
  // A low field only warns; the calibration goes on.
  if (field < 4.0f)
    REPORT("EECAL", 18, Severity::warning,
           fortran::format("Magnetic field =", fortran::F(6, 3, field), "kG, EE calibrations unknown"));
}

// Whether the block banks of a processed bank are rebuilt from its raw words.
bool reprocess(int l, int e) {
  const int ah = ee::detail::record(eect::kAdc, e), ph = ee::detail::record(eect::kPeds, e);
  if (set_id(ah) == 999999) {
    REPORT("EECAL", 20, Severity::warning,
           fortran::format("No ADCCAL for endcap", I(2, e), " EERD will not be reprocessed"));
    return false;
  }
  if (set_id(ph) == 999999) {
    REPORT("EECAL", 21, Severity::warning,
           fortran::format("No PEDS for endcap", I(2, e), " EERD will not be reprocessed"));
    return false;
  }
  // Words 21, 22, 15 and 16 are the ones EECAL0 stores after a rebuild. The old blocks stay only
  // if the EERM bank exists and both set identifiers and both thresholds still match. A changed
  // identifier skips the threshold message and goes straight to the rebuild.
  if (alive(down(l, 5)) != 0 && iword(l, 22) == set_id(ah) && iword(l, 21) == set_id(ph)) {
    if (iword(l, 15) == threshold(5) && iword(l, 16) == threshold(6)) return false;
    REPORT("EECAL", 23, Severity::info,
           fortran::format("Endcap", I(2, e), " readout algorithm thresholds have changed"));
  }
  REPORT("EECAL", 22, Severity::info,
         fortran::format("Endcap", I(2, e), " pedestal subtraction, ADC calibration will", " be redone"));
  return true;
}

// A raw bank fit for calibration: whole header, all its links, end cap 1 or 2.
bool fits(int l) {
  // EECAL uses the end cap number as an index into EESFLG, hence the check for 1 or 2 here.
  const int e = iword(l, 2);
  return nd(l) >= kHeaderWords && zebra::bank::ns(l) >= 8 && (e == 1 || e == 2);
}
// The reporting form of fits(). EECAL calls it in its first pass and the silent fits() in its
// second, so a bad bank is reported once.
bool well_formed(int l) {
  const int e = iword(l, 2);
  if (!fits(l)) {
    REPORT("EECAL", 5, Severity::warning,
           fortran::format("EERA bank with", I(4, nd(l)), " words for endcap", I(4, e), " ignored"));
    return false;
  }
  return true;
}

// Two usable banks agree in layout; false stops the calibration.
bool compare(int a, int b) {
  // Length, format and end cap number are the differences that stop the work; those further down
  // only warn.
  if (nd(a) != nd(b)) {
    REPORT("EECAL", 10, Severity::error,
           fortran::format("EERA banks have differents lengths, values are:", I(4, nd(a)), I(4, nd(b))));
    return false;
  }
  if (iword(a, 1) != iword(b, 1)) {
    REPORT("EECAL", 11, Severity::error,
           fortran::format("EERA banks have different formats, values are:", I(12, iword(a, 1)), I(12, iword(b, 1))));
    return false;
  }
  if (iword(a, 2) == iword(b, 2)) {
    REPORT("EECAL", 13, Severity::error, fortran::format("EERA banks have same endcap number:", I(12, iword(a, 2))));
    return false;
  }
  if (iword(a, 3) != iword(b, 3))
    REPORT("EECAL", 14, Severity::warning,
           fortran::format("EERA banks have different run types, values are:", I(8, iword(a, 3)), I(8, iword(b, 3))));
  if (iword(a, 4) != iword(b, 4))
    REPORT("EECAL", 15, Severity::warning,
           fortran::format("EERA banks have different trigger types, values are:", I(8, iword(a, 4)),
                           I(8, iword(b, 4))));
  for (int w = 8; w <= 20; ++w) {
    // Word 12 is left out because it holds the block count, which may well differ between the two
    // end caps.
    if (w == 12 || iword(a, w) == iword(b, w)) continue;
    REPORT("EECAL", 16, Severity::warning,
           fortran::format("EERA words", I(3, w), " are different,values are:", I(12, iword(a, w)),
                           I(12, iword(b, w))));
  }
  return true;
}

}  // namespace

// Works in two passes. The first checks up to two banks and sets EESFLG to 2 for each usable one.
// The second takes each of those banks through EECAL0 where needed, then one energy routine, then
// the temperature steps.
void EECAL() {
  if (ee::detail::eect() == 0) {
    REPORT("EECAL", 111, Severity::error, "No EECT bank, EE processing not possible");
  } else {
    EESFLG.I(1) = EESFLG.I(2) = 1;
    const int first = ee::detail::first_eera();
    // The second bank is the next one in the linear chain of the first, 0 if there is none.
    int banks[2] = {first, first != 0 ? alive(LQ(first)) : 0};
    int usable = 0;
    if (first == 0) {
      REPORT("EECAL", 1, Severity::warning, "No EE raw data");
    } else {
      for (int l : banks) {
        if (l == 0 || !well_formed(l)) continue;
        const int e = iword(l, 2);
        bool ok = true;
        if ((iword(l, 4) >> 16) & 1) {
          REPORT("EECAL", 2, Severity::warning, endcap_text("Fake data for endcap", e));
          ok = false;
        } else if (CRO.I(cro::kExperiment) % 1000 > 2 && (iword(l, 6) & ~iword(l, 5)) != 0) {
          // Word 6 may only have bits that word 5 also has. With word 5 = 7, a word 6 of 5 passes,
          // while 8 has a bit outside and fails.
          REPORT("EECAL", 3, Severity::warning,
                 fortran::format("Bad Tpin word for endcap", I(2, e), " values are:", I(10, iword(l, 5)),
                                 I(10, iword(l, 6))));
          ok = false;
        }
        EESFLG.I(e) = ok ? 2 : 1;
        usable += ok ? 1 : 0;
      }
      if (banks[1] == 0) REPORT("EECAL", 4, Severity::warning, "EE raw data for one end only");
    }
    bool go = true;
    if (usable == 0) {
      int32_t& top = RCLINK.I(lk::kEE);
      // Without a usable bank the event still gets an EENG bank holding 0, unless one already
      // hangs at link 2.
      if (ee::detail::ee_top() != 0 && alive(down(top, 2)) == 0) {
        EELINK.I(eel::kEENG) = ee::detail::book(ixevent(), top, 2, eebank::kEENG, 1);
        Q(EELINK.I(eel::kEENG) + 1) = 0.0f;
      }
      go = false;
    } else if (usable == 2 && !compare(banks[0], banks[1])) {
      go = false;
    }
    // Simulated events go through the bank checks and flags above but skip the calibration.
    if (go && LEEMCF()) {
      if (ee::detail::debug_level() > 1) REPORT("EECAL", 31, Severity::info, "Monte Carlo event - skip calibrations");
      go = false;
    }
    if (go) {
      check_field();
      // The loop steps the shared cursor itself, because the routines below read it. It is 0 when
      // the loop ends.
      for (eera() = ee::detail::first_eera(); eera() != 0; eera() = alive(LQ(eera()))) {
        const int e = iword(eera(), 2);
        if (!fits(eera()) || EESFLG.I(e) != 2) continue;
        bool rebuilt = false;
        // Word 10 is the processing state: 0 is raw, and EECAL0 sets it to 2. It is read again
        // below, so a raw bank rebuilt here gets its energies in the same pass; if EECAL0 gives up
        // early, it stays 0 and no energy routine runs.
        if (iword(eera(), 10) == 0) {
          EECAL0();
          rebuilt = true;
        } else if (iword(eera(), 8) != 0 && eei(eef::kCal, 8) != 1 && reprocess(eera(), e)) {
          // reprocess() stands last in the condition because it reports; it is asked only when
          // word 8 is set and card value 8 is not 1.
          EECAL0();
          rebuilt = true;
        }
        if (iword(eera(), 10) == 1) {
          EECAL1();
        } else if (iword(eera(), 10) == 2) {
          // Freshly rebuilt charges have no online energies to recalibrate:
          // they are converted as the first experiment's charges are.
          if (alive(down(eera(), 2)) != 0 && (CRO.I(cro::kExperiment) <= 1 || rebuilt)) EECAL2();
          else EECAL3();
        }
        EETEMP();
        int32_t& temp = IQ(eera() + 25);
        // Only an even value leads to EETCOR. So -1 becomes 3 and skips it, 5 becomes 0 and calls
        // it, and 1 and 3 skip it.
        if (temp == -1) temp = 3;
        else if (temp > 3) temp = 0;
        if ((IQ(eera() + 25) & 1) == 0) EETCOR(1);
      }
    }
  }
  if (ee::detail::debug_level() > 3) {
    if (const int l = ee::detail::first_eera(); l != 0) DZSHOW("EERA banks", ixstor(), l, "LV", 0, 0, 0, 0);
    if (const int l = ee::detail::ee_top(); l != 0) DZSHOW("EE structure", ixstor(), l, "V", 0, 0, 0, 0);
  }
}

// Turns the raw words at link 6 into two work banks, W1 from the low half of each word and W2 from
// the high half. A failure leaves both links 0, which EECAL0 tests; on success the caller must
// drop the banks.
void EEUPRD(int) {
  int32_t& w1 = EELINK.I(eel::kW1);
  int32_t& w2 = EELINK.I(eel::kW2);
  w1 = w2 = 0;
  if (alive(eera()) == 0) return REPORT("EEUPRD", 1, Severity::error, "Called with LEERA <= 0");
  const int rd = alive(down(eera(), 6));
  EELINK.I(eel::kEERD) = rd;
  if (rd == 0) return REPORT("EEUPRD", 2, Severity::error, "Called with LEERD <= 0");
  const int e = iword(eera(), 2);
  const int ah = ee::detail::record(eect::kAdc, e), ph = ee::detail::record(eect::kPeds, e);
  const int slpc = alive(down(ah, 1)), slpf = alive(down(ah, 2));
  const int pedc = alive(down(ph, 1)), pedf = alive(down(ph, 3));
  if (slpc == 0 || slpf == 0) return REPORT("EEUPRD", 3, Severity::error, "No ADC calibration, EE processing not possible");
  if (pedc == 0 || pedf == 0) return REPORT("EEUPRD", 4, Severity::error, "No pedestals, EE processing not possible");
  const int n = nd(rd), n1 = nd(slpc), n2 = nd(pedc);
  // A length mismatch is not fatal: words beyond the tables keep their plain ADC value in the loop
  // below.
  if (n1 < n || n2 < n) REPORT("EEUPRD", 5, Severity::warning, "Raw data bank too long, no ped sub for final values");
  if (n < n1 || n < n2) REPORT("EEUPRD", 6, Severity::warning, "Raw data bank is too short");
  MZBOOK(ixevent(), w1, w1, 1, "EEW1", 0, 0, n, 2, 0);
  MZBOOK(ixevent(), w2, w2, 1, "EEW2", 0, 0, n, 2, 0);
  // Addresses taken after the booking: the store may have moved.
  const int raw = EELINK.I(eel::kEERD);
  const int sc = down(ee::detail::record(eect::kAdc, e), 1), sf = down(ee::detail::record(eect::kAdc, e), 2);
  const int pc = down(ee::detail::record(eect::kPeds, e), 1), pf = down(ee::detail::record(eect::kPeds, e), 3);
  const int nf1 = nd(sf), nf2 = nd(pf);
  auto charge = [](int adc, float ped, float gain) {
    // A zero gain gives charge 0 instead of a division by zero. ADC 130 with pedestal 100 and gain
    // 4 gives 7500.5 before int_of, the 0.5 being there for rounding.
    return gain == 0.0f ? 0 : ee::detail::int_of((adc - ped) / gain * 1000.0f + 0.5f);
  };
  for (int i = 1; i <= n; ++i) {
    const int32_t word = IQ(raw + i);
    // Two 12-bit values share a word, in bits 0-11 and 16-27: 0x00C80064 gives 100 and 200. The
    // masks also remove any sign bits the shift brings down.
    const int adcc = word & 0xFFF, adcf = (word >> 16) & 0xFFF;
    IQ(w1 + i) = i <= n1 && i <= n2 ? charge(adcc, Q(pc + i), Q(sc + i)) : adcc;
    IQ(w2 + i) = i <= nf1 && i <= nf2 ? charge(adcf, Q(pf + i), Q(sf + i)) : adcf;
  }
}

// Fills a grid of charges, suppresses small ones, then writes the survivors as parallel lists:
// codes in EERB, charges in EERP. The grid comes first because the banks need the block count when
// booked.
void EECAL0() {
  if (ee::detail::debug_level() > 1) REPORT("EECAL0", 3, Severity::info, "EECAL0 called");
  if (alive(eera()) == 0) return REPORT("EECAL0", 1, Severity::error, "Called with LEERA <= 0");
  const int e = iword(eera(), 2);
  // The products of an earlier pass must go before new ones are booked. Dropping link 3, the
  // energies, also makes EECAL2 compute them afresh. Link 6 stays, since EEUPRD reads the raw
  // words there.
  for (int j : {1, 2, 3, 5}) drop_link(j);
  const int db = alive(down(ee::detail::record(eect::kConfig, e), 14));
  if (db == 0) return REPORT("EECAL0", 1, Severity::error, endcap_text("No EEDB bank for endcap", e));
  EEUPRD(1);
  if (EELINK.I(eel::kW1) == 0) return;

  // Blocks use rows and columns 1 to 39. The border at 0 and 40 stays empty, so the neighbour scan
  // needs no bounds checks. The array is static and keeps the last bank's charges, hence the
  // refill on each call.
  static int grid[41][41];
  for (auto& row : grid)
    for (int& c : row) c = kEmpty;
  {
    const int w1 = EELINK.I(eel::kW1), n = nd(w1);
    const int edb = down(ee::detail::record(eect::kConfig, e), 14), bi = ee::detail::eebi(e);
    for (int i = 1; i <= kEEChannels && i <= n; ++i) {
      const int k = iword(edb, i), code = iword(bi, k);
      if (k == 0 || code == 0) continue;
      // Only the last four digits count: 11523 gives a = 15 and b = 23.
      const int a = code % 10000 / 100, b = code % 100;
      if (a >= 1 && a <= 39 && b >= 1 && b <= 39) grid[a][b] = IQ(w1 + i);
    }
  }
  const int t1 = threshold(5), t2 = threshold(6);
  int nblock = 0;
  for (int a = 1; a <= 39; ++a)
    for (int b = 1; b <= 39; ++b) {
      const int v = grid[a][b];
      bool keep = false;
      if (v != kEmpty) {
        // With t1 = 50 and t2 = 20, a charge of 60 is kept, 30 only beside a cell of at least 50,
        // and 15 is dropped. A charge of exactly 50 passes because the scan includes the cell
        // itself. A t1 of 0 keeps each filled cell.
        keep = t1 != 0 ? v > t1 : true;
        if (!keep && t2 != 0 && v > t2)
          for (int da = -1; da <= 1 && !keep; ++da)
            for (int dbb = -1; dbb <= 1 && !keep; ++dbb) {
              const int u = grid[a + da][b + dbb];
              keep = u != kEmpty && u >= t1;
            }
      }
      // Clearing cells during the scan does not disturb later ones: with t2 below t1, a cell that
      // could support a neighbour is itself kept.
      if (keep) ++nblock;
      else grid[a][b] = kEmpty;
    }
  if (ee::detail::debug_level() > 2)
    REPORT("EECAL0", 4, Severity::info, fortran::format("Lift EERB and EERP banks, NBLOCK=", I(6, nblock)));
  const int rb = ee::detail::book(ixevent(), eera(), 1, "EERB", 0, 0, nblock, 2);
  EELINK.I(eel::kEERB) = rb;
  const int rp = ee::detail::book(ixevent(), eera(), 2, "EERP", 1, 1, nblock, 2);
  EELINK.I(eel::kEERP) = rp;
  int i = 0;
  for (int a = 1; a <= 39; ++a)
    for (int b = 1; b <= 39; ++b)
      if (grid[a][b] != kEmpty) {
        ++i;
        // Addresses come from the link area, not from rb and rp, because a later booking may have
        // moved the earlier bank. The scan order matches the count, so entry i means the same
        // block in both banks.
        IQ(EELINK.I(eel::kEERB) + i) = 100 * a + b;
        IQ(EELINK.I(eel::kEERP) + i) = grid[a][b];
      }
  EELINK.I(eel::kEERM) = ee::detail::book(ixevent(), eera(), 5, "EERM", 0, 0, 96, 2);
  {
    const int w1 = EELINK.I(eel::kW1), n = nd(w1);
    // The 96 words after the block channels go to EERM; those a short raw bank lacks become 0.
    for (int k = 1; k <= 96; ++k)
      IQ(EELINK.I(eel::kEERM) + k) = kEEChannels + k <= n ? IQ(w1 + kEEChannels + k) : 0;
  }
  const int l = eera();
  // The header is written after the last booking, so an early return above leaves the state in
  // word 10 unchanged. Word 12 = 0 later makes EECAL2 return at once.
  IQ(l + 10) = 2, IQ(l + 12) = nblock, IQ(l + 13) = 0, IQ(l + 14) = 1, IQ(l + 15) = t1, IQ(l + 16) = t2;
  IQ(l + 21) = set_id(ee::detail::record(eect::kPeds, e));
  IQ(l + 22) = set_id(ee::detail::record(eect::kAdc, e));
  IQ(l + 25) = 0;
  MZDROP(ixstor(), EELINK.I(eel::kW1), " ");
  MZDROP(ixstor(), EELINK.I(eel::kW2), " ");
  EELINK.I(eel::kW1) = EELINK.I(eel::kW2) = 0;
  if (ee::detail::debug_level() > 3) DZSHOW("EERA structure", ixstor(), eera(), "V", 0, 0, 0, 0);
}

// State 1 gets no energies here; EECAL goes on to the temperature steps after the warning.
void EECAL1() { REPORT("EECAL1", 1, Severity::warning, "Dummy EECAL1 called"); }

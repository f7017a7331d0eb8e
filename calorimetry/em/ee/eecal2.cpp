// Block energies: charges to energies with the block coefficients and dee
// normalisations, or the online energies recalibrated when the coefficient
// set changed or bunch-train factors apply; each energy bank with its
// error bank.
#include <cmath>

#include "calorimetry/em/ee/detail/eeutil.hpp"
#include "fortran/format.hpp"

namespace {

using namespace ee::detail;
// The bank cursor EECAL sets before each call; the routines here only read it.
constexpr auto& eera = ee::detail::current_eera;
using fortran::I;

// Block index of an EERB word, 0 outside the map or where no block is.
int block_index(int e, int word) {
  // Code 11523 gives a = 15, b = 23 and m = 39 * 14 + 23 = 569. The range test matters because
  // column 40 of row 15 would otherwise give 586, the cell of row 16, column 1.
  const int a = word % 10000 / 100, b = word % 100, m = 39 * (a - 1) + b;
  if (a < 1 || a > 39 || b < 1 || b > 39) return 0;
  return iword(ee::detail::eeib(e), m);
}

// The coefficient, its error and the dee factor of block index k; false
// for an index the coefficients do not cover or a zero coefficient.
bool coefficients(int e, int k, float& c, float& sc, float& d) {
  const int cc = ee::detail::record(eect::kCalib, e), co = alive(down(cc, 1)), ce = alive(down(cc, 2));
  const int nbi = nd(ee::detail::eebi(e));
  // Index 0, which block_index returns for no block, fails here and leaves c, sc and d at the
  // caller's values.
  if (k < 1 || k > nd(co)) return false;
  c = rword(co, k);
  sc = rword(ce, k);
  // The first half of the block indices takes the factor in word 5, the second half that in word
  // 6: with 1000 blocks, 500 uses word 5 and 501 word 6.
  d = k <= nbi / 2 ? rword(cc, 5) : rword(cc, 6);
  // Callers divide by c, so a zero or non-finite coefficient must be refused.
  return c != 0.0f && std::isfinite(c);
}

// Gives the energy bank its error bank when it has none; k of block i
// from the block list.
void error_bank(const char* routine, int code_pushed, int code_lifted, int32_t& ere, int e) {
  // A bank booked without a structural link has nowhere to hang EERR, so one is added. The push
  // may move the bank, which is why ere is a reference to the link word and not a copy.
  if (zebra::bank::nl(ere) < 1) {
    MZPUSH(ixstor(), ere, 1, 0, " ");
    REPORT(routine, code_pushed, Severity::info, endcap_text("EERE bank pushed for endcap", e));
  }
  if (alive(down(ere, 1)) != 0) return;
  const int n = nd(ere);
  EELINK.I(eel::kEERR) = ee::detail::book(ixevent(), ere, 1, "EERR", 0, 0, n, 2);
  if (ee::detail::debug_level() > 1)
    REPORT(routine, code_lifted, Severity::info, endcap_text("EERR bank lifted for endcap", e));
  // Taken after the booking, which may move banks.
  const int rr = EELINK.I(eel::kEERR), rb = alive(down(eera(), 1));
  for (int i = 1; i <= n; ++i) {
    float c = 0, sc = 0, d = 0;
    const bool ok = coefficients(e, block_index(e, iword(rb, i)), c, sc, d);
    // The error is the energy times the relative error of the coefficient: energy 2000 with c = 1
    // and sc = 0.02 gives 40.5 before int_of. Blocks without a coefficient get 0.
    IQ(rr + i) = ok ? ee::detail::int_of(IQ(ere + i) / 1000.0 * sc / c * 1000.0 + 0.5) : 0;
  }
}

// The banks both routines need, in the order checked; false after the error.
bool needs(const char* routine, int e, int second, int code_second, const char* name_second) {
  if (alive(eera()) == 0) {
    REPORT(routine, 2, Severity::error, "Called with LEERA <= 0");
    return false;
  }
  EELINK.I(eel::kEERB) = alive(down(eera(), 1));
  // ok holds a link or a yes/no value; 0 means missing.
  struct Need {
    int ok, code;
    const char* text;
  };
  const int cc = ee::detail::record(eect::kCalib, e);
  // The last entry wants both the coefficients and their errors. EECAL2 reports it as 12 because
  // it uses 7 for its recalculation message.
  const Need list[5] = {{EELINK.I(eel::kEERB), 3, "No EERB bank found for endcap"},
                        {second, code_second, name_second},
                        {ee::detail::record(eect::kMaster, e), 5, "No EEMA bank found for endcap"},
                        {cc, 6, "No EECC bank found for endcap"},
                        {alive(down(cc, 2)) != 0 && alive(down(cc, 1)) != 0 ? 1 : 0,
                         std::string_view(routine) == "EECAL2" ? 12 : 7, "No EECE bank found for endcap"}};
  for (const Need& n : list)
    if (n.ok == 0) {
      REPORT(routine, n.code, Severity::error, endcap_text(n.text, e));
      return false;
    }
  return true;
}

}  // namespace

// Makes the EERE bank from the EERP charges, unless energies from the current coefficient set are
// already there, and then sees that it has an error bank.
void EECAL2() {
  if (ee::detail::debug_level() > 1) REPORT("EECAL2", 1, Severity::info, "EECAL2 called");
  const int e = iword(eera(), 2);
  if (!needs("EECAL2", e, alive(down(eera(), 2)), 4, "No EERP bank found for endcap")) return;
  if (iword(eera(), 12) == 0) return;
  const int cc = ee::detail::record(eect::kCalib, e), id = iword(cc, 2);
  bool keep = false;
  if (int32_t ere = alive(down(eera(), 3)); ere != 0) {
    // Word 23 names the coefficient set behind the existing energies. If it matches they stay;
    // otherwise they are dropped and computed again from the charges.
    if (iword(eera(), 23) == id) {
      keep = true;
    } else {
      MZDROP(ixstor(), ere, "L");
      REPORT("EECAL2", 7, Severity::info, endcap_text("EE energies will be recalculated for endcap", e));
    }
  }
  if (!keep) {
    // Word 11 = 1 means the charges are still ADC values, so the gains and the address map are
    // needed too. Their headers are checked before anything is booked.
    const bool adc = iword(eera(), 11) == 1;
    if (adc) {
      if (ee::detail::record(eect::kAdc, e) == 0)
        return REPORT("EECAL2", 8, Severity::error, endcap_text("No EEAH bank found for endcap", e));
      if (ee::detail::record(eect::kConfig, e) == 0)
        return REPORT("EECAL2", 9, Severity::error, endcap_text("No EECF bank found for endcap", e));
      REPORT("EECAL2", 11, Severity::info, endcap_text("ADC calibrations will be applied for endcap", e));
    }
    IQ(eera() + 23) = id;
    // An odd value in word 25 keeps EECAL from calling EETCOR, provided EETEMP leaves it so.
    if (IQ(eera() + 25) == 2) IQ(eera() + 25) = 3;
    const int n = nd(alive(down(eera(), 2)));
    EELINK.I(eel::kEERE) = ee::detail::book(ixevent(), eera(), 3, "EERE", 1, 1, n, 2);
    if (ee::detail::debug_level() > 1) REPORT("EECAL2", 13, Severity::info, endcap_text("EERE bank lifted for endcap", e));
    // Read after booking EERE, since the store may have moved.
    const int rp = down(eera(), 2), rb = down(eera(), 1), re = EELINK.I(eel::kEERE);
    const int slpc = alive(down(ee::detail::record(eect::kAdc, e), 1));
    const int addr = alive(down(ee::detail::record(eect::kConfig, e), 6));
    for (int i = 1; i <= n; ++i) {
      const int k = block_index(e, iword(rb, i));
      float c = 0, sc = 0, d = 0;
      if (!coefficients(e, k, c, sc, d)) {
        IQ(re + i) = 0;   // a block without an index or a coefficient carries no energy
        continue;
      }
      double q = IQ(rp + i);
      if (adc) {
        // The address packs two numbers: 3045 gives p = 3 and r = 45, thus gain word 104 * 2 + 45
        // = 253.
        const int j = iword(addr, k), p = j / 1000, r = j % 1000;
        const float gain = rword(slpc, 104 * (p - 1) + r);
        q = gain != 0.0f ? ee::detail::int_of(1000.0 * q / gain) : 0;
      }
      // A charge of 5000 with c = 2 and d = 1.5 gives 3750.5 before int_of.
      IQ(re + i) = ee::detail::int_of(q / (1000.0 * c) * d * 1000.0 + 0.5);
    }
    if (const int top = ee::detail::ee_top(); top != 0) {
      // The top bank records the sets used. If word 22 is 0, the identifier comes from the current
      // ADC header instead.
      IQ(top + 1) = iword(eera(), 22) != 0 ? iword(eera(), 22) : iword(ee::detail::record(eect::kAdc, e), 2);
      IQ(top + 2) = iword(eera(), 21);
      IQ(top + 3) = iword(eera(), 23);
    }
  }
  // The link is fetched again because kept energies have not set it in this call.
  EELINK.I(eel::kEERE) = alive(down(eera(), 3));
  error_bank("EECAL2", 15, 14, EELINK.I(eel::kEERE), e);
  if (ee::detail::debug_level() > 3) DZSHOW("EERA structure", ixstor(), eera(), "V", 0, 0, 0, 0);
}

// Starts from the online energies in EERE. If the coefficient set changed or bunch factors apply,
// it writes corrected values to a second EERE bank and leaves the first untouched; otherwise the
// online values stand.
void EECAL3() {
  if (ee::detail::debug_level() > 1) REPORT("EECAL3", 1, Severity::info, "EECAL3 called");
  const int e = iword(eera(), 2);
  if (!needs("EECAL3", e, alive(down(eera(), 3)), 4, "No EERE bank found for endcap")) return;
  if (iword(eera(), 12) == 0) return;
  int factors = 0;
  if (CRO.I(cro::kExperiment) % 1000 > 6 && QVBUN.I(qvbun::kBunchlet) > 0 &&
      (QVBUN.I(qvbun::kBunchlets) == 1 || QVBUN.I(qvbun::kFilterValid) != 0 || QVBUN.I(qvbun::kHeaderBit19) != 0)) {
    // The default separation, used when GNCT or BUTZ is missing. Otherwise it comes from bits
    // 16-23 of BUTZ word 1 times 2.83886, so 87 gives about 247.
    float s = 247.0f;
    const int gnct = alive(down(RCLINK.I(lk::kDAC), 19)), butz = alive(down(gnct, 4));
    if (gnct == 0)
      REPORT("EECAL3", 18, Severity::warning,
             fortran::format("No GNCT bank, assuming bunch train separation of", fortran::F(6, 1, s)));
    else if (butz == 0)
      REPORT("EECAL3", 19, Severity::warning,
             fortran::format("No BUTZ bank, assuming bunch train separation of", fortran::F(6, 1, s)));
    else
      s = static_cast<float>((iword(butz, 1) >> 16) & 0xFF) * 2.83886f;
    // The bunch banks sit on links 24 + e, that is 25 and 26, so an EECT with fewer links has
    // none.
    const int eca = zebra::bank::nl(ee::detail::eect()) >= 26 ? ee::detail::record(eect::kBunch, e) : 0;
    if (eca == 0) {
      REPORT("EECAL3", 8, Severity::warning,
             fortran::format("No EECA bank for endcap", I(2, e), " bunch train corrections", " not applied"));
    } else if (iword(eca, 1) == e) {
      const float t = QVBUN.R(qvbun::kBunchTime);
      const float ratio = s > 0.0f ? t / s : 0.0f;
      // The bunch time in units of the separation, rounded: 500 / 247 = 2.02 gives n = 2 and thus
      // link 3. A separation of 0 gives n = 0 and link 1.
      const int n = zebra::bank::int_part(ratio >= 0 ? ratio + 0.5f : ratio - 0.5f);
      factors = n >= 0 ? alive(down(eca, n + 1)) : 0;   // no factor bank for that spacing: none applied
      if (factors != 0)
        REPORT("EECAL3", 10, Severity::info,
               fortran::format("Bunch train corrections ID", I(2, iword(eca, 2)), " applied to endcap", I(2, e)));
    } else {
      REPORT("EECAL3", 9, Severity::error,
             fortran::format("EECA bank on link", I(3, 24 + e), " is for endcap", I(2, iword(eca, 1))));
    }
  }
  const int cc = ee::detail::record(eect::kCalib, e), id = iword(cc, 2);
  EELINK.I(eel::kEERE) = alive(down(eera(), 3));
  if (iword(eera(), 23) != id || factors != 0) {
    const int on = ee::detail::record(eect::kOnline, e);
    if (on == 0)
      return REPORT("EECAL3", 11, Severity::error,
                    fortran::format("No ONLINE EECC bank found for endcap", I(2, e), " energies cannot be recalibrated"));
    // The online coefficients are used to undo the first calibration, so they must be the set
    // named in word 23; another set would give wrong energies.
    if (iword(on, 2) != iword(eera(), 23))
      return REPORT("EECAL3", 12, Severity::error,
                    fortran::format("Endcap", I(2, e), " Cal ID mismatch, values are", I(8, iword(eera(), 23)),
                                    I(8, iword(on, 2))));
    if (ee::detail::debug_level() > 1)
      REPORT("EECAL3", 13, Severity::info, endcap_text("Energies will be recalibrated for endcap", e));
    const int n = nd(EELINK.I(eel::kEERE));
    int32_t& second = EELINK.I(eel::kWork);
    second = 0;
    // A bias of 0 puts the new bank into the linear chain after the existing EERE, where LQ(first)
    // finds it below. The final 0 clears its data words, so blocks skipped in the loop keep energy
    // 0.
    MZBOOK(ixevent(), second, EELINK.I(eel::kEERE), 0, "EERE", 1, 1, n, 2, 0);
    if (ee::detail::debug_level() > 1)
      REPORT("EECAL3", 14, Severity::info, endcap_text("Second EERE bank lifted for endcap", e));
    const int first = EELINK.I(eel::kEERE), rb = alive(down(eera(), 1));
    const int con = alive(down(ee::detail::record(eect::kOnline, e), 1));
    for (int i = 1; i <= n; ++i) {
      const int word = iword(rb, i), a = word % 10000 / 100, b = word % 100;
      const int k = a >= 1 && a <= 39 && b >= 1 && b <= 39 ? block_index(e, word) : 0;
      if (a < 1 || a > 39 || b < 1 || b > 39) {
        REPORT("EECAL3", 15, Severity::error,
               fortran::format("Invalid block number", I(8, word), " found in endcap", I(2, e)));
        continue;
      }
      float c = 0, sc = 0, d = 0;
      if (!coefficients(e, k, c, sc, d) || k > nd(con)) continue;
      // Multiplying by the online coefficient and dividing by the current one swaps the sets: 3000
      // with 2 online and 2.5 now gives 2400 for d = 1.
      double energy = IQ(first + i) * static_cast<double>(rword(con, k)) / c * d;
      if (factors != 0) {
        const float f = rword(factors, k);
        // Without a usable factor the block's energy becomes 0.
        energy = f != 0.0f ? energy / f : 0.0;
      }
      IQ(second + i) = ee::detail::int_of(energy + 0.5);
    }
  }
  const int first = alive(down(eera(), 3)), second = first != 0 ? alive(LQ(first)) : 0;
  // The corrected bank wins if there is one, and the error bank below is hung on the bank chosen
  // here.
  EELINK.I(eel::kEERE) = second != 0 ? second : first;
  if (const int top = ee::detail::ee_top(); top != 0) {
    IQ(top + 1) = iword(eera(), 22);
    IQ(top + 2) = iword(eera(), 21);
    // Word 23 of EERA still names the set of the first bank, so after a recalibration the current
    // identifier is recorded here instead.
    IQ(top + 3) = second != 0 ? id : iword(eera(), 23);
  }
  error_bank("EECAL3", 16, 17, EELINK.I(eel::kEERE), e);
  if (ee::detail::debug_level() > 3) DZSHOW("EERA structure", ixstor(), eera(), "V", 0, 0, 0, 0);
}

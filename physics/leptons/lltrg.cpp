// The LL trigger tests: the run's trigger and pre-trigger definitions
// followed from event to event, and the three summary words of the
// triggers that matter for lepton pairs.
#include <cstring>
#include <map>
#include <span>
#include <string>

#include "calib/tr/tr.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "fortran/hollerith.hpp"
#include "kernlib/kernlib.hpp"
#include "physics/leptons/llsel.hpp"
#include "zebra/bank_reads.hpp"
#include "fortran/job_state.hpp"

namespace {

using namespace lltdf;

// The names of the last definitions seen (16 characters, zero at start).
int32_t g_trig_name[4] = {0, 0, 0, 0};
int32_t g_pre_name[4] = {0, 0, 0, 0};

// Signal number of a trigger or pre-trigger signal name (0 unknown).
int signal_of(const std::string& name, bool pre) {
  // Triggers and pre-triggers have separate name tables, hence two caches. A name that was not
  // found is stored as 0 and searched again on the next call, so it can still resolve once the
  // tables hold it.
  static std::map<std::string, int> cache[2];
  std::string n = name;
  // Names are compared at a fixed width of 8, so "TM1" is padded with five blanks first.
  n.resize(8, ' ');
  auto& c = cache[pre ? 1 : 0];
  if (auto it = c.find(n); it != c.end() && it->second != 0) return it->second;
  int s = 0;
  for (int k = 1; k <= tr::kSignals; ++k)
    if ((pre ? pretrigger_signal_name(k) : trigger_signal_name(k)) == n) s = k;
  c[n] = s;
  return s;
}
int trig_bit(const char* name) {
  const int s = signal_of(name, false);
  // The bit position of signal s is word 120 + s of TRMAPS; 0 stands for no bit.
  return s > 0 ? TRMAPS.I(120 + s) : 0;
}
int pre_bit(const char* name) {
  const int s = signal_of(name, true);
  return s > 0 ? TRPMPS.I(68 + s) : 0;
}
bool tbit(const int32_t* w, const char* name) {
  // An unknown signal has bit 0 and reads as not set, so TRBTST is never asked for a bit below 1.
  const int b = trig_bit(name);
  return b > 0 && TRBTST(w, b) == 1;
}
bool pbit(const int32_t* w, const char* name) {
  const int b = pre_bit(name);
  return b > 0 && TRPTST(w, b) == 1;
}

// Data words of the bank at down-link j of the trigger constants TRCT.
std::span<const int32_t> trct_bank(int j) {
  using namespace zebra::bank;
  // Each step down the bank chain checks that the bank is live and has enough links before the
  // link is read. A gap anywhere gives an empty span.
  const int dac = RCLINK.I(lk::kDAC);
  if (!live(dac) || ns(dac) < 15) return {};
  const int trct = LQ(dac - 15);
  if (!live(trct) || ns(trct) < j) return {};
  const int l = LQ(trct - j);
  if (!live(l) || nd(l) < 1) return {};
  return {&IQ(l + 1), size_t(nd(l))};
}

// Words beyond a short definition count as zero. An empty span therefore equals the cleared names
// and is taken as unchanged after a reset.
bool same_name(std::span<const int32_t> d, const int32_t saved[4]) {
  for (int k = 0; k < 4; ++k)
    if ((size_t(k) < d.size() ? d[size_t(k)] : 0) != saved[k]) return false;
  return true;
}
std::string name_text(std::span<const int32_t> d) {
  std::string s;
  // Missing words print as blanks here, whereas the comparison takes them as zero.
  for (size_t k = 0; k < 4; ++k) s += fortran::hollerith_text(k < d.size() ? d[k] : fortran::hollerith("    "));
  return s;
}
void save_name(std::span<const int32_t> d, int32_t saved[4]) {
  // Pads with zero just as same_name does; otherwise a definition shorter than four words would
  // look changed on every event.
  for (int k = 0; k < 4; ++k) saved[k] = size_t(k) < d.size() ? d[size_t(k)] : 0;
}

// Whether some trigger condition requires all signals of one of the lists.
bool trigger_requires(std::initializer_list<std::initializer_list<const char*>> alternatives) {
  // The condition count is held between 0 and kMaxConditions, so a bad count cannot run the loop
  // past the table.
  const int n = TRDEFC.I(1) < 0 ? 0 : TRDEFC.I(1) > tr::kMaxConditions ? tr::kMaxConditions : TRDEFC.I(1);
  for (int j = 1; j <= n; ++j) {
    // The masks are 8 words apart from word 10 on, so condition 3 starts at word 26.
    const int32_t* mask = TRDEFC.at(10 + 8 * (j - 1));
    for (const auto& all : alternatives) {
      bool ok = true;
      // All signals of a list must stand in the same condition; signals spread over two conditions
      // do not count. A name without a bit makes its list fail.
      for (const char* s : all) ok = ok && tbit(mask, s);
      if (ok) return true;
    }
  }
  return false;
}
bool pretrigger_requires(const char* a, const char* b) {
  // Same scheme as for the triggers, with the count in word 4002 and masks of 4 words from 4007
  // on, so condition 3 starts at word 4015.
  const int n = TRDEFC.I(4002) < 0 ? 0 : TRDEFC.I(4002) > tr::kMaxConditions ? tr::kMaxConditions : TRDEFC.I(4002);
  for (int j = 1; j <= n; ++j) {
    const int32_t* mask = TRDEFC.at(4007 + 4 * (j - 1));
    if (pbit(mask, a) && pbit(mask, b)) return true;
  }
  return false;
}

void trigger_coincidences() {
  // These flags describe the loaded definition, not the event. They are worked out when the
  // definition changes and are then combined with the fired signals of each event in LLTRG.
  for (int w : {13, 14, 15, 16, 22, 23, 24, 25, 26, 27, 28}) LLTDF.I(w) = 0;
  LLTDF.I(kTofMe) = trigger_requires({{"TOFOR", "MEL"}, {"TOFOR", "MER"}});
  LLTDF.I(kTmMe) = trigger_requires({{"TM1", "MEL"}, {"TM1", "MER"}, {"TPTTL_1", "MER"}, {"TPTTR_1", "MEL"}});
  LLTDF.I(kPemTm) = trigger_requires({{"TPEM1", "TM1"}});
  LLTDF.I(kTtPem) = trigger_requires({{"TPTTL", "TPEMR"}, {"TPTTR", "TPEML"}});
  LLTDF.I(kPemRl) = trigger_requires({{"TPEMR", "TPEML"}});
  LLTDF.I(kTttoBebs) = trigger_requires({{"TPTTTO", "TBEBS"}});
  LLTDF.I(kToemWedge) = trigger_requires({{"TPTOEM", "EBWEDGE"}});
  LLTDF.I(kPemmuCv) = trigger_requires({{"TPEMMU", "CV1"}});
  LLTDF.I(kTo1Me) = trigger_requires({{"TPTO1", "MEL"}, {"TPTO1", "MER"}});
  LLTDF.I(kEbloTm) = trigger_requires({{"EBTOTLO", "TM1"}});
  LLTDF.I(kEeprMe) = trigger_requires({{"EEPRLR", "MEL"}, {"EEPRLR", "MER"}});
}

}  // namespace

// With the names back at zero, the next LLTRD call takes any definition with a nonzero name as new
// and decodes it again.
void ll::reset_trigger_names() {
  for (int k = 0; k < 4; ++k) g_trig_name[k] = g_pre_name[k] = 0;
}
XTAVO_JOB_RESET(ll::reset_trigger_names, kProcessor)

void LLTRD(int32_t iword) {
  TRCALR();
  if (TRFLGC.I(1) != 1) {
    REPORT("LLTRD", 4, Severity::error, "No Trigger DEFinition");
    LLTDF.I(kDefined) = 0;
    return;
  }
  LLTDF.I(kDefined) = 1;
  const std::span<const int32_t> trdf = tr::loaded_definition();
  // Decoding is done only when the name differs from the last one. The masks and flags in LLTDF
  // otherwise carry over from event to event.
  if (!same_name(trdf, g_trig_name)) {
    // kLoaded is only ever raised here, while kChanged is rewritten on each call that finds a
    // definition.
    LLTDF.I(kChanged) = LLTDF.I(kLoaded) = 1;
    save_name(trdf, g_trig_name);
    REPORT("LLTRD", 1, Severity::info, "Using Trigger Definition from " + name_text(trdf));
    TRIPUS(trdf, LLTDF.at(kUsed), LLTDF.at(kAlone));
    TRGTEL(trdf);
    trigger_coincidences();
  } else {
    LLTDF.I(kChanged) = 0;
  }
  // iword must be negative, that is have its top bit set, for the event's pre-trigger data to be
  // used. Otherwise the masks come from the 250 built-in words of TRTDFC starting at word 1501.
  if (TRFLGC.I(4) != 1 || iword >= 0 || TRFFRD.I(6) < 0) {
    REPORT("LLTRD", 3, Severity::info, "Pretrigger info not available or requested");
    LLTDF.I(kPreInfo) = 0;
    TRPDNZ();
    const std::span<const int32_t> builtin(TRTDFC.at(1501), 250);
    TRPIUS(builtin, LLTDF.at(kPreUsed), LLTDF.at(kPreAlone));
    TRPGTE(builtin);
    return;
  }
  LLTDF.I(kPreInfo) = 1;
  const std::span<const int32_t> trpd = trct_bank(2);
  if (!same_name(trpd, g_pre_name)) {
    // The trigger part above has already written kChanged; this can only raise it, so it reads 1
    // if either definition changed.
    LLTDF.I(kChanged) = LLTDF.I(kLoaded) = 1;
    save_name(trpd, g_pre_name);
    REPORT("LLTRD", 2, Severity::info, "Pre-Trigger Definition from " + name_text(trpd));
    TRPIUS(trpd, LLTDF.at(kPreUsed), LLTDF.at(kPreAlone));
    TRPGTE(trpd);
    LLTDF.I(kCvEb) = pretrigger_requires("CV1", "EB1");
  }
}

void LLTRG() {
  // Must come first, because the masks and flags tested below belong to the definition that LLTRD
  // brings up to date for this event.
  LLTRD(CRO.I(cro::header(hword::kTrwa)));
  if (LLTDF.I(kDefined) != 1) return;
  int32_t& w1 = LLTRAI.I(4426);
  int32_t& w2 = LLTRAI.I(4427);
  int32_t& w3 = LLTRAI.I(4428);
  // The tests below only set bits, so the words have to start from zero or bits of the previous
  // event would remain.
  w1 = w2 = w3 = 0;
  const int32_t* ev = CRO.at(cro::header(hword::kTrwd));
  const int32_t* used = LLTDF.at(kUsed);
  const int32_t* alone_w = LLTDF.at(kAlone);
  auto fired = [&](const char* s) { return tbit(ev, s); };
  // The mask says what the definition allows and the event word what happened; a signal counts
  // only if it is in both.
  auto alone = [&](const char* s) { return tbit(alone_w, s) && fired(s); };
  auto is_used = [&](const char* s) { return tbit(used, s) && fired(s); };
  auto any_alone = [&](std::initializer_list<const char*> l) {
    for (const char* s : l)
      if (alone(s)) return true;
    return false;
  };
  // Coincidence flags: the definition must contain the combination, and the event must then show
  // its signals as well.
  auto word = [&](int k) { return LLTDF.I(k) == 1; };
  const bool me = fired("MEL") || fired("MER");
  const bool lo = fired("EBTOTLO"), eel = fired("EELLO"), eer = fired("EERLO");
  auto set = [](int32_t& w, int b, bool c) {
    if (c) SBIT1(w, b);
  };
  set(w1, 1, any_alone({"TBM2", "TM3", "TPTTCL"}));
  set(w1, 2, alone("TPTOCL") || alone("TOFMNY7") || alone("TOFMANY") || is_used("TOVCV"));
  set(w1, 3,
      any_alone({"EELTPH", "EBTPHI", "EERTPH", "EELHI", "EBTOTHI", "EERHI", "TPEMCL"}) ||
          (is_used("EBTOTLO") && ((lo && eel) || (lo && eer) || (eer && eel))) ||
          (word(kPemRl) && fired("TPEMR") && fired("TPEML")) ||
          (tbit(used, "TPEMB") && fired("TPEMB") && (eel || eer)));
  set(w1, 5, alone("MELR"));
  set(w1, 6, word(kTmMe) && fired("TM1") && me);
  set(w1, 7, (word(kTofMe) && fired("TOFOR") && me) || (word(kTo1Me) && fired("TPTO1") && fired("CV1") && me));
  set(w1, 8,
      (word(kPemTm) && fired("TM1") && fired("TPEM1")) || (word(kEbloTm) && fired("TM1") && (lo || eel || eer)) ||
          (word(kTtPem) && ((fired("TPTTL") && fired("TPEMR")) || (fired("TPTTR") && fired("TPEML")))));
  set(w1, 9, fired("TPMU2"));
  set(w1, 10, word(kEeprMe) && fired("EEPRLR") && fired("CV1") && me);
  set(w1, 11, alone("TPTTTO") || (word(kTttoBebs) && fired("TPTTTO") && fired("TBEBS")));
  set(w1, 12, alone("TPTTEM"));
  set(w1, 13, alone("TPTTHA"));
  set(w1, 14, alone("TPTTMU"));
  set(w1, 15, alone("TPTOEM") || (word(kToemWedge) && fired("TPTOEM") && fired("EBWEDGE")));
  set(w1, 16, alone("TPTOHA"));
  set(w1, 17, alone("TPTOMU"));
  set(w1, 18, alone("TPEMMU") || (word(kPemmuCv) && fired("TPEMMU") && fired("CV1")));
  set(w1, 19, alone("TPHAMU"));

  set(w2, 1, fired("TPTT1"));
  set(w2, 2, fired("TPTO1"));
  set(w2, 3, fired("TPEM1"));
  set(w2, 4, fired("TPHA1"));
  set(w2, 5, me);
  set(w2, 6, fired("MBH"));
  const int32_t fity = CRO.I(cro::header(hword::kFity));
  // Bits 1 to 4 of the word go to bits 7 to 10 of w2, for example bit 3 to bit 9.
  for (int b = 1; b <= 4; ++b) set(w2, 6 + b, JBIT(fity, b));
  set(w2, 11, JBIT(fity, 7));
  set(w2, 12, JBIT(fity, 8));
  set(w2, 13, JBIT(fity, 9) || JBIT(fity, 10));
  set(w2, 14, JBIT(fity, 11));

  // Bit 10 of w3 marks that pre-trigger information is absent, so its clear bits 11 to 19 do not
  // mean that nothing fired.
  if (LLTDF.I(kPreInfo) != 1) {
    SBIT1(w3, 10);
    return;
  }
  const int32_t* pev = CRO.at(cro::header(hword::kPrta));
  const int32_t* palone_w = LLTDF.at(kPreAlone);
  // Pre-trigger names go through pbit, since they have their own bit map and the trigger lookup
  // would not resolve them to the right bits.
  auto pfired = [&](const char* s) { return pbit(pev, s); };
  auto palone = [&](const char* s) { return pbit(palone_w, s) && pfired(s); };
  set(w3, 11, palone("CV2"));
  set(w3, 12, palone("CJ1"));
  set(w3, 13, palone("TB1"));
  set(w3, 14, palone("EEL1") || palone("EER1") || palone("EBPHI") || palone("EB2"));
  set(w3, 15, palone("MEL1") || palone("MER1"));
  set(w3, 16, word(kCvEb) && pfired("CV1") && pfired("EB1"));
  set(w3, 17, pfired("CV1"));
  set(w3, 18, pfired("EB1"));
  set(w3, 19, pfired("EEL1") || pfired("EER1"));
}

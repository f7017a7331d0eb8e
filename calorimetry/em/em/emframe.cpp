// The EM job entries, the cluster-kind table, and the per-event frame:
// a second pass cleared, the merging processes in card order, the single
// clusters, the corrections, the ordering under the EM header, the check
// and the print.
#include <cmath>
#include <string>

#include "calorimetry/em/em/em.hpp"
#include "ffread/ffread.hpp"
#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

using zebra::bank::live;

namespace {

constexpr const char* kBanner = "EMTAVO  3.22/01   020403";
// The position here is the word number in the EMC bank, and EMBAT ties each word to its routine by
// that number, so the two must change together.
constexpr const char* kProcesses[5] = {"PBEB", "PEEE", "EBEE", "EEFD", "TBEB"};

// Indexed by class minus one, so the order must follow the numbers that em::cluster_class returns.
const char* const kClassNames[emcl::kClasses] = {"1 EB",
                                                 "1 EE",
                                                 "1 FD",
                                                 "1 EB + >0 PB",
                                                 "1 EE + >0 PE",
                                                 ">1 EB + >0 PB",
                                                 ">1 EE + >0 PE",
                                                 ">0 EB + >0 EE",
                                                 ">0 EE + >0 FD",
                                                 ">0 EB + >0 EE + >0 PB",
                                                 ">0 EB + >0 EE + >0 PE",
                                                 ">0 EB + >0 EE + >0 PB + >0 PE",
                                                 ">0 EE + >0 FD + >0 PE"};

int ec() { return RCLINK.I(lk::kEC); }
// The bank at EC link 6: the EM header after EMTIDY, the bare chain before.
int ec6() { return zebra::bank::down(ec(), 6); }
// Both the header and the bare chain can hang at EC link 6; the bank name is what tells them
// apart.
bool is_header(int l) { return live(l) && IQ(l - 4) == fortran::hollerith("EM  "); }

void say(const std::string& line) { print_line(line); }

// The two lines of one cluster.
void print_cluster(int l) {
  using fortran::F;
  using fortran::I;
  say(fortran::format(I(9, IQ(l + 1)), fortran::X(4), fortran::A(4, fortran::hollerith_text(IQ(l - 4))),
                      F(12, 3, Q(l + 5)), F(11, 3, Q(l + 7)), F(11, 4, Q(l + 9)), F(11, 4, Q(l + 11)),
                      F(11, 4, Q(l + 16)), F(11, 4, Q(l + 17)), F(11, 4, Q(l + 18)), F(11, 4, Q(l + 19))));
  // The errors in words 6, 8, 10 and 12 are printed under the values in 5, 7, 9 and 11.
  say(fortran::format(fortran::X(20), "+/-", F(6, 3, Q(l + 6)), "  +/-", F(6, 3, Q(l + 8)), "  +/-",
                      F(6, 4, Q(l + 10)), "  +/-", F(6, 4, Q(l + 12))));
}

void heading(bool blank) {
  print_line(
      "  Cluster    Type        Eraw      Ecorr      theta        phi      thmin      thmax     phimin     phimax",
      blank ? 1 : 0);
  say("  -------    ----        ----      -----      -----        ---      -----      -----     ------     ------");
}

// Clears the back-reference links of a chain's clusters.
void clear_refs(int head, int link) {
  // A bank too short to have the link is passed over, as the write would fall outside its links.
  for (int l : zebra::bank::chain(head))
    if (zebra::bank::nl(l) >= link) LQ(l - link) = 0;
}

}  // namespace

namespace em {

// The bank at link 4 is preferred and the one at link 3 is the fallback; the clusters hang from
// its link 1. ee_chain follows the same rule.
int eb_chain() {
  const int eb = zebra::bank::down(ec(), 3);
  int h = zebra::bank::down(eb, 4);
  if (!live(h)) h = zebra::bank::down(eb, 3);
  return zebra::bank::down(h, 1);
}
int ee_chain() {
  const int ee = zebra::bank::down(ec(), 5);
  int h = zebra::bank::down(ee, 4);
  if (!live(h)) h = zebra::bank::down(ee, 3);
  return zebra::bank::down(h, 1);
}
int pb_chain() { return zebra::bank::down(zebra::bank::down(ec(), 2), 2); }
int pe_chain() { return zebra::bank::down(zebra::bank::down(zebra::bank::down(ec(), 4), 2), 4); }
int tb_chain() { return zebra::bank::down(zebra::bank::down(ec(), 1), 1); }

int kind_bank(int l, int k) {
  if (!live(l) || k < 1 || k > emk::kKinds) return 0;
  const int b = zebra::bank::down(l, em_assoc_link(k));
  return live(b) ? b : 0;
}
// The stored count is held between 0 and the number of links in the bank. Callers can thus loop j
// from 1 to the count and read LQ(b - j) even when word 1 is damaged, and a missing bank gives no
// turns at all.
int kind_count(int l, int k) {
  const int b = kind_bank(l, k);
  return b ? std::max(0, std::min(IQ(b + 1), zebra::bank::nl(b))) : 0;
}

// The name is checked as well as the live state, so a back link that leads to some other bank
// reads as no owner. EMLIFT then treats the cluster as new.
int owner(int lsrc, int k) {
  const int l = zebra::bank::link(lsrc, em_ref_link(k));
  return live(l) && IQ(l - 4) == fortran::hollerith("EMCL") ? l : 0;
}

void declare_links() {
  // A non-zero first word means that the area is already active, so a repeated call does nothing.
  if (EMCLNT.I(1) != 0) return;
  MZLINT(ixstor(), "/EMCLNT/", EMCLNT.I(1), EMCLNT.I(emlt::kSource), EMCLNT.I(emlt::kLast));
}
void release_links() {
  for (int k = emlt::kSource; k <= emlt::kLast; ++k) EMCLNT.I(k) = 0;
  // Clearing the first word ends the use of the area and lets declare_links declare it again for
  // the next event.
  EMCLNT.I(1) = 0;
}

}  // namespace em

void EMINIT() {
  enter_banner("EM", kBanner);
  static const char* const source[7] = {"EBCL", "PBGC", "EECL", "PEGC", "FDC1", "FDC2", "FDC3"};
  static const char* const kind[7] = {"EMEB", "EMPB", "EMEE", "EMPE", "EMF1", "EMF2", "EMF3"};
  // assoc is the link in the EMCL that holds the sub-bank of a kind, and ref is the link in the
  // source bank that points back to the EMCL. EMZERO repeats the ref numbers 9, 3, 9 and 2 as
  // literals, so a change here must be made there too.
  static constexpr int assoc[7] = {2, 3, 4, 5, 6, 7, 8}, ref[7] = {9, 3, 9, 2, 1, 1, 1};
  EMCPAR.clear();
  for (int k = 1; k <= emk::kKinds; ++k) {
    EMCPAR.I(emk::kSource + k) = fortran::hollerith(source[k - 1]);
    EMCPAR.I(emk::kAssoc + k) = assoc[k - 1];
    EMCPAR.I(emk::kRef + k) = ref[k - 1];
    EMCPAR.I(emk::kName + k) = fortran::hollerith(kind[k - 1]);
    EMCPAR.I(emk::kNumber + k) = k;
  }
  EMCBKD.clear();
  EMCBKD.I(1) = fortran::hollerith("EMCL");
  EMCBKD.I(2) = emcl::kLinks, EMCBKD.I(3) = emcl::kLinks, EMCBKD.I(4) = emcl::kWords;
  // Words 1 to 4 are integers and the rest floats, which fits the use of IQ up to word 4 and Q
  // from word 5.
  MZIOBK(EMCBKD.at(1), 5, "4I-F");
  // The layout of a kind sub-bank: no structural links, and one data word for the count. The name
  // and the number of links are filled in by lift_kind before each lift.
  EMCBKD.I(7) = 0, EMCBKD.I(8) = 0, EMCBKD.I(9) = 1;
  MZIOBK(EMCBKD.at(6), 5, "-I");
  // The words are blanked before the card is declared, so that places the user leaves out can be
  // told from names.
  for (int k = 1; k <= 20; ++k) EMC1.I(k) = fortran::hollerith("    ");
  FFKEY("EMBA", EMC1.at(emc::kBa), 20, "MIXED");
}

void EMSETR() {
  const int lecc = RCLINK.I(lk::kECC);
  if (!live(lecc)) {
    REPORT("EMSETR", 1, Severity::error, "EM control structure not set");
    return;
  }
  int32_t l = 0;
  if (!live(zebra::bank::down(lecc, 6)))
    MZBOOK(ixcons(), l, RCLINK.I(lk::kECC), -6, "EMC ", 5, 5, 5, 2, 0);
  // The address is fetched again through the parent, since it may be new after the booking above.
  const int emc = RCLINK.I(lk::kECCLinks + 5) = zebra::bank::down(RCLINK.I(lk::kECC), 6);
  // Zero means not selected, as EMBAT compares these words with positions from 1 up.
  for (int k = 1; k <= 5; ++k) IQ(emc + k) = 0;
  int n = 0;
  GETNUM(EMC1.at(emc::kBa), n);
  if (n == 0) {
    REPORT("EMSETR", 2, Severity::info, "EM - all merging processes selected");
    // With no names on the card the processes run in the order of kProcesses.
    for (int k = 1; k <= 5; ++k) IQ(emc + k) = k;
  }
  for (int i = 1; i <= n; ++i) {
    const int32_t w = EMC1.I(i);
    bool found = false;
    // The word of a process receives its position on the card. With EBEE first and PBEB second,
    // word 3 becomes 1 and word 1 becomes 2, so EMBAT runs EMEBEE before EMPBEB. A name given
    // twice keeps its later position.
    for (int k = 1; k <= 5; ++k)
      if (w == fortran::hollerith(kProcesses[k - 1])) IQ(emc + k) = i, found = true;
    if (!found)
      REPORT("EMSETR", 3, Severity::warning,
             fortran::format("EM process ", fortran::A(4, fortran::hollerith_text(w)), " not found"));
  }
  // The statistics banks are booked only if they are not there, so a repeated call keeps the
  // counts gathered so far.
  if (!live(RCLINK.I(lk::kECS))) {
    MZBOOK(ixstat(), l, RCLINK.I(lk::kRST), -5, "ECS ", 7, 7, 7, 2, 0);
    RCLINK.I(lk::kECS) = zebra::bank::down(RCLINK.I(lk::kRST), 5);
  }
  if (!live(zebra::bank::down(RCLINK.I(lk::kECS), 6)))
    MZBOOK(ixstat(), l, RCLINK.I(lk::kECS), -6, "EMS ", 0, 0, emcl::kClasses, 2, 0);
  RCLINK.I(112) = zebra::bank::down(RCLINK.I(lk::kECS), 6);
}

void EMBAT() {
  // Results of an earlier pass over the same event must go first, or the source clusters would
  // still point to their old EMCLs.
  if (live(RCLINK.I(lk::kEM)) || is_header(ec6())) EMZERO();
  em::declare_links();
  const int emc = RCLINK.I(lk::kECCLinks + 5) = zebra::bank::down(RCLINK.I(lk::kECC), 6);
  if (live(emc) && live(ec())) {
    const int n = zebra::bank::nd(emc);
    for (int i = 1; i <= n; ++i) {
      // The bank address is read from RCLINK at each test instead of from emc, because a merging
      // process may lift banks and cause Zebra to move this one.
      if (IQ(RCLINK.I(lk::kECCLinks + 5) + 1) == i) EMPBEB();
      if (IQ(RCLINK.I(lk::kECCLinks + 5) + 2) == i) EMPEEE();
      if (IQ(RCLINK.I(lk::kECCLinks + 5) + 3) == i) EMEBEE();
      if (IQ(RCLINK.I(lk::kECCLinks + 5) + 4) == i) EMEEFD();
      if (IQ(RCLINK.I(lk::kECCLinks + 5) + 5) == i) EMTBEB();
    }
  }
  if (live(ec())) {
    // The order is fixed: EMADDC gives the leftover clusters their own EMCL so that EMECOR can
    // correct them, and EMTIDY sorts on the corrected energy and then takes the chain away from EC
    // link 6.
    EMADDC();
    EMECOR();
    EMTIDY();
  }
  em::release_links();
  switch (CRO.I(cro::kDebug)) {
    case 1: {
      const int h = ec6();
      print_line(fortran::format(" Event", fortran::I(6, CRO.I(cro::kEventsRead)), ": No of EM clusters=",
                                 fortran::I(4, is_header(h) ? IQ(h - 3) : 0)));
      break;
    }
    case 2: EMPRNT(0, " "); break;
    case 3: EMPRNT(0, "FULL"); break;
    default: break;
  }
}

void EMZERO() {
  int32_t h = ec6();
  // Dropping the header takes the EMCLs below it along, since they hang from its structural links.
  if (is_header(h)) MZDROP(ixstor(), h, " ");
  RCLINK.I(lk::kEM) = 0;
  // Without the cleared back links the source clusters would still refer to the dropped EMCLs.
  clear_refs(em::pb_chain(), 3);
  clear_refs(em::eb_chain(), 9);
  clear_refs(em::pe_chain(), 2);
  clear_refs(em::ee_chain(), 9);
}

void EMADDC() {
  for (int pass = 0; pass < 2; ++pass) {
    const int kind = pass == 0 ? emk::kEB : emk::kEE;
    int32_t& cur = EMCLNT.I(emlt::kWalk);
    // EMLIFT lifts banks, which may move the chain, so the cursor is kept in the link area and not
    // in a local.
    for (cur = pass == 0 ? em::eb_chain() : em::ee_chain(); live(cur); cur = LQ(cur)) {
      // A back link counts only if it leads to a live EMCL; a cluster with a stale one gets a new
      // EMCL.
      if (zebra::bank::link(cur, em_ref_link(kind)) != 0 && em::owner(cur, kind) != 0) continue;
      // The one-entry list is also in the link area, so its address stays right while EMLIFT
      // works.
      EMCLNT.I(emlt::kList) = cur;
      int32_t lemcl = 0;
      int iflag = 0;
      EMLIFT(1, EMCLNT.at(emlt::kList), lemcl, iflag);
    }
    cur = 0;
  }
}

void EMTIDY() {
  const int n = zebra::bank::chain_length(ec6());
  if (n > 0) {
    int32_t h = 0;
    // The header is booked in front of the chain already at this link, so the EMCLs become the
    // banks after it, reached by its next link.
    MZBOOK(ixevent(), h, RCLINK.I(lk::kEC), -6, "EM  ", n, n, 1, 2, 0);
    RCLINK.I(lk::kEM) = h;
    IQ(h + 1) = n;
    // ZSORT puts word 7 in rising order and ZTOPSY turns the chain round, so cluster 1 has the
    // highest corrected energy.
    ZSORT(ixstor(), LQ(RCLINK.I(lk::kEM)), 7);
    ZTOPSY(ixstor(), LQ(RCLINK.I(lk::kEM)));
    static constexpr int phis[6] = {11, 18, 19, 32, 39, 45};
    for (int k = 1; live(LQ(RCLINK.I(lk::kEM))) && k <= n; ++k) {
      // The first bank after the header is taken on each turn; ZSHUNT moves it to link k, which
      // brings the next one to the front.
      const int l = LQ(RCLINK.I(lk::kEM));
      IQ(l + 1) = k;
      // A negative phi is raised by one turn: -0.5 becomes 5.783. Word 32 is the copy of word 11,
      // and word 39 is the presampler phi.
      for (int w : phis)
        if (Q(l + w) < 0) Q(l + w) += 6.283185f;
      ZSHUNT(ixstor(), l, RCLINK.I(lk::kEM), -k, 0);
    }
  }
  // Called for an empty event as well, where it finds no header and returns.
  EMCHEK();
}

void EMCHEK() {
  const int h = ec6();
  if (!is_header(h)) return;
  using fortran::I;
  if (IQ(h - 2) != IQ(h + 1))
    REPORT("EMCHEK", 1, Severity::warning,
           fortran::format("Error in EM header bank:", I(3, IQ(h - 2)), " links,", I(4, IQ(h + 1)), " clusters"));
  int neb = 0, nee = 0;
  double eem = 0;
  for (int k = 1; k <= IQ(h - 2); ++k) {
    const int l = LQ(h - k);
    if (!live(l)) continue;
    neb += em::kind_count(l, emk::kEB);
    nee += em::kind_count(l, emk::kEE);
    eem += Q(l + 5);
  }
  int ceb = 0, cee = 0;
  double seb = 0, see = 0;
  // The EB and EE source chains are counted on their own. If each cluster is held by exactly one
  // EMCL, the numbers and the raw energies agree with those gathered through the header.
  for (int l : zebra::bank::chain(em::eb_chain())) ++ceb, seb += zebra::bank::rword(l, 5);
  for (int l : zebra::bank::chain(em::ee_chain())) ++cee, see += zebra::bank::rword(l, 5);
  if (ceb != neb)
    REPORT("EMCHEK", 2, Severity::warning,
           fortran::format("Number of EB clusters incorrect: numbers are", I(4, ceb), I(4, neb)));
  if (cee != nee)
    REPORT("EMCHEK", 3, Severity::warning,
           fortran::format("Number of EE clusters incorrect: numbers are", I(4, cee), I(4, nee)));
  // Word 5 is the raw energy, so the corrections do not disturb the balance; 0.1 leaves room for
  // rounding.
  if (std::fabs(eem - seb - see) > 0.1)
    REPORT("EMCHEK", 4, Severity::warning,
           fortran::format("Total energies incorrect: EM,EB,EE values are", fortran::F(6, 2, eem),
                           fortran::F(6, 2, seb), fortran::F(6, 2, see)));
}

// icl below 1 prints all the clusters, a number in range prints that one, and a number above the
// count prints nothing.
void EMPRNT(int icl, const std::string& opt) {
  const int h = ec6();
  if (!is_header(h)) {
    say(" EMPRNT: No EM header bank found");
    return;
  }
  const int n = IQ(h - 3);
  if (n == 0) {
    say(" EMPRNT: Number of clusters = 0");
    return;
  }
  const bool full = opt.substr(0, 4) == "FULL";
  int first = 1, last = n;
  if (icl > n) return;
  if (icl >= 1) first = last = icl;
  if (!full) heading(true);
  for (int k = first; k <= last; ++k) {
    const int l = LQ(ec6() - k);
    if (!live(l)) continue;
    // In full mode each cluster has its own heading, as the list of its contents separates it from
    // the one before.
    if (full) heading(true);
    print_cluster(l);
    if (!full) continue;
    say(" Contains:");
    for (int kind = 1; kind <= emk::kKinds; ++kind) {
      const int b = em::kind_bank(l, kind);
      for (int j = 1; j <= em::kind_count(l, kind); ++j)
        if (live(LQ(b - j))) print_cluster(LQ(b - j));
    }
  }
}

void EMFIN() {
  const int ems = zebra::bank::down(RCLINK.I(lk::kECS), 6);
  // Without the statistics bank there is nothing to print, for instance if EMSETR stopped before
  // booking it.
  if (!live(ems)) return;
  print_line("0Statistics for EM processing:");
  print_line(fortran::format(fortran::X(15), "Cluster type", fortran::X(18), "Number of clusters"));
  print_line(fortran::format(fortran::X(15), "------------", fortran::X(18), "------------------"));
  for (int c = 1; c <= emcl::kClasses; ++c)
    print_line(fortran::format(fortran::I(10, c), "  (", fortran::A(fortran::fixed(kClassNames[c - 1], 29)), ")",
                               fortran::I(20, zebra::bank::iword(ems, c))));
}

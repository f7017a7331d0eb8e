// The method dispatchers of the pattern recognition, and the stand-ins of
// the methods that are not part of this system (they tell they were called
// and succeed).
#include <string>

#include "framework/dummy.hpp"
#include "framework/framework.hpp"
#include "tracking/jet/cj/cj.hpp"
#include "tracking/jet/jc/jc.hpp"
#include "tracking/jet/op/op.hpp"

namespace {

// An A8 item: cut to, or blank-padded to, eight characters.
std::string a8(const std::string& s) {
  // Cutting comes before padding, so any length gives exactly eight characters: "CJCHAI" gains two
  // blanks, and a ten-character name loses its last two.
  std::string r = s.substr(0, 8);
  r.resize(8, ' ');
  return r;
}

// Only prints. The status word is left alone, so after a reported error the caller still sees the
// iok of 0 that led here. The same holds for the two reporters below.
void init_error(const char* routine, int code, const std::string& method) {
  REPORT(routine, code, Severity::error, " Error during initialization of " + a8(method));
}
void final_error(const char* routine, int code, const std::string& method) {
  REPORT(routine, code, Severity::error, " Error during final initialization of " + a8(method));
}
void run_error(const char* routine, int code, const std::string& method) {
  REPORT(routine, code, Severity::error, " Error during execution of " + a8(method));
}

}  // namespace

void CJCHAI(int& iok) { RDUMRP("CJCHAI", Severity::info), iok = 1; }
void CJMS1I(int& iok) { RDUMRP("CJMS1I", Severity::info), iok = 1; }
void CJMJ1I(int& iok) { RDUMRP("CJMJ1I", Severity::info), iok = 1; }
void CJCHSR(int& iok) { RDUMRP("CJCHSR", Severity::warning), iok = 1; }
void CJMSS1(int& iok) { RDUMRP("CJMSS1", Severity::warning), iok = 1; }
void CJMJS1(int& iok) { RDUMRP("CJMJS1", Severity::warning), iok = 1; }
void CJCHRO(int& iok) { RDUMRP("CJCHRO", Severity::warning), iok = 1; }
void CJMSE1(int& iok) { RDUMRP("CJMSE1", Severity::warning), iok = 1; }
void CJMJE1(int& iok) { RDUMRP("CJMJE1", Severity::warning), iok = 1; }
void CJCHAL(int, int&, int&) { RDUMRP("CJCHAL", Severity::warning); }
void CJMSL1(int, int&, int&) { RDUMRP("CJMSL1", Severity::warning); }
void CJMJL1(int, int&, int&) { RDUMRP("CJMJL1", Severity::warning); }
void CJMSL2(int, int&, int&) { RDUMRP("CJMSL2", Severity::info); }
void CJBRE4() { RDUMRP("CJBRE4", Severity::warning); }
void CJDDT4() { RDUMRP("CJDDT4", Severity::warning); }
void CJFON4() { RDUMRP("CJFON4", Severity::warning); }

// Segment finding.
void JCINSF(int& iok) {
  // All three methods are initialised, not just the selected one, and the first failure ends the
  // sequence with iok at 0. The report codes 2, 3 and 4 equal the method numbers used in JCSTSF.
  iok = 1;
  CJCHAI(iok);
  if (iok == 0) return init_error("JCINSF", 2, "CJCHAIN ");
  CJCOMI(iok);
  if (iok == 0) return init_error("JCINSF", 3, "CJCOMAP ");
  OPPIN4(iok);
  if (iok == 0) return init_error("JCINSF", 4, "CJONLPAT");
}

// Dispatches on the segment-method word. With the default 3 from JCRDRC, CJCOSR runs and neither
// of the other two methods is touched.
void JCSTSF(int& iok) {
  iok = 1;
  switch (CJRGLS.I(cjrgls::kSegMethod)) {
    case 2:
      CJCHSR(iok);
      if (iok == 0) final_error("JCSTSF", 2, "CJCHAIN ");
      break;
    case 3:
      CJCOSR(iok);
      if (iok == 0) final_error("JCSTSF", 3, "CJCONMAP");
      break;
    case 4:
      OPFCSR(iok);
      if (iok == 0) final_error("JCSTSF", 4, "CJONLPAT");
      break;
    default:
      // An unknown or zero method is not an error: iok stays 1 and only a message is issued.
      REPORT("JCSTSF", 5, Severity::info, " No segments finding process has been selected.");
  }
}

// Prints nothing on failure, unlike JCSTSF, so the caller has to test iok itself.
void JCFINS(int& iok) {
  iok = 1;
  switch (CJRGLS.I(cjrgls::kSegMethod)) {
    case 2: CJCHRO(iok); break;
    // This method returns no status, so iok keeps the 1 set above.
    case 3: CJCOMX(); break;
    case 4: OPFCRO(iok); break;
    default: break;
  }
}

// Merging within a sector.
void JCINMS(int& iok) {
  // Both merging methods are initialised regardless of the card, and the second only if the first
  // succeeded.
  iok = 1;
  CJMS1I(iok);
  if (iok == 0) return init_error("JCINMS", 1, "CJMERSC1");
  CJMS2I(iok);
  if (iok == 0) return init_error("JCINMS", 2, "CJMERSC2");
}

void JCSTMS(int& iok) {
  iok = 1;
  // Only method 1 has a start step here. Any other value returns success at once.
  if (CJRGLS.I(cjrgls::kSectorMerge) != 1) return;
  CJMSS1(iok);
  if (iok == 0) return final_error("JCSTMS", 1, "CJMERSC1");
  REPORT("JCSTMS", 2, Severity::info, " No merging in a sector has been selected.");
}

void JCMERS(int& iok) {
  iok = 1;
  // For any value other than 1 the caller gets iok = 1 with no merging done here, so success does
  // not prove that digits or segments were merged.
  if (CJRGLS.I(cjrgls::kSectorMerge) != 1) return;
  CJMSE1(iok);
  if (iok == 0) run_error("JCMERS", 1, "CJMERSC1");
}

// The counters are passed by reference, so a method that prints can advance them for the next
// listing. Values other than 1 and 2 list nothing.
void JCLSMS(int& ipage, int& iline) {
  if (CJRGLS.I(cjrgls::kSectorMerge) == 1) CJMSL1(CJRGLS.I(cjrgls::kListing), ipage, iline);
  if (CJRGLS.I(cjrgls::kSectorMerge) == 2) CJMSL2(CJRGLS.I(cjrgls::kListing), ipage, iline);
}

// Merging across sectors.
void JCINMJ(int& iok) {
  // Same pattern as JCINMS: both methods regardless of the selection, stopping at the first
  // failure.
  iok = 1;
  CJMJ1I(iok);
  if (iok == 0) return init_error("JCINMJ", 1, "CJMERCJ1");
  CJMJ2I(iok);
  if (iok == 0) return init_error("JCINMJ", 2, "CJMERCJ2");
}

void JCSTMJ(int& iok) {
  iok = 1;
  if (CJRGLS.I(cjrgls::kCrossMerge) != 1) return;
  CJMJS1(iok);
  if (iok == 0) return final_error("JCSTMJ", 1, "CJMERCJ1");
  REPORT("JCSTMJ", 3, Severity::info, " No merging in the jet chamber has been selected.");
}

void JCMERJ(int& iok) {
  iok = 1;
  // The cross-sector word is independent of the sector one read in JCMERS, so either merging can
  // be switched on alone.
  if (CJRGLS.I(cjrgls::kCrossMerge) != 1) return;
  CJMJE1(iok);
  if (iok == 0) run_error("JCMERJ", 1, "CJMERCJ1");
}

void JCLSMJ(int& ipage, int& iline) {
  if (CJRGLS.I(cjrgls::kCrossMerge) == 1) CJMJL1(CJRGLS.I(cjrgls::kListing), ipage, iline);
  if (CJRGLS.I(cjrgls::kCrossMerge) == 2) CJMJL2(CJRGLS.I(cjrgls::kListing), ipage, iline);
}

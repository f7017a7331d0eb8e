// Entries of the packages that are not part of this system. Each tells the
// user that it was called, as the dispatchers expect.
#include "blocks.hpp"
#include "dummy.hpp"
#include "framework.hpp"
#include "processors.hpp"
#include "hollerith.hpp"
#include "zebra.hpp"

// Barrel time-of-flight.
void TBIKU() { RDUMLS("TBIKU"); }
void TBGIKU() { RDUMLS("TBGIKU"); }
void TBINIT() { RDUMLS("TBINIT"); }
void TBFIN() { RDUMLS("TBFIN"); }
void TBSETR() { RDUMRP("TBSETR", "I"); }
void TBCALR() { RDUMRP("TBCALR", "W"); }
void TBBAT() { RDUMRP("TBBAT", "W"); }
void TBSTAT(int32_t& idet, int32_t& itrg) {
  RDUMRP("TBSTAT", "W");
  idet = 0;
  itrg = 0;
}
void TBDROP() { RDUMRP("TBDROP", "I"); }

// End-cap presampler.
void PEIKU() { RDUMLS("PEIKU"); }
void PEGIKU() { RDUMLS("PEGIKU"); }
void PEINIT() { RDUMLS("PEINIT"); }
void PEFIN() { RDUMLS("PEFIN"); }
void PESETR() { RDUMRP("PESETR", "I"); }
void PECALR() { RDUMRP("PECALR", "W"); }
void PEBAT() { RDUMRP("PEBAT", "W"); }
void PESTAT(int32_t& idet, int32_t& itrg) {
  RDUMRP("PESTAT", "W");
  idet = 0;
  itrg = 0;
}
void PEDROP() { RDUMRP("PEDROP", "I"); }

// TT.
void TTINIR() { RDUMLS("TTINIR"); }
void TTFIN() { RDUMLS("TTFIN"); }
void TTSETR() { RDUMRP("TTSETR", "I"); }
void TTCALR() { RDUMRP("TTCALR", "I"); }
void TTBAT() { RDUMRP("TTBAT", "W"); }

// FI.
void FIINIT() { RDUMLS("FIINIT"); }
void FIFIN() { RDUMLS("FIFIN"); }
void FISETR() { RDUMRP("FISETR", "I"); }
void FICALR() { RDUMRP("FICALR", "I"); }
void FIBAT() { RDUMRP("FIBAT", "W"); }

// SC.
void SCINIT() { RDUMLS("SCINIT"); }
void SCFIN() { RDUMLS("SCFIN"); }
void SCSETR() { RDUMRP("SCSETR", "I"); }
void SCCALR() { RDUMRP("SCCALR", "I"); }

// ON.
void ONINIT() { RDUMLS("ONINIT"); }
void ONFIN() { RDUMLS("ONFIN"); }
void ONSETR() { RDUMRP("ONSETR", "I"); }

// LA.
void LAINIT() { RDUMLS("LAINIT"); }
void LAFIN() { RDUMLS("LAFIN"); }
void LASETR() { RDUMRP("LASETR", "I"); }
void LABAT() { RDUMRP("LABAT", "W"); }

// The user package: everything but its XXINIT, which opens the card file.
void USIKU() { RDUMLS("USIKU"); }
void USGIKU() { RDUMLS("USGIKU"); }
void USFIN() { RDUMLS("USFIN"); }
void USSETR() { RDUMRP("USSETR", "I"); }
void USBAT(int32_t /*step*/) { RDUMRP("USBAT", "I"); }
void USEOF() { RDUMRP("USEOF", "I"); }
void USHEAD(int32_t& iok) {
  RDUMRP("USHEAD", "I");
  iok = 1;
}
void USKEY(const std::string& /*card*/, int32_t& inot) {
  inot = 1;  // the card is not handled here
  set_rcrep("Dummy version of USKEY called");
  REPORT("USKEY", 1, "I");
}

// CU.
namespace {
void cu_dummy(const char* name) {
  std::string n(name);
  n.resize(6, ' ');
  set_rcrep("Dummy version of " + n + " called.");
  REPORT(name, 1, "W");
}
}  // namespace
void CUINIT() { cu_dummy("CUINIT"); }
void CUFIN() { cu_dummy("CUFIN"); }
void CUALL() { cu_dummy("CUALL"); }
void CUHEAD() { cu_dummy("CUHEAD"); }

// The notification hook of severity N.
void RNOTIF() {
  set_rcline("Dummy version of RNOTIF called");
  RMAIL(0, 0);
}

// SC's event routine: the general run-constants bank with the field value
// the chain expects.
void SCBAT() {
  RDUMRP("SCBAT", "W");
  int ixcons = QVBANK.I(2);
  if (RCLINK.I(lk::kDAC) <= 0) return;
  int32_t l = 0;
  if (LQ(RCLINK.I(lk::kDAC) - 19) == 0)
    MZBOOK(ixcons, l, RCLINK.I(lk::kDAC), -19, "GNCT", 4, 4, 0, 2, 0);
  int32_t& lgnct = LQ(RCLINK.I(lk::kDAC) - 19);
  if (LQ(lgnct - 1) == 0) MZBOOK(ixcons, l, lgnct, -1, "MAGF", 0, 0, 1, 3, 0);
  int lmagf = LQ(LQ(RCLINK.I(lk::kDAC) - 19) - 1);
  Q(lmagf + 1) = 4.35f;
}

// Marks the event's banks for output.
void USMARK() {
  RDUMRP("USMARK", "I");
  if (RCLINK.I(lk::kREV) <= 0) return;
  int32_t id = fortran::hollerith("REV ");
  MZMARK(GCBANK.I(gcbank::IXSTOR), RCLINK.I(lk::kREV), ".", 0, &id);
}

// Hooks of the record reader, the output routine and the file opener for
// shared-memory input, output locking and tape mounting, none of which
// exists here.
void GETHDR() {
  RDUMRP("GETHDR", "W");
  IQUEST(1) = -5;  // no header can be had
}
void LOCKI() { RDUMRP("LOCKI", "W"); }
void ULOCKI(int, int) { RDUMRP("ULOCKI", "W"); }
void LOCKO(int, int) { RDUMRP("LOCKO", "W"); }
void ULOCKO(int, int) { RDUMRP("ULOCKO", "W"); }
void MATACH(int, int, const std::string&, int&) { RDUMRP("MATACH", "W"); }

// The EB job entries: initialisation (banner, settings, card, bank
// descriptors), the run set-up with its parameter print, the status of an
// event and the end of the job.
#include <string>

#include "calib/su/su.hpp"
#include "calorimetry/em/eb/detail/ebutil.hpp"
#include "calorimetry/em/eb/eb.hpp"
#include "ffread/ffread.hpp"
#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

constexpr const char* kBanner = "EB      2.25/01   020403";

}  // namespace

void EBINIT() {
  enter_banner("EB", kBanner);
  // Version x 100 + release as the banner gives it.
  EBXPRM.clear();
  EBXPRM.I(ebprm::kVersion) = 100 * (kBanner[8] - '0') + 10 * (kBanner[10] - '0') + (kBanner[11] - '0');
  EBXPRM.I(ebprm::kCalFlag) = 0;
  EBXPRM.I(ebprm::kMaxHits) = 2000;
  EBXPRM.I(ebprm::kMaxCoarse) = 300;
  EBXPRM.R(ebprm::kThreshold) = 0.02f;
  EBXPRM.I(ebprm::kMaxFine) = 500;
  const float jde[5] = {0.02f, 0.2f, 0.5f, 3.0f, 0.0f};
  EBXJDE.clear();
  for (int k = 0; k < 5; ++k) EBXJDE.R(k + 1) = jde[k];
  FFKEY("EBTH", EBXPRM.rat(ebprm::kThreshold), 1, "REAL");
  EBZBRI();
  EBXDED.I(1) = 0;
}

void EBZBRI() {
  struct Row {
    const char* name;
    int nl, ns, nd;
    const char* form;
  };
  static constexpr Row rows[ebzb::kBanks] = {
      {"EBCT", 10, 10, 20, "-I"},   {"EBDC", 0, 0, 21, "-I"},     {"EBIC", 0, 0, 21, "-I"},
      {"EBCC", 0, 0, 18900, "20I -F"}, {"EB  ", 4, 4, 4, "-I"},   {"EBNG", 0, 0, 0, "-I"},
      {"EBCH", 1, 1, 20, "4I -F"},  {"EBFH", 1, 1, 20, "4I -F"},  {"EBCL", 9, 7, 22, "4I -F"},
      {"EBAS", 0, 0, 1, "-I"},      {"EBBL", 0, 0, 0, "-F"},      {"EBLP", 0, 0, 0, "-I"},
      {"EBMW", 7, 7, 7, "-I"},      {"EBIM", 0, 0, 28320, "-F"},  {"EBSP", 0, 0, 8000, "-I"},
      {"EBHL", 0, 0, 0, "-I"},      {"EBMP", 0, 0, 37760, "-I"},  {"EBLK", 0, 0, 0, "-I"},
      {"EBPK", 0, 0, 0, "-I"},      {"EBHF", 0, 0, 0, "-I"}};
  EBXZBR.clear();
  for (int b = 1; b <= ebzb::kBanks; ++b) {
    const Row& r = rows[b - 1];
    EBXZBR.I(b) = fortran::hollerith(r.name);
    int32_t* d = ebzb::desc(b);
    d[0] = fortran::hollerith(r.name), d[1] = r.nl, d[2] = r.ns, d[3] = r.nd;
    MZIOBK(d, 5, r.form);
  }
}

void EBSETR() {
  // The control bank EBC at link 3 of ECC, its address in /RCLINK/.
  constexpr int kEBC = lk::kECCLinks + 2;
  const int lecc = RCLINK.I(lk::kECC);
  if (zebra::bank::ns(lecc) >= 3) {
    int32_t l = 0;
    if (LQ(lecc - 3) == 0) MZBOOK(ixcons(), l, RCLINK.I(lk::kECC), -3, "EBC ", 3, 3, 3, 2, 0);
    RCLINK.I(kEBC) = LQ(RCLINK.I(lk::kECC) - 3);
  }
  EBPRMP();
}

void EBPRMP() {
  using fortran::F;
  using fortran::I;
  auto line = [](int code, const std::string& text) { REPORT("EBPRMP", code, Severity::info, text); };
  line(0, "********** Parameters for EB analysis **********");
  line(1, fortran::format("EB Processor version number = ", F(4, 2, EBXPRM.I(ebprm::kVersion) * 0.01f)));
  line(2, fortran::format("Flag for controlling calibration = ", I(3, EBXPRM.I(ebprm::kCalFlag))));
  line(3, fortran::format("Threshold and maximum hit for coarse cluster analysis = ",
                          F(8, 3, EBXPRM.R(ebprm::kThreshold)), "(GeV)", I(6, EBXPRM.I(ebprm::kMaxHits)), " hits"));
  line(4, fortran::format("Maximum # of coarse clusters allowed =", I(8, EBXPRM.I(ebprm::kMaxCoarse))));
  line(5, fortran::format("Maximum # of fine clusters allowed   =", I(8, EBXPRM.I(ebprm::kMaxFine))));
}

void EBSTAT(int& istat, int& istat2) {
  const int lra = eb::detail::ebra();
  if (!zebra::bank::live(RCLINK.I(lk::kDA)) || !zebra::bank::live(lra)) {
    istat = istat2 = 1;
    return;
  }
  istat = istat2 = 3;
  const int exp = CRO.I(cro::kExperiment), run = CRO.I(cro::kRun);
  if (exp < 1 || exp > 999) return;
  if (exp == 1 && run >= 1347 && run <= 1380) {
    const eb::detail::RawPairs p = eb::detail::raw_pairs(lra);
    for (int k = 1; k <= p.n; ++k)
      if (p.packed(k) <= 393215) {
        istat = 2;
        break;
      }
  }
  SUEBDO(istat, istat2, 0);
}

void EBFIN() {}

// The names of the filter categories (bits of the header's filter word) for
// each filter version: four base tables and the differences of the others.
#include <array>
#include <string>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "physics/selection/selection.hpp"

namespace {

using Table = std::array<const char*, 32>;

constexpr Table k100 = {"multihadron", "mupair",       "taupair",      "bhabha",      "gamma gamma", "singlephoton",
                        "0tag 2photon", "1tag 2photon", "2tag 2photon", "lumi evt",    "cosmic",      "beamwall",
                        "beamgas",     "fake emtrig",  "fake tktrig",  "???",         "undecidable", "contradict.",
                        "???",         "???",          "???",          "???",         "???",         "???",
                        "???",         "???",          "???",          "???",         "???",         "???",
                        "???",         "???"};
constexpr Table k101 = {"Ecl>8*Ebal>2", "Ecl>8*TOF",  "Ecl>8*EEl.r", "TBEB b2b",  "TBEBMUv.EB", "TBEBMU tight",
                        "TBEB*2trk",    "MBH*trk",    "Ecl>2*2trk",  "Hot Lumi",  "Lumi Bhabha", "GPMH",
                        "???",          "???",        "???",         "Random",    "Ecl>8",      "Ebal>2",
                        "EEl.r",        "Eclus-2>4",  "Trk",         "2 Trks",    "Barr GPMH",  "Iron MH",
                        "End GPMH",     "EB mu halo", "???",         "???",       "???",        "???",
                        "Bizarre",      "Overflow"};
constexpr Table k103 = {"Ecl>4*Ebal>1", "Ecl>4*TOF",  "Ecl>4*EEl.r",  "TBEB b2b",  "TBEBv.EB +MU", "TBEBMU tight",
                        "TBEB*2trk",    "MUtrig*trk", "Ecl>2*trk",    "Hot Lumi",  "Lumi Bhabha",  "GPMH",
                        "GPe+e-",       "l+l-",       "GPMH <10 cls", "MEcls b2b", "MEcluster",    "CImu+mu-",
                        "???",          "Eclus-2>4",  "Trk",          "2 Trks",    "B2b trks",     "???",
                        "???",          "EB mu halo", "???",          "???",       "???",          "???",
                        "Bizarre",      "Overflow"};
constexpr Table k200 = {"Sum E(cl) >2", "Min ion EB",   "E(cl 1) > 1",  "MinIonEE L.R", "Lumi hotline", "???",
                        "PtTrk1 > 400", "PtTrk2 > 250", "SumPt > 700",  "CJproc skipd", "Endcap muon",  "???",
                        "???",          "???",          "???",          "ALL trig OK",  "SOME trig OK", "NO trigs OK",
                        "Global NO",    "EVT REJECTED", "Lumi accid.",  "FD event",     "???",          "Loose MH",
                        "Loose l+l-",   "GPMH",         "Lumi bhabha",  "GPe+e-",       "GPmu+mu-",     "GPtau+tau-",
                        "???",          "???"};

// One difference from a base table; the category counts from 1, as in FINAME, not from 0 like the
// array index.
struct Change {
  int category;
  const char* name;
};
template <size_t N>
constexpr Table changed(Table t, const Change (&c)[N]) {
  for (const auto& x : c) t[size_t(x.category - 1)] = x.name;
  return t;
}

constexpr Change d106[] = {{27, "PATREC 1 trk"}, {28, "PATREC 2 trk"}, {29, "PATREC fail."}};
constexpr Change d300[] = {{6, "Tag two-phot"}, {12, "Conv cand"},    {16, "CJ laser evt"}, {17, "Spec trgs"},
                           {18, "NO spec trgs"}, {23, "Low mult. MH"}, {31, "GP l+l-"}};
constexpr Change d400[] = {{13, "SW keep"}, {14, "SW lumi"}, {15, "SW bhabha"}, {21, "???"}};
constexpr Change d500[] = {{12, "SUSY Cand"}, {14, "Anhilation"}, {21, "No Bunchlet"}, {32, "GPMH - TOF"}};
constexpr Change d600[] = {{12, "Missing p"}, {24, "ECAL Bhabha"}};

constexpr Table k106 = changed(k103, d106);
constexpr Table k300 = changed(k200, d300);
constexpr Table k400 = changed(k300, d400);
constexpr Table k500 = changed(k400, d500);
constexpr Table k600 = changed(k500, d600);

// Expects a version FINAME has let through: 1-99 would also end in the choice by run number, and
// anything above 999 in k600.
const Table& table(int v) {
  if (v == 100) return k100;
  if (v == 101 || v == 102) return k101;
  if (v >= 103 && v <= 105) return k103;
  if (v == 106) return k106;
  if (v >= 200 && v <= 299) return k200;
  if (v >= 300 && v <= 399) return k300;
  if (v >= 400 && v <= 499) return k400;
  if (v >= 500 && v <= 599) return k500;
  if (v >= 600) return k600;
  // 0 and 107-199: the filter of the run.
  return CRO.I(cro::kRun) <= 1449 ? k106 : k600;
}

}  // namespace

// The category is tested before the version, so when both are wrong ierr is 1. On an error the
// name keeps what the caller had in it.
void FINAME(int version, int category, std::string& name, int& ierr) {
  ierr = 0;
  if (category < 1 || category > 32) {
    REPORT("FINAME", 1, Severity::error, fortran::format("Category", fortran::I(8, category), " out of range"));
    ierr = 1;
    return;
  }
  // Version 0 is let through on purpose: table() then picks the names by the run number.
  if (version != 0 && (version < 100 || version > 999)) {
    REPORT("FINAME", 2, Severity::error, fortran::format("Version number", fortran::I(8, version), " out of range"));
    ierr = 2;
    return;
  }
  name = table(version)[size_t(category - 1)];
  // The name always leaves with 12 characters: "cosmic" gets six blanks, a longer text would be
  // cut.
  name.resize(12, ' ');
}

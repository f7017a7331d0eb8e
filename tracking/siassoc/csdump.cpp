// The CS debugging dump of the event by the keywords of its card, and the
// one-line-per-histogram summary of an HBOOK directory.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dst/dst.hpp"
#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/siassoc/detail/csstate.hpp"
#include "tracking/siassoc/siassoc.hpp"
#include "tracking/silicon/silicon.hpp"
#include "tracking/vertex/cx/cx.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::A;
using fortran::F;
using fortran::I;
using fortran::X;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nl;

// The bank at link j of l, written into the link word keep; 0 when absent.
int refresh(int32_t& keep, int l, int j) {
  keep = live(l) ? link(l, j) : 0;
  return keep;
}

void show(const char* title, int32_t& keep, int div) {
  if (live(keep)) DZSHOW(title, div, keep, "DLV", 0, 0, 0, 0);
}

int chea() {
  const int mc = link(RCLINK.I(lk::kEX), 2);
  return live(mc) ? link(mc, 4) : 0;
}

void dump(const std::string& key) {
  const int store = ixstor(), event = ixevent();
  auto is = [&](const char* k) { return key == k; };
  if (is("STOR")) return DZSTOR("IXSTOR from CSDUMP", store);
  if (is("AREA")) {
    struct Area {
      const char* title;
      const char* name;
      int32_t* first;
      int n;
    } areas[] = {{"Link area SILINK", "/SILINK/", &SILINK.I(silk::kFirst), 30},  {"Link area CSLINC", "/CSLINC/", &CSLINC.I(1), 115},
                 {"Link area CTLINK", "/CTLINK/", &CTLINK.I(1), 12},  {"Link area CTLTMP", "/CTLTMP/", &CTLTMP.I(1), 17},
                 {"Link area CXLTMP", "/CXLTMP/", &CXLTMP.I(1), 8},   {"Link area RCLINK", "/RCLINK/", &RCLINK.I(lk::kREV), lk::kLast},
                 {"Link area QVSLNK", "/QVSLNK/", &QVSLNK.I(1), 5}};
    for (const Area& a : areas) DZAREA(a.title, store, a.name, a.first, a.n, "N");
    return;
  }
  if (is("SNAP")) return DZSNAP("IXSTOR from CSDUMP", store, "M");
  if (is("VERI")) return DZVERI("from CSDUMP", 0, "FLSU");
  if (is("SURV")) {
    DZSURV("REV structure", store, RCLINK.I(lk::kREV));
    DZSURV("RST structure", store, RCLINK.I(lk::kRST));
    return;
  }
  const int cd = RCLINK.I(lk::kCD), cs = RCLINK.I(lk::kCS);
  if (is("SICT")) refresh(SILINK.I(silk::kSict), RCLINK.I(lk::kDAC), 20), show("Silicon Calibrations", SILINK.I(silk::kSict), ixcons());
  if (is("SIGE")) refresh(SILINK.I(silk::kSige), SILINK.I(silk::kSict), 1), show("Silicon Geometry", SILINK.I(silk::kSige), ixcons());
  if (is("SIAL")) refresh(SILINK.I(silk::kSial), SILINK.I(silk::kSict), 2), show("Silicon Alignment", SILINK.I(silk::kSial), ixcons());
  if (is("SI  ")) refresh(RCLINK.I(lk::kSI), cd, 8), show("SI data structure", RCLINK.I(lk::kSI), event);
  if (is("SIHI")) refresh(SILINK.I(silk::kSihi), RCLINK.I(lk::kSI), 1), show("Silicon Hits", SILINK.I(silk::kSihi), event);
  if (is("SIMC") && live(chea())) refresh(SILINK.I(silk::kSimc), chea(), 20), show("SI Cheat Info", SILINK.I(silk::kSimc), event);
  if (is("CSCT")) refresh(CSLINC.I(cslk::kCsct), cs, 3), show("CS tracks", CSLINC.I(cslk::kCsct), event);
  if (is("CSPM")) refresh(CSLINC.I(cslk::kCspm), cs, 5), show("CSPM banks", CSLINC.I(cslk::kCspm), event);
  if (is("CSXX")) refresh(CSLINC.I(cslk::kCsxx), cs, 10), show("CSXX banks", CSLINC.I(cslk::kCsxx), event);
  if (is("CSQG")) refresh(CSLINC.I(cslk::kQgcs), cs, 1), show("CSQG bank", CSLINC.I(cslk::kQgcs), event);
  if (is("CSS ")) refresh(RCLINK.I(cs::kCSS), RCLINK.I(lk::kCDS), 9), show("CS statistics banks", RCLINK.I(cs::kCSS), ixstat());
  if (is("CT  ")) refresh(RCLINK.I(lk::kCT), cd, 4), show("CT banks", RCLINK.I(lk::kCT), store);
  if (is("CX  ")) refresh(RCLINK.I(lk::kCX), cd, 7), show("CX banks", RCLINK.I(lk::kCX), store);
  if (is("CVHT")) {
    int32_t l = 0;
    refresh(l, link(cd, 1), 1);
    show("CV hit banks", l, store);
  }
  if (is("CJCH") && live(chea())) {
    int32_t l = 0;
    refresh(l, chea(), 2);
    show("CJ Cheat Info", l, event);
  }
  if (is("QG  ")) refresh(RCLINK.I(lk::kQG), RCLINK.I(lk::kREV), 10), show("QG banks", RCLINK.I(lk::kQG), store);
  if (is("QGCS")) {
    const int gnrl = link(RCLINK.I(lk::kQG), 1);
    if (!live(gnrl) || nl(gnrl) < 1) return;
    QGSFUN.I(1) = gnrl;
    int32_t l = 0;
    refresh(l, gnrl, 1);
    show("QGCS bank", l, event);
  }
}

}  // namespace

void CSDUMP() {
  for (int k = 1; k <= 25; ++k) dump(fortran::hollerith_text(csff_i(csff::kDump, k)));
}

void CSHBSU(const std::string& chdir) {
  const std::string dir = fortran::fixed(chdir, 8);
  const bool sub = fortran::trim(dir) != "";
  if (sub) HCDIR(std::string(fortran::trim(dir)), " ");
  std::string path(80, ' ');
  HCDIR(path, "R");
  print_line(fortran::format(X(15), "Histogram Summary for ", A(40, path)), 2, 0);
  print_line(fortran::format(X(15), "======================", std::string(40, '=')));
  print_line(fortran::format(X(5), "ID", X(11), "Title", X(13), "Ents", X(3), "u/f", X(3), "o/f", X(8), "Mean", X(7),
                             "Error", X(12), "rms", X(7), "Error", X(7), "Chisq"));
  std::vector<int> ids(100000);
  int n = 0;
  HID1(ids.data(), n);
  auto limited = [](float v) { return int(std::clamp(std::round(v), -99999.0f, 99999.0f)); };
  for (int k = 0; k < n; ++k) {
    const int id = ids[k];
    std::string title(80, ' ');
    int nx = 0, ny = 0, nwt = 0, loc = 0, entries = 0;
    float xmi, xma, ymi, yma;
    HGIVE(id, title, nx, xmi, xma, ny, ymi, yma, nwt, loc);
    HNOENT(id, entries);
    const int under = limited(HI(id, 0)), over = limited(HI(id, nx + 1));
    float mean = 0, rms = 0, emean = 0, erms = 0;
    if (entries > 0) {
      mean = HSTATI(id, 1, "HIST", 0), rms = HSTATI(id, 2, "HIST", 0);
      emean = rms / std::sqrt(float(entries)), erms = rms / std::sqrt(2.0f * float(entries));
    }
    print_line(fortran::format(X(1), I(6, id), X(4), A(20, title), I(9, entries), I(6, under), I(6, over),
                               F(12, 3, mean), F(12, 3, emean), X(3), F(12, 3, rms), F(12, 3, erms)));
    if (nx == 49 && csff_i(csff::kFlags, 4) == 0) {
      float chi2 = 0;
      CSFITG(id, mean, rms, emean, erms, chi2);
      print_line(fortran::format(X(1), X(6), X(4), X(20), X(9), X(6), X(6), F(12, 3, mean), F(12, 3, emean), X(3),
                                 F(12, 3, rms), F(12, 3, erms), F(12, 3, chi2)));
      HIDOPT(id, "PERR");
    }
  }
  if (sub) HCDIR("\\", " ");
}

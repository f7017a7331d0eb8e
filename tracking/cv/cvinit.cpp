// CV initialisation: the version banner, the card defaults, the 56 card
// declarations, the link area and the bank I/O characteristics.
#include <cstring>

#include "ffread/ffread.hpp"
#include "tracking/cv/detail/cvutil.hpp"
#include "fortran/job_state.hpp"

namespace {

using namespace cv::detail;

void fill_real(int first, std::initializer_list<float> v) {
  int k = first;
  for (float x : v) CVFFRD.R(k++) = x;
}
void fill_real(int first, int n, float x) {
  for (int k = first; k < first + n; ++k) CVFFRD.R(k) = x;
}
void fill_blank(int first, int n) {
  for (int k = first; k < first + n; ++k) CVFFRD.I(k) = hollerith("    ");
}
// Cut sets and binning cards: groups of (blank, reals...).
void fill_groups(int first, int groups, int reals) {
  int k = first;
  for (int g = 0; g < groups; ++g) {
    CVFFRD.I(k++) = hollerith("    ");
    for (int j = 0; j < reals; ++j) CVFFRD.R(k++) = 0.0f;
  }
}

// The characteristic of a format text, one word.
int32_t ioch(const std::string& form) {
  int32_t w[4] = {};
  MZIOCH(w, 4, form);
  return w[0];
}
std::string counts(int ni, int nf) {
  if (ni > 0 && nf > 0) return fortran::format(fortran::I(3, ni), "I ", fortran::I(3, nf), "F");
  if (ni > 0) return fortran::format(fortran::I(3, ni), "I");
  return fortran::format(fortran::I(3, nf), "F");
}

}  // namespace

void CVIDEF() {
  CVFFRD.clear();
  fill_blank(cvf::CV, 20);
  fill_blank(cvf::CVPATR, 4);
  fill_blank(cvf::CVCAUP, 6);
  fill_real(cvf::CVZRLT, {6, 3.2f, 18, 0});
  fill_real(cvf::CVDUMH, {0, 0, 1, 1});
  fill_real(cvf::CVDUMR, {0, 0, 1, 1});
  fill_real(cvf::CVDUMT, {0, 0, 1, 1});
  fill_blank(cvf::CVMATC, 2);
  fill_real(cvf::CVMMAS, {2, 12, 12, 5, 1, 0.75f});
  fill_blank(cvf::CVHITS, 3);
  fill_real(cvf::CVUSER, 20, 0);
  fill_blank(cvf::CVKEEP, 10);
  fill_blank(cvf::CVHIST, 14);
  fill_real(cvf::CVHSECT, 10, -1);
  CVFFRD.R(cvf::CVHSECT) = 0;
  fill_real(cvf::CVHWIRE, 10, -1);
  CVFFRD.R(cvf::CVHWIRE) = 0;
  fill_real(cvf::CVHPLOT, {0, 0});
  fill_real(cvf::CVHSOFF, 10, -1);
  fill_groups(cvf::CVHBINS, 14, 2);
  fill_real(cvf::CVDUMO, {0});
  fill_real(cvf::CVDUMC, {0});
  fill_real(cvf::CVMSECT, 10, -1);
  fill_real(cvf::CVASECT, 10, -1);
  fill_real(cvf::CVMONI, {2, 0});
  fill_real(cvf::CVANAL, {1, 1, 0});
  for (int first : {cvf::CVHCUTS, cvf::CVACUTS, cvf::CVBCUTS, cvf::CVGCUTS, cvf::CVUCUTS}) fill_groups(first, 17, 2);
  fill_real(cvf::CVHITI, {10, 2500, 1, 62});
  fill_real(cvf::CVDEBUG, 15, 0);
  CVFFRD.R(cvf::CVDEBUG + 2) = 1;
  fill_real(cvf::CVVALID, {-1, -1, 1, -1, 0, 0, 0});
  fill_groups(cvf::CVVCUTS, 17, 2);
  fill_groups(cvf::CVZCUTS, 17, 2);
  fill_groups(cvf::CVABINS, 7, 6);
  fill_real(cvf::CVCALFL, 10, 0);
  fill_real(cvf::CVUBOW, {0, 1, 1, 0, 0, 0, 0, 0, 0, 0});
  fill_real(cvf::CVUGLO, {1, 1, 1, 1, 4, 2, 550, 700, 10, 20});
  fill_real(cvf::CVUVEL, {0, 1, 1, 1, 4, 0, 0, 0, 0, 0});
  fill_real(cvf::CVUZED, {0, 1, 3, 5, 59, 25, 0, 0, 0, 0});
  fill_real(cvf::CVUSTE, 10, 0);
  fill_real(cvf::CVPATC, {0.04f, 0.04f, 2, 2, 6, 4, 16, 16, 0, 0, 11, 6, 5, 5});
  fill_real(cvf::CVPAT3, 12, 0);
  fill_real(cvf::CVPADD, 12, 0);
  fill_real(cvf::CVPADD, {0.04f, 0.06f, 1});
  fill_real(cvf::CVPMRG, 12, 0);
  fill_real(cvf::CVPFIT, {10, 10, 10, 10, 5, 5, 3, 3, 6, 4, 5, 4, 2, 2, 0});
  fill_real(cvf::CVTCOR, 10, 0);
  CVFFRD.R(cvf::CVTCOR) = 50;
  fill_real(cvf::CVDUMU, {0});
  fill_real(cvf::CVUMRS, {1, 1, 2, 1, 100, 0, 0, 0, 0, 0});
  fill_real(cvf::CVCUPFL, {0});
  fill_real(cvf::CVFORCE, {-1, -1, -1, -1});
  fill_real(cvf::CVMONBX, {0});
  fill_real(cvf::CVGSECT, 10, -1);
  fill_real(cvf::CVGSECT, {1, 72});
  fill_real(cvf::CVGWIRE, 10, -1);
  CVFFRD.R(cvf::CVGWIRE) = 0;
  fill_real(cvf::CVINT0, {4, 1, 1, 5, 0, 1});
  fill_real(cvf::CVPRESS, {0});
}

namespace {
int g_links_store_cvinit = -1;  // the store whose link area is declared
void forget_links_store_cvinit() { g_links_store_cvinit = -1; }
}  // namespace
XTAVO_JOB_RESET(forget_links_store_cvinit, kProcessor)

void CVINIT() {
  enter_banner("CV", "CV340   3.40/01    02040");

  CVIDEF();

  struct Key {
    const char* key;
    int word, n;
    const char* type;
  };
  static const Key keys[] = {
      {"CV", cvf::CV, 20, "MIXED"},          {"CVHITS", cvf::CVHITS, 3, "MIXED"},
      {"CVPATR", cvf::CVPATR, 4, "MIXED"},   {"CVMATC", cvf::CVMATC, 2, "MIXED"},
      {"CVCAUP", cvf::CVCAUP, 6, "MIXED"},   {"CVFORCE", cvf::CVFORCE, 4, "REAL"},
      {"CVVALID", cvf::CVVALID, 7, "REAL"},  {"CVCALFL", cvf::CVCALFL, 10, "REAL"},
      {"CVCUPFL", cvf::CVCUPFL, 1, "REAL"},  {"CVDEBUG", cvf::CVDEBUG, 15, "REAL"},
      {"CVDUMH", cvf::CVDUMH, 4, "REAL"},    {"CVDUMR", cvf::CVDUMR, 4, "REAL"},
      {"CVDUMT", cvf::CVDUMT, 4, "REAL"},    {"CVDUMO", cvf::CVDUMO, 1, "REAL"},
      {"CVDUMC", cvf::CVDUMC, 1, "REAL"},    {"CVDUMU", cvf::CVDUMU, 1, "REAL"},
      {"CVZRLT", cvf::CVZRLT, 4, "REAL"},    {"CVUSER", cvf::CVUSER, 20, "REAL"},
      {"CVPATC", cvf::CVPATC, 14, "REAL"},   {"CVPAT3", cvf::CVPAT3, 12, "REAL"},
      {"CVPADD", cvf::CVPADD, 12, "REAL"},   {"CVPMRG", cvf::CVPMRG, 12, "REAL"},
      {"CVPFIT", cvf::CVPFIT, 15, "REAL"},   {"CVMMAS", cvf::CVMMAS, 6, "REAL"},
      {"CVHIST", cvf::CVHIST, 14, "REAL"},   {"CVHITI", cvf::CVHITI, 4, "REAL"},
      {"CVHSECT", cvf::CVHSECT, 10, "REAL"}, {"CVMSECT", cvf::CVMSECT, 10, "REAL"},
      {"CVASECT", cvf::CVASECT, 10, "REAL"}, {"CVHWIRE", cvf::CVHWIRE, 10, "REAL"},
      {"CVHBINS", cvf::CVHBINS, 42, "MIXED"}, {"CVABINS", cvf::CVABINS, 49, "MIXED"},
      {"CVHCUTS", cvf::CVHCUTS, 51, "MIXED"}, {"CVACUTS", cvf::CVACUTS, 51, "MIXED"},
      {"CVBCUTS", cvf::CVBCUTS, 51, "MIXED"}, {"CVGCUTS", cvf::CVGCUTS, 51, "MIXED"},
      {"CVUCUTS", cvf::CVUCUTS, 51, "MIXED"}, {"CVVCUTS", cvf::CVVCUTS, 51, "MIXED"},
      {"CVZCUTS", cvf::CVZCUTS, 51, "MIXED"}, {"CVKEEP", cvf::CVKEEP, 10, "MIXED"},
      {"CVHPLOT", cvf::CVHPLOT, 2, "REAL"},  {"CVHSOFF", cvf::CVHSOFF, 10, "REAL"},
      {"CVMONI", cvf::CVMONI, 2, "REAL"},    {"CVANAL", cvf::CVANAL, 3, "REAL"},
      {"CVUBOW", cvf::CVUBOW, 10, "REAL"},   {"CVUGLO", cvf::CVUGLO, 10, "REAL"},
      {"CVGSECT", cvf::CVGSECT, 10, "REAL"}, {"CVGWIRE", cvf::CVGWIRE, 10, "REAL"},
      {"CVINT0", cvf::CVINT0, 6, "REAL"},    {"CVUMRS", cvf::CVUMRS, 10, "REAL"},
      {"CVUVEL", cvf::CVUVEL, 10, "REAL"},   {"CVUZED", cvf::CVUZED, 10, "REAL"},
      {"CVUSTE", cvf::CVUSTE, 10, "REAL"},   {"CVTCOR", cvf::CVTCOR, 10, "REAL"},
      {"CVMONBX", cvf::CVMONBX, 1, "REAL"},  {"CVPRESS", cvf::CVPRESS, 1, "REAL"},
  };
  static_assert(sizeof keys / sizeof keys[0] == 56);
  for (const Key& k : keys) FFKEY(k.key, CVFFRD.at(k.word), k.n, k.type);

  // The link area is declared once per store.
  if (g_links_store_cvinit != ixstor()) {
    MZLINK(ixstor(), "/CVLINK/", CVLINK.I(cvl::LCVFST), CVLINK.I(cvl::LCVLST), CVLINK.I(cvl::LCVFST));
    g_links_store_cvinit = ixstor();
  }

  CVZBIO.I(4) = ioch(counts(5, 21));
  CVZBIO.I(7) = ioch(counts(10, 23));
  CVZBIO.I(12) = ioch(counts(145, 0));
  CVZBIO.I(13) = ioch(fortran::format(fortran::I(3, 2), "I -F"));
  for (int k : {1, 2, 3, 5, 6, 8, 9, 11}) CVZBIO.I(k) = 2;
  CVZBIO.I(10) = 3;
}

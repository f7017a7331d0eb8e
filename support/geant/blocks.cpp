// Block defaults, shape table, messages and the store set-up.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "fortran/intrinsics.hpp"
#include "geant/detail/internal.hpp"
#include "fortran/job_state.hpp"

Gcmulo gcmulo_defaults() {
  Gcmulo m{};
  m.EKMIN = 1e-5f;
  m.EKMAX = 1e4f;
  m.NEKBIN = 90;
  m.NEK1 = 91;
  m.EKINV = static_cast<float>(1.0 / (std::log10(1e4) - std::log10(1e-5)));
  for (int i = 1; i <= m.NEK1; ++i) {
    m.EKBIN[i - 1] = static_cast<float>((i - 1) / 10.0 - 5);
    m.ELOW[i - 1] = static_cast<float>(std::pow(10.0, (i - 1) / 10.0 - 5));
  }
  m.GEKA = m.NEKBIN * m.EKINV;
  m.GEKB = 1 - m.GEKA * m.EKBIN[0];
  return m;
}

Gcdraw gcdraw_defaults() {
  Gcdraw d{};
  for (int i = 0; i < 16; ++i) d.LOOKTB[i] = i + 1;
  for (int i = 0; i < 41; ++i) {
    d.GSIN[i] = static_cast<float>(std::sin(2 * fortran::pi<double> * i / 40));
    d.GCOS[i] = static_cast<float>(std::cos(2 * fortran::pi<double> * i / 40));
  }
  d.GTHETA = 45;
  d.GPHI = 135;
  d.GPSI = 0;
  d.SINPSI = 0;
  d.COSPSI = 1;
  d.GU0 = d.GV0 = 10;
  d.GSCU = d.GSCV = 0.015f;
  d.GZUA = d.GZVA = 1;
  d.PLTRNX = d.PLTRNY = 20;
  d.DPERS = 1000;
  return d;
}

namespace geant {

namespace {
struct ShapeName {
  const char* name;
  int code;
  int npar;  // -1: variable (PGON, PCON)
};
constexpr ShapeName kShapes[] = {
    {"BOX ", 1, 3},  {"TRD1", 2, 4},  {"TRD2", 3, 5},  {"TRAP", 4, 11}, {"TUBE", 5, 3},
    {"TUBS", 6, 5},  {"CONE", 7, 5},  {"CONS", 8, 7},  {"SPHE", 9, 6},  {"PARA", 10, 6},
    {"PGON", 11, -1}, {"PCON", 12, -1}, {"ELTU", 13, 3}, {"HYPE", 14, 4}, {"GTRA", 28, 12},
    {"CTUB", 29, 11},
};
std::string g_last;
}  // namespace

int shape_code(std::string_view name) {
  std::string n = fortran::fixed(fortran::upper(std::string(name)), 4);
  for (auto& s : kShapes)
    if (n == s.name) return s.code;
  return 0;
}

int shape_npar(int ishape, const float* par, int npar) {
  for (auto& s : kShapes)
    if (s.code == ishape) {
      if (s.npar >= 0) return s.npar;
      if (ishape == kPGON) return npar >= 4 ? 4 + 3 * geant::word_int(par[3]) : 4;
      return npar >= 3 ? 3 + 3 * geant::word_int(par[2]) : 3;
    }
  return -1;
}

const std::string& last_message() { return g_last; }

namespace detail {
void message(const std::string& line) {
  g_last = line;
  fortran::uwrite_line(GCUNIT.LOUT > 0 ? GCUNIT.LOUT : 6, line);
}
int32_t name_word(std::string_view name) {
  return fortran::hollerith(fortran::fixed(std::string(name), 4));
}
int find_volume(int32_t h) {
  if (GCLINK.JVOLUM <= 0) return 0;
  for (int i = 1; i <= GCNUM.NVOLUM; ++i)
    if (IQ(GCLINK.JVOLUM + i) == h) return i;
  return 0;
}
int find_volume(std::string_view name) { return find_volume(name_word(name)); }
int volume_bank(int ivo) {
  if (GCLINK.JVOLUM <= 0 || ivo < 1 || ivo > GCNUM.NVOLUM) return 0;
  return LQ(GCLINK.JVOLUM - ivo);
}
int ixcons() { return GCBANK.I(gcbank::IXCONS); }
}  // namespace detail

void init_store() {
  if (zebra::view(0).base != nullptr && GCBANK.I(gcbank::IXCONS) != 0) return;
  if (zebra::view(0).base == nullptr) {
    MZEBRA(-3);
    if (GCBANK.I(gcbank::NZEBRA) == 0) GCBANK.I(gcbank::NZEBRA) = gcbank::kNzebraDefault;
    const int last = GCBANK.I(gcbank::NZEBRA);
    const int lim2 = gcbank::WS + (last - gcbank::WS) / 2;
    MZSTOR(GCBANK.I(gcbank::IXSTOR), "/GCBANK/", "Q", GCBANK.I(gcbank::FENDQ),
           GCBANK.I(gcbank::LMAIN), GCBANK.I(gcbank::LR1), GCBANK.I(gcbank::WS), GCBANK.I(lim2),
           GCBANK.I(last));
    MZDIV(GCBANK.I(gcbank::IXSTOR), GCBANK.I(gcbank::IXDIV), "Event", 100000, last / 2, " ");
  }
  MZDIV(GCBANK.I(gcbank::IXSTOR), GCBANK.I(gcbank::IXCONS), "Constants", 2000, GCBANK.I(gcbank::NZEBRA),
        "PR");
  MZLINK(GCBANK.I(gcbank::IXSTOR), "/GCLINK/", GCLINK.JDIGI, GCLINK.JSKLT, GCLINK.JDIGI);
}

void reset_geometry() {
  if (GCBANK.I(gcbank::IXCONS) != 0) MZWIPE(GCBANK.I(gcbank::IXCONS));
  GCLINK = Gclink{};
  GCNUM = Gcnum{};
  GCVOLU = Gcvolu{};
  GCTRAK = Gctrak{};
  GCTMED = Gctmed{};
  GCLIST = Gclist{};
  GCSETS = Gcsets{};
  GCCHAN = Gcchan{};
  GCPOLY = Gcpoly{};
  GCFLAG = Gcflag{};
  detail::clear_levels();
}
XTAVO_JOB_RESET(reset_geometry, kSupport)

}  // namespace geant

void GMAIL(int LINBEF, int LINAFT) {
  const int lun = GCUNIT.LOUT > 0 ? GCUNIT.LOUT : 6;
  for (int i = 0; i < LINBEF; ++i) fortran::uwrite_line(lun, "");
  std::string line(GCMAIL.CHMAIL, sizeof GCMAIL.CHMAIL);
  fortran::uwrite_line(lun, fortran::trim(line));
  for (int i = 0; i < LINAFT; ++i) fortran::uwrite_line(lun, "");
}

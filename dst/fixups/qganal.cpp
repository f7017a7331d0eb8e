// The DST monitoring frame: the QGANAL card's types booked, each in its own
// directory under //PAWC/QG, filled at the end of every event through one
// dispatcher; the bit-pattern filler.
#include <cstdio>
#include <string>

#include "dst/dst.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/fixups/qgmon.hpp"
#include "dst/qg.hpp"
#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "fortran/units.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"

namespace {

std::string type_name(int k) { return std::string(qgmon::kTypes + 4 * (k - 1), 4); }

struct Routines {
  void (*book)();
  void (*fill)();
};
constexpr Routines kRoutines[12] = {
    {nullptr, QGANHD}, {nullptr, QGANGE}, {QGBOCT, QGANCT}, {QGBOPR, QGANPR}, {QGBOEC, QGANEC}, {QGBOTF, QGANTF},
    {QGBOHC, QGANHC},  {QGBOMU, QGANMU},  {QGBOFD, QGANFD}, {QGBOVX, QGANVX}, {QGBOAT, QGANAT}, {QGBOSW, QGANSW},
};

// A 32-character field.
std::string field32(std::string s) {
  s.resize(32, ' ');
  return s;
}

}  // namespace

namespace qgmon {
void end_booking() {
  HIDOPT(0, "BLAC");
  HIDOPT(0, "STAT");
  HIDOPT(0, "NPCH");
  HPAGSZ(40);
  HSQUEZ("YES");
}
void book1(int id, const char* title, int nx, float lo, float hi, float vmx) {
  hbook::book1(id, title, nx, lo, hi, vmx);
}
void book2(int id, const char* title, int nx, float xlo, float xhi, int ny, float ylo, float yhi, float vmx) {
  hbook::book2(id, title, nx, xlo, xhi, ny, ylo, yhi, vmx);
}
void fill(int id, float x) { hbook::fill(id, x, 0.0f, 1.0f); }
void fill(int id, float x, float y) { hbook::fill(id, x, y, 1.0f); }
}  // namespace qgmon

void QGHBIT(int id, int32_t iword) {
  const uint32_t w = static_cast<uint32_t>(iword);
  for (int b = 0; b < 32; ++b)
    if (w >> b & 1u) qgmon::fill(id, static_cast<float>(b) + 0.5f);
}

void QGANGO(const std::string& name, const std::string& action) {
  for (int k = 1; k <= 12; ++k) {
    if (name != type_name(k)) continue;
    if (action == "BOOK") {
      if (k <= 2) QGBGEN(name);
      else kRoutines[k - 1].book();
    } else {
      kRoutines[k - 1].fill();
    }
    return;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%s    %-4s    %-4s    ", "Invalid block requested ;", name.c_str(), action.c_str());
  REPORT("QGANGO", 99, Severity::fatal, text);
}

void QGBOOH() {
  HCDIR("//PAWC", " ");
  HMDIR("QG", "S");
  std::string select;
  for (int w = 13; w <= 24; ++w) select += fortran::hollerith_text(QGAN.I(w));
  for (int k = 1; k <= 12; ++k) {
    const std::string n = type_name(k);
    const auto at = [&](const std::string& s) {
      const auto p = select.find(s);
      return p == std::string::npos ? 0 : static_cast<int>(p) + 1;
    };
    const int i1 = at("ALL "), i2 = at(n);
    fortran::uwrite_line(6, fortran::format("  I1, I2 = ", fortran::I(12, i1), fortran::I(12, i2)));
    if (i1 != 0 || i2 != 0) {
      QGAN.I(k) = 1;
      HCDIR("//PAWC/QG", " ");
      HMDIR(n, "S");
      std::string path;
      HCDIR(path, "R");
      path.resize(40, ' ');
      REPORT("QGBOOH", k, Severity::info, "Booking Hgr in " + path);
      QGANGO(n, "BOOK");
      QGANC.I(k) = fortran::hollerith(n);
    } else {
      QGAN.I(k) = 0;
      QGANC.I(k) = fortran::hollerith("XXXX");
    }
  }
  HCDIR("//PAWC/QG", " ");
}

void QGANAL() {
  QGFUNS();
  // HEAD is filled with the others (its header words change every event).
  for (int k = 1; k <= 12; ++k) {
    if (QGAN.I(k) != 1) continue;
    const std::string n = fortran::hollerith_text(QGANC.I(k));
    const std::string want = field32("//PAWC/QG/" + n);
    HCDIR(want, "S");
    std::string got;
    HCDIR(got, "R");
    got = field32(got);
    if (got != want) {
      REPORT("QGANAL", 89 + k, Severity::error, "Cant find " + want);
      QGAN.I(k) = 0;
      continue;
    }
    REPORT("QGANAL", 9 + k, Severity::success, "Filling Hgr in " + got);
    QGANGO(n, "FILL");
  }
  HCDIR("//PAWC/QG", " ");
}

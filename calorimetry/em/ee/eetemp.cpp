// Lead-glass temperatures: the twelve probes of an end cap from the
// temperature bank or, one multiplexer input an event, from the raw data
// scaled by the two reference inputs; the dee means; the block energies
// corrected to 25 degrees.
#include <string>

#include "calorimetry/em/ee/detail/eeutil.hpp"
#include "fortran/format.hpp"
#include "fortran/job_state.hpp"

namespace {

using namespace ee::detail;
using fortran::F;
using fortran::I;

constexpr float kDefault = 23.0f;
constexpr int kAddresses = 32;

// Running sums of the multiplexer readings by end cap and address, job long.
struct Sums {
  int n[2][kAddresses] = {};
  double s[2][kAddresses] = {};
} g;

float& probe(int e, int j) { return EELMON.R(140 + 12 * (e - 1) + j); }
float& dee(int e, int d) { return EELMON.R(164 + 2 * (e - 1) + d); }

bool out_of_range(float t) { return t < 15.0f || t > 30.0f; }

void check_probe(int e, int j) {
  const float t = probe(e, j);
  if (!out_of_range(t)) return;
  REPORT("EETEMP", 3, Severity::warning,
         fortran::format("Endcap", I(2, e), " probe", I(3, j), " temp = ", F(6, 2, t), " reset to", F(6, 2, kDefault)));
  probe(e, j) = kDefault;
}

// The mean of the good probes of dee d.
void dee_mean(int e, int d) {
  const int status = alive(down(record(eect::kRun, e), 3));
  float sum = 0.0f;
  int n = 0;
  for (int j = 6 * (d - 1) + 1; j <= 6 * d; ++j)
    if (status == 0 || iword(status, j) == 0) sum += probe(e, j), ++n;
  if (n == 0) {
    dee(e, d) = kDefault;
    return REPORT("EETEMP", 4, Severity::warning,
                  fortran::format("Endcap", I(2, e), " dee", I(2, d), " all temperature probes bad"));
  }
  const float t = sum / static_cast<float>(n);
  dee(e, d) = t;
  if (out_of_range(t)) {
    REPORT("EETEMP", 5, Severity::warning,
           fortran::format("Endcap", I(2, e), " dee", I(2, d), " temp = ", F(6, 2, t), " reset to", F(6, 2, kDefault)));
    dee(e, d) = kDefault;
  }
}

void print_temperatures(int e) {
  if (debug_level() <= 0 && eei(eef::kPr, 1) <= 1) return;
  std::string l = fortran::format(" Endcap", I(2, e), " probe temperatures:");
  for (int j = 1; j <= 12; ++j) l += fortran::field(F(6, 2, probe(e, j)));
  print_line(l);
  print_line(fortran::format(" Endcap", I(2, e), " dee temperatures:", F(6, 2, dee(e, 1)), F(6, 2, dee(e, 2))));
}

}  // namespace

void ee::reset_temperature_sums() { g = Sums{}; }
XTAVO_JOB_RESET(ee::reset_temperature_sums, kProcessor)

int EEMXAD() {
  const int rm = alive(down(current_eera(), 5));
  if (rm == 0) {
    REPORT("EEMXAD", 1, Severity::error, "LEERM not set");
    return -1;
  }
  int adr = 0;
  for (int w = 48; w >= 44; --w) adr = 2 * adr + (iword(rm, w) > 1000000 ? 1 : 0);
  if (eei(eef::kPr, 1) > 1 && CRO.I(cro::kEvent) < 65) {
    std::string l = " EEMXAD: ADCs for MUX address are:";
    for (int w = 44; w <= 48; ++w) l += fortran::field(I(8, iword(rm, w)));
    print_line(l + fortran::format("  IADR=", I(3, adr)));
  }
  return adr;
}

void EETEMP() {
  const int l = alive(current_eera());
  if (l == 0) return REPORT("EETEMP", 1, Severity::error, "LEERA <= 0");
  const int e = iword(l, 2);
  if (e != 1 && e != 2) return;
  const int ex = alive(down(l, 7));
  float sum = 0.0f;
  for (int w = 3; w <= 14; ++w) sum += rword(ex, w);
  if (ex != 0 && sum >= 120.0f) {
    for (int j = 1; j <= 12; ++j) {
      probe(e, j) = rword(ex, 2 + j);
      check_probe(e, j);
    }
    dee_mean(e, 1);
    dee_mean(e, 2);
    return print_temperatures(e);
  }
  if (RCNTRL.I(rc::kDdUnpack) == 1) return;
  const int rm = alive(down(l, 5));
  if (rm == 0) return REPORT("EETEMP", 2, Severity::error, "No EERM bank");
  const int x = EEMXAD();
  if (x < 0 || x >= kAddresses) return;
  g.n[e - 1][x] += 1;
  g.s[e - 1][x] += iword(rm, 91) / 1000.0;
  if (x < 19 || x > 30 || g.n[e - 1][0] == 0 || g.n[e - 1][31] == 0) return;
  auto mean = [&](int y) { return g.s[e - 1][y] / g.n[e - 1][y]; };
  // Equal references give no scale: the probe keeps its temperature.
  if (mean(31) == mean(0)) return;
  const int j = x - 18;
  probe(e, j) = static_cast<float>(10.0 + 40.0 * (mean(x) - mean(0)) / (mean(31) - mean(0)));
  check_probe(e, j);
  dee_mean(e, (x - 19) / 6 + 1);
  print_temperatures(e);
}

void EETCOR(int) {
  const int l = alive(current_eera());
  if (l == 0) return REPORT("EETCOR", 1, Severity::error, "EERA <= 0");
  if (iword(l, 25) != 0 || iword(l, 12) < 1) return;
  const int e = iword(l, 2);
  const int first = alive(down(l, 3));
  if (first == 0) return REPORT("EETCOR", 3, Severity::error, "No EERE bank");
  const int coef = alive(down(record(eect::kMisc, e), 1));
  if (coef == 0) return REPORT("EETCOR", 5, Severity::error, endcap_text("No block temperature coeffs for endcap", e));
  const int second = alive(LQ(first)), bank = second != 0 ? second : first;
  const double c = rword(coef, 1), t = 0.5 * (dee(e, 1) + dee(e, 2));
  const double f = (t - 25.0) * c + 1.0;
  if (f == 0.0) return;
  for (int i = 1; i <= nd(bank); ++i) IQ(bank + i) = int_of(IQ(bank + i) / f + 0.5);
  if (second == 0) IQ(l + 25) = 1;
}

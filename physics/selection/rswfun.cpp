// The luminometer's correction functions of the run periods. Until their
// tables are built they record their calls and answer what a test sets.
#include <cmath>

#include "physics/selection/lumisw.hpp"

namespace lumisw {
std::vector<Call>& calls() {
  static std::vector<Call> c;
  return c;
}
Answers& answers() {
  static Answers a;
  return a;
}
}  // namespace lumisw

namespace {
using lumisw::answers;
void record(const char* name, std::vector<float> args) { lumisw::calls().push_back({name, std::move(args)}); }
float energy(const char* name, float e, float s, float r, float eb) {
  record(name, {e, s, r, eb});
  return e * answers().energy_factor;
}
const char* const kRight[11] = {"RSWUR0", "RSWUR1", "RSWUR2", "RSWUR3", "RSWUR4", "RSWUR5",
                                "RSWUR6", "RSWUR7", "RSWUR8", "RSWUR9", "RSWURA"};
const char* const kLeft[11] = {"RSWUL0", "RSWUL1", "RSWUL2", "RSWUL3", "RSWUL4", "RSWUL5",
                               "RSWUL6", "RSWUL7", "RSWUL8", "RSWUL9", "RSWULA"};
}  // namespace

float RSWPR4(float e, float s, float r, float eb, const fortran::Common<1387>&) { return energy("RSWPR4", e, s, r, eb); }
float RSWPR5(float e, float s, float r, float eb, const fortran::Common<1387>&) { return energy("RSWPR5", e, s, r, eb); }
float RSWPL4(float e, float s, float r, float eb, const fortran::Common<1387>&) { return energy("RSWPL4", e, s, r, eb); }
float RSWPL5(float e, float s, float r, float eb, const fortran::Common<1387>&) { return energy("RSWPL5", e, s, r, eb); }

float RSWURN(int n, float s) {
  record(kRight[n], {s});
  return s + answers().radius_shift;
}
float RSWULN(int n, float s) {
  record(kLeft[n], {s});
  return s + answers().radius_shift;
}

float RPHCOR(float phi, float r, int side) {
  record("RPHCOR", {phi, r, static_cast<float>(side)});
  return phi + answers().phi_shift;
}

void RSWBUC(const fortran::Common<1387>& rec, float* rr, float* phir, float* rl, float* phil) {
  record("RSWBUC", {});
  const auto& a = answers();
  for (int k = 1; k <= 7; ++k) {
    rr[k - 1] = a.spot ? a.rr[k - 1] : rec.R(qvswva::at(qvswva::kRadius, 1, k));
    phir[k - 1] = a.spot ? a.phir[k - 1] : rec.R(qvswva::at(qvswva::kPhi, 1, k));
    rl[k - 1] = a.spot ? a.rl[k - 1] : rec.R(qvswva::at(qvswva::kRadius, 2, k));
    phil[k - 1] = a.spot ? a.phil[k - 1] : rec.R(qvswva::at(qvswva::kPhi, 2, k));
  }
}

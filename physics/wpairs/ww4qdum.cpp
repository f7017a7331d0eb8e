// The hooks of the outside libraries the four-jet selections call: the
// event-shape library behind PXERT3 and the four-fermion matrix-element
// library. Neither is part of this program: each entry reports its call
// and computes nothing.
#include <functional>
#include <string>

#include "framework/framework.hpp"
#include "physics/wpairs/ww4q.hpp"

namespace {
void dummy(const char* name) {
  REPORT(name, 1, Severity::warning, std::string("Dummy routine ") + name + " called!");
}
}  // namespace

void PXERT3(float /*E*/, float* O) {
  REPORT("PXERT3", 1, Severity::warning,
         "Dummy version of PXERT3 called. Please link to EVENT2 library for meaningful results.");
  for (int k = 0; k < 7; ++k) O[k] = -999.0f;
}

std::function<double(const double*)>& ww4q::matrix_element() {
  static std::function<double(const double*)> f;
  return f;
}

// With a matrix element linked the jets enter the kinematics unchanged.
void EXCRS4(const double* pjet, int, double* q1, double* q2, double* q3, double* q4, int& istat) {
  if (!ww4q::matrix_element()) return dummy("EXCRS4");
  double* q[4] = {q1, q2, q3, q4};
  for (int j = 0; j < 4; ++j)
    for (int k = 0; k < 5; ++k) q[j][k] = pjet[5 * j + k];
  istat = 0;
}
void EXCDL4(const double*, double*) {
  if (!ww4q::matrix_element()) dummy("EXCDL4");
}
void SETPRO(double*, double*, int&, int, int&, const char* const[4]) {
  if (!ww4q::matrix_element()) dummy("SETPRO");
}
void MOMSET() {
  if (!ww4q::matrix_element()) dummy("MOMSET");
}
void MOMARR(double*, double*) {
  if (!ww4q::matrix_element()) dummy("MOMARR");
}
void EXCMTX(double& value, double&, double&) {
  if (!ww4q::matrix_element()) return dummy("EXCMTX");
  value = ww4q::matrix_element()(MOMENTA);
}

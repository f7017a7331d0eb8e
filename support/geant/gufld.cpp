// The library's default user routines. GUFLD: zero field, or the field a test or
// tool installed with geant::set_field. The system supplies its own GUFLD.
#include "geant.hpp"

namespace {
std::function<void(const float*, float*)>& hook() {
  static std::function<void(const float*, float*)> h;
  return h;
}
}  // namespace

void geant::set_field(std::function<void(const float* x, float* f)> field) { hook() = std::move(field); }

__attribute__((weak)) void GUFLD(const float* X, float* F) {
  if (hook()) {
    hook()(X, F);
    return;
  }
  F[0] = F[1] = F[2] = 0;
}

__attribute__((weak)) void GUINME(const float* X, int ISH, const float* PAR, int& IYES) {
  GINME(X, ISH, PAR, IYES);
}

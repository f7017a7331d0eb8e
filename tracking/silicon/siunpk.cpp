// The raw-data unpacking into per-ladder channel lists, standing in until
// that stage is built.
#include "tracking/silicon/silicon.hpp"

void SIUNPK() {}

// The space hits made from the clusters, standing in until
// that stage is built.
#include "tracking/silicon/silicon.hpp"

void SIZHIT() {}

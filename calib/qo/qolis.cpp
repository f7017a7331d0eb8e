// Listings of directories and records on the print unit.
#include "calib/qo/detail/qo_internal.hpp"

#pragma once
// One printed line of a presampler printout: through the message facility
// as the routine's plain line.
#include <string>

#include "framework/framework.hpp"

namespace pb::detail {

inline void say(const char* routine, const std::string& line) { REPORT(routine, 0, Severity::info, line); }

}  // namespace pb::detail

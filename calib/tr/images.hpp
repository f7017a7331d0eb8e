// The built-in trigger and pre-trigger definitions, as the default
// definitions book them and as the definition files write them.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace tr {

using TriggerImage = std::array<int32_t, 700>;
using PretriggerImage = std::array<int32_t, 250>;

// name: "VTRIG022", "VTRIG028", "VTRIG035", "VTRIG050" (others: VTRIG022's).
const TriggerImage& trigger_image(const std::string& name);
// name: "PDEF003", "PDEF013".
const PretriggerImage& pretrigger_image(const std::string& name);

}  // namespace tr

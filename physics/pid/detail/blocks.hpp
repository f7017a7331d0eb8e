// The identification's block reads: the DST model's whole-block helper.
#pragma once
#include "dst/blk.hpp"

namespace id::detail {
using qg::Blk;
using qg::count;
}  // namespace id::detail

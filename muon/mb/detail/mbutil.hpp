// Helpers the MB routines share: checked bank reads, the banks of the
// event, the debug output and the histogram directories.
#pragma once
#include <cmath>
#include <cstdint>
#include <string>

#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "muon/mb/mb.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace mb::detail {

using zebra::bank::live;
inline int link(int l, int j) { return zebra::bank::link(l, j); }
inline int nd(int l) { return zebra::bank::nd(l); }
inline int nl(int l) { return zebra::bank::nl(l); }
inline int32_t iw(int l, int k) { return zebra::bank::iword(l, k); }
inline float rw(int l, int k) { return zebra::bank::rword(l, k); }

// Integer word of a real value, the fraction dropped (limits beyond range).
inline int32_t trunc_word(double x) { return zebra::bank::int_part(static_cast<float>(x)); }

// The banks of the event: the raw-data top bank DA, the MB raw structure
// at its link 12, the muon top bank and MB result bank.
inline int da() { return live(RCLINK.I(lk::kDA)) ? RCLINK.I(lk::kDA) : 0; }
inline int mbra() { return link(da(), 12); }
inline int mb_bank() { return live(RCLINK.I(lk::kMB)) ? RCLINK.I(lk::kMB) : 0; }

// A line on standard output (the debug lines of the stages).
inline void out(const std::string& line) { fortran::uwrite_line(6, line); }
inline bool debug() { return MBRCFF.I(mbr::kDebug) != 0; }

// The histogram directories; filling in one, back to //PAWC after.
inline const char* kRawDir = "//PAWC/MBRAW";
inline const char* kProcDir = "//PAWC/MBPROC";
inline bool proc_hists() { return MBRCFF.I(mbr::kProcHists) != 0; }

// x brought into -h ... h by adding or subtracting 2h (one period).
inline double fold(double x, double period) { return x - period * fortran::nint(x / period); }

constexpr int kVersionPulses = 920924;

}  // namespace mb::detail

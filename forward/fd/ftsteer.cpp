// The FT steering: its cards, the event routine of a side with its state
// bits, the calibration defaults and the routines all FT steps share.
#include <algorithm>
#include <string>

#include "ffread/ffread.hpp"
#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "forward/fd/fd.hpp"
#include "forward/fd/ft.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::A;
using fortran::I;
using zebra::bank::down;
using zebra::bank::link;
using zebra::bank::live;

constexpr int kHitsMade = 1, kCandidatesMade = 4, kSegmentsMade = 8;

// The defaults of the calibration banks: name, down-link of FTCS, links,
// words, and the value of each word.
struct CalBank {
  const char* name;
  int jb, nl, nd;
};
constexpr CalBank kCal[7] = {{"FTPE", 3, 16, 192}, {"FTGA", 4, 8, 96}, {"FTT0", 5, 8, 64}, {"FTVD", 6, 8, 16},
                             {"FTLA", 7, 8, 16},  {"FTZC", 8, 8, 32}, {"FTZ0", 9, 8, 32}};
float default_value(int bank, int k) {
  switch (bank) {
    case 0: {  // pedestals, then their widths
      const bool pad = ((k - 1) % 12) + 1 > 8;
      return k <= 96 ? (pad ? 32.0f : 6.0f) : (pad ? 2.5f : 1.5f);
    }
    case 1: return 1.0f;
    case 3: return 5.0f;
    case 5: return 50.0f;
    default: return 0.0f;
  }
}

// The chamber and channel checks of FTGHPL and FTGDAL: the work bank at
// link j of FTSA, or 0 after the message.
int work_bank(const char* routine, int chamber, int channel, int j, const char* missing) {
  if (chamber < 1 || chamber > 8) {
    REPORT(routine, 1, Severity::error, fortran::format(A("Invalid chamber number "), I(5, chamber)));
    return 0;
  }
  if (channel < 1 || channel > 12) {
    REPORT(routine, 2, Severity::error, fortran::format(A("Invalid channel number "), I(5, channel)));
    return 0;
  }
  if (!live(FTLINK.I(ftl::kSa))) {
    REPORT(routine, 3, Severity::error, "FTSA bank not found");
    return 0;
  }
  const int l = down(FTLINK.I(ftl::kSa), j);
  if (!live(l)) REPORT(routine, 4, Severity::error, missing);
  return live(l) ? l : 0;
}

// Link `channel` of the chamber's bank under the work bank at link j of
// FTSA; the two banks left in /FTLINK/ words head and bank.
int list_position(const char* routine, int chamber, int channel, int j, const char* missing, int head, int bank) {
  const int h = work_bank(routine, chamber, channel, j, missing);
  if (!h) return 0;
  FTLINK.I(head) = h;
  FTLINK.I(bank) = down(h, chamber);
  return live(FTLINK.I(bank)) ? link(FTLINK.I(bank), channel) : 0;
}

}  // namespace

void FTINIT() {
  FTFFS.clear();
  FTFFS.I(ftf::kWpn) = 4, FTFFS.I(ftf::kPadStart) = 2, FTFFS.I(ftf::kPadCount) = 4, FTFFS.I(ftf::kZone) = 3,
  FTFFS.I(ftf::kZone + 1) = 4, FTFFS.I(ftf::kGws) = 0;
  FTFFS.R(ftf::kStep) = 5.0f, FTFFS.R(ftf::kVarMax) = 0.012f, FTFFS.R(ftf::kSepMin) = 0.6f, FTFFS.R(ftf::kStag) = 0.1f;
  const float weights[5] = {2.0f, 1.5f, 1.0f, 0.7f, 0.5f};
  for (int k = 0; k < 5; ++k) FTFFS.R(12 + k) = weights[k];
  FTFFS.I(ftf::kGlun) = 0, FTFFS.R(ftf::kWindow) = 200.0f, FTFFS.R(ftf::kAbMax) = 50.0f, FTFFS.R(ftf::kSsca) = 256.0f,
  FTFFS.R(ftf::kSsca + 1) = 30.0f;
  FTFFS.I(ftf::kDebu) = 0;
  for (int k = 23; k <= 27; ++k) FTFFS.I(k) = fortran::hollerith("    ");
  FTFFS.I(ftf::kMethod) = fortran::hollerith("DIF2");
  FFKEY("FTWPN", FTFFS.at(ftf::kWpn), 1, "INTEGER");
  FFKEY("FTPPS", FTFFS.at(ftf::kPadStart), 1, "INTEGER");
  FFKEY("FTPPN", FTFFS.at(ftf::kPadCount), 1, "INTEGER");
  FFKEY("FTZONE", FTFFS.at(ftf::kZone), 2, "INTEGER");
  FFKEY("FTGWS", FTFFS.at(ftf::kGws), 1, "INTEGER");
  FFKEY("FTPSTEP", FTFFS.rat(ftf::kStep), 1, "REAL");
  FFKEY("FTFEMX", FTFFS.rat(ftf::kVarMax), 1, "REAL");
  FFKEY("FTFAMN", FTFFS.rat(ftf::kSepMin), 1, "REAL");
  FFKEY("FTSTAG", FTFFS.rat(ftf::kStag), 1, "REAL");
  FFKEY("FTTWGT", FTFFS.rat(ftf::kWeights), 5, "REAL");
  FFKEY("FTGLUN", FTFFS.at(ftf::kGlun), 1, "INTEGER");
  FFKEY("FTTWIN", FTFFS.rat(ftf::kWindow), 1, "REAL");
  FFKEY("FTTASC", FTFFS.rat(ftf::kAbMax), 1, "REAL");
  FFKEY("FTSSCA", FTFFS.rat(ftf::kSsca), 2, "REAL");
  FFKEY("FTDEBU", FTFFS.at(ftf::kDebu), 1, "INTEGER");
  FFKEY("FTDIAG", FTFFS.at(ftf::kDiag), 5, "MIXED");
  FFKEY("FTHALG", FTFFS.at(ftf::kMethod), 1, "MIXED");
}

void FTFIN() {}

void FTMONI() {
  if (CRO.I(cro::kEvent) == 1 || CRO.I(cro::kDebug) > 0) REPORT("FTMONI", 99, Severity::info, "Dummy routine called");
}

void FTBAT(int side) {
  static int io = -1;
  if (io < 0) MZFORM("FTPA", "/ 5I 1B", io);
  if (side < 1 || side > 2) return;
  const int sb = FDLINK.I(fdl::at(fdl::kSide, side));
  if (!live(sb)) return;
  int32_t& ftpa = FDLINK.I(fdl::at(fdl::kFt, side));
  ftpa = down(sb, 3);
  if (!live(ftpa)) {
    int32_t sup = sb;
    MZBOOK(ixevent(), ftpa, sup, -3, "FTPA", 5, 5, 6, io, 0);
  }
  MZLINT(ixstor(), "/FTLINK/", FTLINK.I(1), FTLINK.I(FTLINK.kWords), FTLINK.I(FTLINK.kWords));
  auto state = [&]() -> int32_t& { return IQ(FDLINK.I(fdl::at(fdl::kFt, side)) + 6); };
  if (!(state() & kHitsMade)) {
    if (live(FDLINK.I(fdl::kFdra))) {
      FTTMAK();
      FTDATA(side);
      FTRELN(side);
      FTSUBP(side);
    }
    FTHITS(side);
    state() |= kHitsMade;
  }
  if (!(state() & kCandidatesMade)) {
    FTCAND(side);
    state() |= kCandidatesMade;
  }
  if (!(state() & kSegmentsMade)) {
    FTTSEG(side);
    state() |= kSegmentsMade;
  }
  if (live(FTLINK.I(ftl::kSa))) MZDROP(ixstor(), FTLINK.I(ftl::kSa), " ");
  FTLINK.I(1) = 0;
}

void FTCADF(int side) {
  MZLINT(ixstor(), "/FTCLDF/", FTCLDF.I(1), FTCLDF.I(3), FTCLDF.I(4));
  for (int s = 1; s <= 2; ++s) {
    if ((side == 1 || side == 2) && s != side) continue;
    FTCLDF.I(3) = down(FDLINC.I(1), s);
    FTCLDF.I(4) = down(FTCLDF.I(3), 3);
    if (!live(FTCLDF.I(4))) continue;
    for (int b = 0; b < 7; ++b) {
      const CalBank& c = kCal[b];
      int32_t l = down(FTCLDF.I(4), c.jb);
      if (!live(l) || zebra::bank::nd(l) < c.nd) {
        int32_t sup = FTCLDF.I(4);
        MZBOOK(ixcons(), l, sup, -c.jb, c.name, c.nl, 0, c.nd, 3, 0);
      }
      FDCREF(fd::kFT, s, c.jb, l);
      for (int k = 1; k <= c.nd; ++k) Q(l + k) = default_value(b, k);
    }
  }
  REPORT("FTCADF", 1, Severity::success, "Created FT calibration structure.");
  FTCLDF.I(1) = 0;
}

void FTTMAK() { MZBOOK(ixevent(), FTLINK.I(ftl::kSa), FTLINK.I(ftl::kSa), 1, "FTSA", 10, 10, 10, 2, 0); }

void FTSADR(const std::string& option) {
  int32_t& sa = FTLINK.I(ftl::kSa);
  if (!live(sa)) return;
  if (option.find('A') != std::string::npos) {
    MZDROP(ixstor(), sa, " ");
    return;
  }
  // Every FTHP with its FTHX, every FTDC.
  for (int j : {1, 2}) {
    const int head = down(sa, j);
    for (int c = 1; c <= 8 && live(head); ++c) {
      int32_t l = down(head, c);
      if (live(l)) MZDROP(ixstor(), l, "L");
    }
  }
}

void FTZSPA(int32_t& l, int links, int words, int link_step, int word_step, const std::string& option) {
  if (l <= 0 || !live(l)) return;
  int dl = std::max(0, links - zebra::bank::nl(l));
  int dd = words - zebra::bank::nd(l);
  if (dd <= 0 && dl <= 0) return;
  if (dl > 0) dl = std::max(dl, link_step);
  dd = dd > 0 ? std::max(dd, word_step) : 0;
  const std::string name = fortran::hollerith_text(IQ(l - 4));
  MZPUSH(ixstor(), l, dl, dd, option);
  REPORT("FTZSPA", 1, Severity::success,
         fortran::format(A("Pushed bank " + name + " by "), I(3, dl), A(" links, and "), I(5, dd), A(" data words")));
}

void FTGHPL(int chamber, int channel, int& pos) {
  pos = list_position("FTGHPL", chamber, channel, 2, "FTHF bank not found", ftl::kHf, ftl::kHp);
}

void FTGDAL(int chamber, int channel, int& pos) {
  pos = list_position("FTGDAL", chamber, channel, 1, "FTDL bank not found", ftl::kDl, ftl::kDc);
}

// The FL readout of a side: 16 ADC and 8 TDC channels in four quadrants
// (quadrant Q: ADC 4Q-3..4Q, TDC 2Q-1, 2Q), read from the raw FL banks or
// from the FL words of the dense data, calibrated, and stored with a summary
// of the side's first FK cluster in FLDA; the external constants file.
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "ffread/ffread.hpp"
#include "fortran/format.hpp"
#include "fortran/units.hpp"
#include "forward/fd/fd.hpp"
#include "forward/fd/fk.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using zebra::bank::down;
using zebra::bank::live;

int hi(int32_t w) { return static_cast<int>(static_cast<uint32_t>(w) >> 16); }
int lo(int32_t w) { return w & 0xFFFF; }

// The next n numbers of the file in free format, over as many lines as
// they take; false at the end of the file or on a word that is no number.
bool numbers(int lun, int n, std::vector<double>& out) {
  out.clear();
  std::string line;
  while (static_cast<int>(out.size()) < n) {
    if (fortran::uread_line(lun, line) != fortran::kIoOk) return false;
    std::istringstream is(line);
    std::string tok;
    while (static_cast<int>(out.size()) < n && is >> tok) {
      for (char& c : tok)
        if (c == 'd' || c == 'D') c = 'e';
      if (!tok.empty() && tok.back() == ',') tok.pop_back();
      char* end = nullptr;
      const double v = std::strtod(tok.c_str(), &end);
      if (end == tok.c_str() || *end != '\0') return false;
      out.push_back(v);
    }
  }
  return true;
}

// The bank at link j of sup, booked when missing.
int find_or_book(int sup, int j, const char* name, int nl, int nd, int iod) {
  int32_t l = down(sup, j), s = sup;
  if (!live(l)) MZBOOK(ixevent(), l, s, -j, name, nl, nl, nd, iod, 0);
  return l;
}

// The FL calibration header FLCS of a side, found again below FOC (the
// store may have moved it) and kept in /FDLINC/ word 13 + side.
int flcs(int side) {
  const int h = down(down(RCLINK.I(lk::kFOC), side), fd::kFL);
  FDLINC.I(13 + side) = live(h) ? h : 0;
  return FDLINC.I(13 + side);
}

// The calibration bank at link j of a side's FLCS (3 FLAC, 4 FLTC), kept
// in /FDLINC/; 0 without one.
int calibration(int side, int j) {
  const int h = flcs(side), l = live(h) && zebra::bank::ns(h) >= j ? down(h, j) : 0;
  FDCREF(fd::kFL, side, j, live(l) ? l : 0);
  return live(l) ? l : 0;
}

// A calibration bank of 16 reals at link j of a side's FLCS, in place of
// any there before.
int book_calibration(int side, int j, const char* name) {
  if (int32_t old = down(flcs(side), j); live(old)) MZDROP(ixstor(), old, " ");
  int32_t l = 0;
  MZBOOK(ixcons(), l, FDLINC.I(13 + side), -j, name, 0, 0, 16, 3, 0);
  FDCREF(fd::kFL, side, j, l);
  return l;
}

bool skip(int lun, int n) {
  std::string line;
  for (int k = 0; k < n; ++k)
    if (fortran::uread_line(lun, line) != fortran::kIoOk) return false;
  return true;
}

bool read_file(int lun, int& date, std::string& who) {
  std::string line;
  std::vector<double> v;
  if (!skip(lun, 2) || fortran::uread_line(lun, line) != fortran::kIoOk) return false;
  who = (line + std::string(30, ' ')).substr(0, 30);
  // The date is a whole number of at most nine digits; anything else is a damaged file.
  if (!numbers(lun, 2, v) || !(std::fabs(v[0]) < 1e9)) return false;
  date = static_cast<int>(v[0]);
  if (!skip(lun, 2)) return false;
  for (int s = 1; s <= 2; ++s) {
    if (!skip(lun, 1) || !numbers(lun, 16, v)) return false;
    for (int k = 0; k < 16; ++k) FLCAL.R(33 + 16 * (s - 1) + k) = static_cast<float>(v[k]);
  }
  if (!skip(lun, 1)) return false;
  for (int s = 1; s <= 2; ++s) {
    if (!skip(lun, 1) || !numbers(lun, 16, v)) return false;
    for (int k = 0; k < 16; ++k) FLCAL.R(1 + 16 * (s - 1) + k) = static_cast<float>(v[k]);
  }
  return true;
}

}  // namespace

void FLINI() {
  FLIOS.clear();
  FFKEY("FLIO", FLIOS.at(fdm::kFlUnit), 1, "INTEGER");
}

void FLSETR() {
  const int lun = FLIOS.I(fdm::kFlUnit);
  if (lun <= 0) return;
  fortran::OpenSpec spec;
  spec.status = fortran::FileStatus::Old;
  spec.action = fortran::FileAction::Read;
  int date = 0;
  std::string who;
  const bool ok = fortran::uopen(lun, spec) == fortran::kIoOk && read_file(lun, date, who);
  fortran::uclose(lun);
  if (!ok) return REPORT("FLSETR", 2, Severity::error, "Error reading in FL constants from ext. file");
  FLIOS.I(fdm::kFlRead) = 1;
  REPORT("FLSETR", 1, Severity::success,
         fortran::format(fortran::X(1), "FL constants: Last update ", fortran::I(6, date), " by ", fortran::A(who)));
}

void FLDGET(int q, int side, float* values, int& found) {
  for (int k = 0; k < 4; ++k) values[k] = -1.0f;
  found = 0;
  if (FDDATU.I(1) != CRO.I(cro::kRun) || FDDATU.I(2) != CRO.I(cro::kEvent)) {
    const int l = FDLINK.I(fdl::kFdd);
    if (!live(l)) return REPORT("FLDGET", 1, Severity::error, " LFDD link does not exist");
    int ok = 0;
    FDDUPK(CRO.I(cro::kRun), CRO.I(cro::kEvent), &IQ(l + 1), zebra::bank::nd(l), ok);
    if (!ok) return REPORT("FLDGET", 2, Severity::warning, " Could not UNPACK FD data");
  }
  if (q < 1 || q > 4 || side < 1 || side > 2)
    return REPORT("FLDGET", 1, Severity::error, "Bad parameters; quad 1-4, side 1-2 only");
  for (int k = 1; k <= FDDATU.I(2 + side) && k <= 8; ++k) {
    const int seed = FDDATU.I(4 + 8 * (side - 1) + k), opposite = (seed + 7) % 16 + 1;
    const int first = 405 + 64 * (side - 1) + 8 * (k - 1);
    int from = -1;
    if ((seed - 1) / 4 + 1 == q) from = first;
    else if ((opposite - 1) / 4 + 1 == q) from = first + 4;
    if (from < 0) continue;
    for (int m = 0; m < 4; ++m) values[m] = static_cast<float>(FDDATU.I(from + m));
    found = 1;
  }
}

void FLDATA(int side, float* adc, float* tdc, int& ok) {
  ok = 1;
  if (!live(RCLINK.I(lk::kDA)) || FDLINK.I(fdl::at(fdl::kRawSide, 1)) == 0 || FDLINK.I(fdl::at(fdl::kRawSide, 2)) == 0) {
    if (!live(FDLINK.I(fdl::kFdd))) {
      REPORT("FLDATA", 1, Severity::error, "no FL data, but FLDATA called!!");
      ok = 0;
      return;
    }
    for (int q = 1; q <= 4; ++q) {
      for (int k = 4 * q - 3; k <= 4 * q; ++k) adc[k - 1] = 0.0f;
      tdc[2 * q - 2] = tdc[2 * q - 1] = 0.0f;
      float v[4];
      int found = 0;
      FLDGET(q, side, v, found);
      if (!found) continue;
      adc[4 * q - 3] = v[0], tdc[2 * q - 2] = v[1], adc[4 * q - 1] = v[2], tdc[2 * q - 1] = v[3];
    }
    return;
  }
  const int fl = FDLINK.I(fdl::at(fdl::kFlRaw, side));
  FDLINK.I(51) = down(fl, 1), FDLINK.I(52) = down(fl, 2);
  if (const int a = FDLINK.I(51); live(a)) {
    for (int k = 1; k <= 8; ++k) {
      const int32_t w = zebra::bank::iword(a, k);
      adc[2 * k - 2] = static_cast<float>(hi(w)), adc[2 * k - 1] = static_cast<float>(lo(w));
    }
  } else {
    ok = 0;
    REPORT("FLDATA", 4, Severity::warning, "No raw ADC data bank");
  }
  if (const int t = FDLINK.I(52); live(t)) {
    for (int k = 1; k <= 4; ++k) {
      const int32_t w = zebra::bank::iword(t, k);
      tdc[2 * k - 2] = static_cast<float>(hi(w)), tdc[2 * k - 1] = static_cast<float>(lo(w));
    }
  } else {
    ok = 0;
    REPORT("FLDATA", 2, Severity::warning, "No raw TDC data bank");
  }
}

void FLCADF(int side) {
  for (int s = 1; s <= 2; ++s) {
    if ((side == 1 || side == 2) && s != side) continue;
    if (!live(flcs(s))) return REPORT("FLCADF", 1, Severity::error, "1991 FL calibration structure not booked");
    // Pedestals and offsets 0, gains and slopes 1.
    const int flac = book_calibration(s, 3, "FLAC");
    for (int k = 1; k <= 16; ++k) Q(flac + k) = k <= 8 ? 0.0f : 1.0f;
    const int fltc = book_calibration(s, 4, "FLTC");
    for (int k = 1; k <= 16; ++k) Q(fltc + k) = k <= 8 ? 0.0f : 1.0f;
  }
  REPORT("FLCADF", 2, Severity::success, "Created 1991 FL calibration structure.");
}

void FLGAIN(int side, float* adc, float* tdc) {
  const int s = side == 2 ? 2 : 1;
  int flac = calibration(s, 3), fltc = calibration(s, 4);
  if (!live(flac) || !live(fltc)) {
    REPORT("FLGAIN", 1, Severity::warning, "Cannot find 1991 FL calibration data: using defaults");
    FLCADF(s);
  } else if (zebra::bank::nd(flac) < 16 || zebra::bank::nd(fltc) < 16) {
    for (int j : {3, 4})
      if (int32_t l = down(flcs(s), j); live(l)) MZDROP(ixstor(), l, " ");
    REPORT("FLGAIN", 2, Severity::warning, "Wrong format for FL calibration banks: using defaults");
    FLCADF(s);
  }
  flac = calibration(s, 3), fltc = calibration(s, 4);
  if (FLIOS.I(fdm::kFlUnit) > 0 && FLIOS.I(fdm::kFlRead) == 1) {
    if (!live(flac) || !live(fltc))
      return REPORT("FLGAIN", 3, Severity::error, "1991 FL calibration structure not booked");
    for (int k = 1; k <= 16; ++k)
      Q(flac + k) = FLCAL.R(16 * (s - 1) + k), Q(fltc + k) = FLCAL.R(32 + 16 * (s - 1) + k);
  }
  if (live(flac)) {
    for (int k = 1; k <= 8; ++k) adc[2 * k - 1] = (adc[2 * k - 1] - Q(flac + k)) * Q(flac + 8 + k);
  } else {
    REPORT("FLGAIN", 4, Severity::error, "No FLAC calibration bank");
  }
  if (live(fltc)) {
    for (int k = 1; k <= 8; ++k) tdc[k - 1] = Q(fltc + 8 + k) * tdc[k - 1] - Q(fltc + k);
  } else {
    REPORT("FLGAIN", 5, Severity::error, "No FLTC calibration bank");
  }
}

void FLBAT(int side) {
  float w[30] = {};
  int ok = 0;
  FLDATA(side, w, w + 22, ok);
  if (ok) FLGAIN(side, w, w + 22);
  if (FKOUT.I(fko::kCount) > 0) {
    w[16] = fko::at(fko::kE, 1), w[17] = fko::at(fko::kPhi, 1), w[18] = fko::at(fko::kR, 1);
  }
  w[19] = static_cast<float>(FKOUT.I(fko::kCount));
  const int sb = FDLINK.I(fdl::at(fdl::kSide, side));
  if (!live(sb)) return;
  const int flpa = find_or_book(sb, 2, "FLPA", 5, 5, 2);
  FDLINK.I(fdl::at(fdl::kFl, side)) = flpa;
  const int flda = find_or_book(flpa, 1, "FLDA", 0, 30, 3);
  for (int k = 0; k < 30; ++k) Q(flda + 1 + k) = w[k];
}

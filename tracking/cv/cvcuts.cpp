// Track and hit cut sets: filled from a cut card, applied to the current
// track and its hits with counts per cut, and summarised at the job end.
#include <bit>
#include <cmath>
#include <string>

#include "tracking/cv/detail/cvtrack.hpp"

namespace {

using namespace cv::detail;

// Default limits of the 17 slots (minimum, maximum).
constexpr float kXcut[34] = {-0.17f, 0.17f, -1000, 1000, 0, 5, 0, 5, 6, 12, 6, 12, 4, 6, 4, 6, 0, 0,
                             0,      0,     -2.5f, 2.5f, -50, 50, 0, 63, -0.02f, 0.02f, -15, 15, 0, 0, 0, 0};

bool within(float v, const float* cut, int slot) { return cut[2 * slot - 2] <= v && v <= cut[2 * slot - 1]; }

// Count one test of a slot; false when the value is rejected.
bool test(float v, const float* cut, float* count, int slot) {
  count[2 * slot - 2] += 1;
  if (within(v, cut, slot)) return true;
  count[2 * slot - 1] += 1;
  return false;
}

// The anode azimuth of sector s from the wire-end azimuth group; false when the group cannot be used.
bool anode_azimuth(int s, float& phi) {
  const int lg = group(3);
  if (!gvalid(lg)) return false;
  phi = 0.5f * (par(lg, s, 1, 1) + par(lg, s, 1, 2));
  return true;
}

}  // namespace

void CVICUT(const int32_t* card, float* cut, int32_t* flags, float* count) {
  for (int k = 0; k < 34; ++k) cut[k] = kXcut[k], count[k] = 0;
  for (int k = 0; k < 4; ++k) flags[k] = 0;
  for (int t = 0; t < 17; ++t) {
    const std::string key = text4(card[3 * t]);
    if (key == "    ") break;
    const float lo = std::bit_cast<float>(card[3 * t + 1]), hi = std::bit_cast<float>(card[3 * t + 2]);
    struct Key {
      const char* name;
      int slot, flag;
    };
    static const Key keys[] = {{"PHI ", 1, 0},  {"APHI", 1, 1},  {"TANL", 2, 0}, {"ATAN", 2, 2}, {"CHIR", 3, 0},
                               {"CHIZ", 4, 0},  {"NRAX", 5, 0},  {"NZAX", 6, 0}, {"NRST", 7, 0}, {"NZST", 8, 0},
                               {"DIST", 11, 0}, {"ADIS", 11, 3}, {"ZED ", 12, 0}, {"AZED", 12, 4}, {"ADC ", 13, 0},
                               {"RESI", 14, 0}, {"RESZ", 15, 0}};
    const Key* found = nullptr;
    for (const auto& k : keys)
      if (key == k.name) found = &k;
    if (!found) {
      const std::string line = " " + key + " is not a recognised argument for a CVxCUTS card";
      print_line(line);
      report("CVICUT", 1, Severity::warning, line);
      continue;
    }
    cut[2 * found->slot - 2] = lo, cut[2 * found->slot - 1] = hi;
    if (found->flag) flags[found->flag - 1] = 1;
  }
}

void CVTCUT(const float* cut, const int32_t* flags, float* count, int& result) {
  result = 0;
  const int l = L(cvl::LCVTS);
  float anode = 0;
  if (l <= 0 || !live(l) || !anode_azimuth(IQ(l + 8), anode)) {
    print_line(" Track bank not found");
    report("CVTCUT", 1, Severity::warning, " Track bank not found");
    return;
  }
  float phi = Q(l + 12) - anode;
  if (flags[0]) phi = std::fabs(phi);
  const int l6 = link(l, 6);
  float tanl = -999.9f;
  if (live(l6)) tanl = flags[1] ? std::fabs(Q(l6 + 14)) : Q(l6 + 14);
  if (!test(phi, cut, count, 1) || !test(tanl, cut, count, 2) || !test(Q(l + 31), cut, count, 3) ||
      !test(Q(l + 32), cut, count, 4))
    return;
  auto counts = [&](int v, int slot) {
    const float lo = std::trunc(cut[2 * slot - 2]), hi = std::trunc(cut[2 * slot - 1]);
    const float c[2] = {lo, hi};
    count[2 * slot - 2] += 1;
    if (within(static_cast<float>(v), c, 1)) return true;
    count[2 * slot - 1] += 1;
    return false;
  };
  const int t = std::abs(IQ(l + 1));
  if (t == 1) {
    if (!counts(IQ(l + 4), 5) || !counts(IQ(l + 7), 6)) return;
  } else if (t == 2) {
    if (!counts(IQ(l + 4), 7) || !counts(IQ(l + 7), 8)) return;
  } else if (t >= 100) {
    if (!counts(IQ(l + 5), 5) || !counts(IQ(l + 6), 7)) return;
    const float lo = std::trunc(std::trunc(cut[10]) + std::trunc(cut[14]));
    const float hi = std::trunc(std::trunc(cut[11]) + std::trunc(cut[15]));
    count[10] += 1;
    const float v = static_cast<float>(IQ(l + 7));
    if (!(lo <= v && v <= hi)) {
      count[11] += 1;
      return;
    }
  }
  result = 1;
}

void CVHCUT(int ihit, const float* cut, const int32_t* flags, float* count, int& result) {
  result = 0;
  const int l = L(cvl::LCVTS);
  int lth = 0, lhd = 0, ltr = 0, lr3 = 0, lr4 = 0;
  bool ok = l > 0 && live(l) && ihit > 0;
  if (ok) {
    lth = L(cvl::LCVTH) = link(l, 1);
    lhd = live(lth) && ihit <= nl(lth) ? LQ(lth - ihit) : 0;
    L(cvl::LCVHD) = lhd;
    ok = live(lth) && live(lhd);
  }
  const bool own = ok && IQ(l + 1) >= -99 && IQ(l + 1) <= 99;
  float resi = 0, resz = 0;
  if (own) {
    ltr = L(cvl::LCVTR) = link(l, 2);
    lr3 = link(ltr, 3), lr4 = link(ltr, 4);
    ok = live(ltr) && live(lr3) && live(lr4) && ihit <= nd(lr3) && ihit <= nd(lr4);
    if (ok) resi = Q(lr3 + ihit), resz = Q(lr4 + ihit);
  }
  if (!ok) {
    const std::string line = fortran::format(
        " track bank problems - LCVTS,IHIT,LCVTH,LCVHD,LCVTR,LCVR3", ",LCVR4 =", fortran::I(8, l), fortran::I(8, ihit),
        fortran::I(8, lth), fortran::I(8, lhd), fortran::I(8, ltr), fortran::I(8, lr3), fortran::I(8, lr4));
    print_line(line);
    report("CVHCUT", 1, Severity::warning, line);
    return;
  }
  float dist = Q(lhd + 25), zed = Q(lhd + 18);
  if (flags[2]) dist = std::fabs(dist);
  if (flags[3]) zed = std::fabs(zed);
  if (!test(dist, cut, count, 11)) return;
  count[22] += 1;
  if (cut[22] > -99 || cut[23] < 99) {
    if (IQ(lhd + 2) == 0 || !within(zed, cut, 12)) {
      count[23] += 1;
      return;
    }
  }
  if (!test(Q(lhd + 17), cut, count, 13)) return;
  if (!own) {
    result = 1;
    return;
  }
  if (!test(resi, cut, count, 14) || !test(resz, cut, count, 15)) return;
  result = 1;
}

void CVFCUT(const std::string& title, const float* cut, const int32_t* flags, const float* count) {
  using fortran::F;
  auto line = [&](const char* label, int slot) {
    const float tested = count[2 * slot - 2], rejected = count[2 * slot - 1];
    print_line(fortran::format(label, F(10, 4, cut[2 * slot - 2]), F(10, 4, cut[2 * slot - 1]), "          ",
                               F(10, 0, rejected), F(10, 0, tested), F(10, 3, tested > 0 ? rejected / tested : 0.0f)));
  };
  const std::string head = " Quantity               Minimum   Maximum    Number Rejected    out of   Fraction";
  std::string t = title;
  t.resize(20, ' ');
  print_line(" ");
  print_line(" Track Cuts for the Processor - " + t);
  print_line(" ");
  print_line(head);
  line(flags[0] ? " ABS(Phi wrt anode)  " : " Phi wrt anode       ", 1);
  line(flags[1] ? " ABS(Tan lambda)     " : " Tan lambda          ", 2);
  line(" Chisq. p.d.f. r-phi ", 3);
  line(" Chisq. p.d.f. s-z   ", 4);
  line(" N r-phi hits axial  ", 5);
  line(" N z hits axial      ", 6);
  line(" N r-phi hits stereo ", 7);
  line(" N z hits stereo     ", 8);
  print_line(" ");
  print_line(" Hits Cuts for the Processor - " + t);
  print_line(" ");
  print_line(head);
  line(flags[2] ? " ABS(Drift distance) " : " Drift distance      ", 11);
  line(flags[3] ? " ABS(Global z)       " : " Global z            ", 12);
  line(" Pulse height        ", 13);
  line(" R-phi residual      ", 14);
  line(" S-Z residual        ", 15);
  print_line(" ");
}

// The updated calibration groups at the end of the job: the summary
// against the groups the job ran with, the card file and the database
// record of each sub-directory.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "calib/qo/qo.hpp"
#include "fortran/units.hpp"
#include "framework/iohd.hpp"
#include "framework/services.hpp"
#include "tracking/cv/cvcal.hpp"
#include "tracking/cv/detail/cvcal.hpp"
#include "tracking/cv/detail/cvutil.hpp"
#include "zebra/rz.hpp"

namespace {

using namespace cv::detail;
using fortran::F;
using fortran::I;

// A framed line: the text, then an asterisk in column 118.
void framed(std::string s) {
  // Longer text is cut and shorter text padded, so the closing asterisk stays in its column
  // whatever the caller passes.
  s.resize(117, ' ');
  s += '*';
  print_line(s);
}
void blank_frame() { framed(" *"); }

std::string title(int g) {
  // CVCNAM is indexed for groups 1 to 26; another number gives a blank title, still 25 characters
  // wide so that the text after it stays aligned.
  std::string t = g >= 1 && g <= 26 ? CVCNAM[g - 1] : "";
  t.resize(25, ' ');
  return t;
}

// Averages of the non-zero values of each parameter over the elements of
// a group; parameter 1 of groups 9 and 11 in absolute value.
std::vector<float> averages(int lg, int g) {
  const int np = gnpar(lg);
  std::vector<float> avg(static_cast<size_t>(std::max(np, 0)), 0.0f);
  if (np <= 0) return avg;
  // The first two data words of a group bank are its type and its parameter count; the values
  // start at word 3, stored entry by entry with np values each.
  const int nval = nd(lg) - 2;
  for (int p = 1; p <= np; ++p) {
    double sum = 0;
    int n = 0;
    // Stepping by np stays on one parameter: with np = 2, parameter 2 takes k = 2, 4, 6 and so on.
    for (int k = p; k <= nval; k += np) {
      float v = Q(lg + 2 + k);
      // The defaults of these two groups carry both signs and sum to zero (group 9 alternates
      // -0.0025 and 0.0025), so a signed average would hide their size.
      if (p == 1 && (g == 9 || g == 11)) v = std::fabs(v);
      if (v != 0) {
        sum += v;
        ++n;
      }
    }
    // Zeros count neither in the sum nor in n: 1, 0, 1 averages to 1. A parameter that is zero
    // throughout gives 0 instead of a division by zero.
    avg[static_cast<size_t>(p - 1)] = n > 0 ? static_cast<float>(sum / n) : 0.0f;
  }
  return avg;
}

// Parameter rows of at most ten values: label, then the values.
template <typename Fmt>
void rows(const std::string& label, int first, int last, Fmt fmt) {
  fortran::Line l;
  l << label;
  for (int p = first; p <= last; ++p) l << fmt(p);
  framed(l.str());
}

// Measures the change in two ways: by the averages of the stored values, and by the share of wires
// in each class of relative change. It reads the sector layout through the CVCT link, which CVFUSM
// sets before calling it.
void compare(int g, int lold, int lnew) {
  const int np = gnpar(lold), nn = gnpar(lnew), nmax = std::max(np, nn);
  const std::vector<float> aold = averages(lold, g), anew = averages(lnew, g);
  std::vector<float> pct(static_cast<size_t>(nmax), 0.0f);
  for (int p = 1; p <= nmax; ++p) {
    float& c = pct[static_cast<size_t>(p - 1)];
    // A parameter that the new group lacks shows 0 percent, one that the old group lacked shows
    // 100. Both tests must come before the averages are indexed, since each vector is only as long
    // as its own group's parameter count.
    if (p > nn) c = 0;
    else if (p > np) c = 100;
    else {
      // Averages of 2.0 and 2.5 give 25 percent. A zero old average is caught before the division
      // and reads 100 unless the new one is zero too.
      const float o = aold[static_cast<size_t>(p - 1)], n = anew[static_cast<size_t>(p - 1)];
      if (o == n) c = 0;
      else if (o == 0) c = 100;
      else c = 100 * std::fabs(n - o) / std::fabs(o);
    }
  }
  // Change classes over every sector-wire pair of the job's structure.
  std::vector<std::array<double, 7>> cls(static_cast<size_t>(nmax), std::array<double, 7>{});
  const int lct = L(cvl::LCVCT);
  const int nsect = std::min<int>(IQ(lct + 1), 72);
  int elements = 0;
  for (int s = 1; s <= nsect; ++s) {
    // Word 1 of CVCT is the number of sectors and the words after it the wires of each. The layout
    // of CVCADF gives 36 * 12 + 36 * 6 = 648 elements.
    const int nw = IQ(lct + 1 + s);
    for (int w = 1; w <= nw; ++w) {
      ++elements;
      for (int p = 1; p <= nmax; ++p) {
        // The count is by wire and not by stored value, so an entry shared by many wires weighs as
        // often as wires use it.
        const float o = p <= np ? par(lold, s, w, p) : 0.0f, n = p <= nn ? par(lnew, s, w, p) : 0.0f;
        int c = 0;
        // Class 0 is unchanged or dropped; class 6 takes added parameters and a change away from
        // zero, for which no ratio exists.
        if (p > nn || (p <= np && o == n)) c = 0;
        else if (p > np || o == 0) c = 6;
        else {
          const double r = std::fabs((static_cast<double>(n) - o) / o);
          // The lower edge belongs to the class: 2.0 to 2.06 is r = 0.03, class 2, and a value
          // that doubles has r = 1, class 6. These limits must agree with the percentages printed
          // below.
          c = r >= 1 ? 6 : r < 0.01 ? 1 : r < 0.05 ? 2 : r < 0.1 ? 3 : r < 0.5 ? 4 : 5;
        }
        cls[static_cast<size_t>(p - 1)][static_cast<size_t>(c)] += 1;
      }
    }
  }
  auto frac = [&](int p, int c) {
    return elements > 0 ? cls[static_cast<size_t>(p - 1)][static_cast<size_t>(c)] / elements : 0.0;
  };
  // Ten parameters to a block; a group with more gets further blocks.
  for (int first = 1; first <= nmax; first += 10) {
    // A group of 30 parameters prints as 1-10, 11-20 and 21-30.
    const int last = std::min(nmax, first + 9);
    rows(" * Parameter number                  ", first, last, [](int p) { return I(8, p); });
    fortran::Line lo, ln;
    lo << " * Average values of old parameters  ";
    // The block runs to the larger of the two counts, but aold holds np values, so the row stops
    // there and framed pads the rest. The row of new averages stops at nn for the same reason.
    for (int p = first; p <= last && p <= np; ++p) lo << F(8, 4, aold[static_cast<size_t>(p - 1)]);
    framed(lo.str());
    ln << " * Average values of new parameters  ";
    for (int p = first; p <= last && p <= nn; ++p) ln << F(8, 4, anew[static_cast<size_t>(p - 1)]);
    framed(ln.str());
    fortran::Line lp;
    lp << " * Average percentage change          ";
    for (int p = first; p <= last; ++p) lp << F(7, 2, pct[static_cast<size_t>(p - 1)]) << "%";
    framed(lp.str());
    rows(" * Fraction unchanged                ", first, last, [&](int p) { return F(8, 4, frac(p, 0)); });
    rows(fortran::format(" * Fraction changed by      <", F(5, 1, 1.0), "%  "), first, last,
         [&](int p) { return F(8, 4, frac(p, 1)); });
    const double edges[5] = {1.0, 5.0, 10.0, 50.0, 100.0};
    // Class c lies between edges[c - 2] and edges[c - 1]: class 2 is 1 to 5 percent, class 5 is 50
    // to 100.
    for (int c = 2; c <= 5; ++c)
      rows(fortran::format(" * Fraction changed by ", F(5, 1, edges[c - 2]), "-", F(5, 1, edges[c - 1]), "%  "), first,
           last, [&](int p) { return F(8, 4, frac(p, c)); });
    rows(fortran::format(" * Fraction changed by      >", F(5, 1, 100.0), "%  "), first, last,
         [&](int p) { return F(8, 4, frac(p, 6)); });
    blank_frame();
  }
}

void new_group(int g, int lnew) {
  const int nn = gnpar(lnew);
  const std::vector<float> anew = averages(lnew, g);
  for (int first = 1; first <= nn; first += 10) {
    const int last = std::min(nn, first + 9);
    rows(" * Parameter number                  ", first, last, [](int p) { return I(8, p); });
    rows(" * Average values of new parameters  ", first, last,
         [&](int p) { return F(8, 4, anew[static_cast<size_t>(p - 1)]); });
  }
}

}  // namespace

void CVFUSM() {
  // compare takes the structure from this link, so it has to be set before the loop over the
  // groups.
  const int lct = L(cvl::LCVCT) = cvct();
  const int lds = cvds();
  if (!live(lct) || !live(lds)) return;
  print_line(" " + std::string(117, '*'));
  blank_frame();
  framed(" *" + std::string(44, ' ') + "CV Calibration Update Summary");
  blank_frame();
  const int nct = nl(lct), nds = nl(lds);
  for (int g = 1; g <= std::max(nct, nds); ++g) {
    const int lold = g <= nct ? LQ(lct - g) : 0, lnew = g <= nds ? LQ(lds - g) : 0;
    const auto line = [&](const char* what, bool named) {
      framed(fortran::format(" * Group", I(3, g), " ", named ? title(g) : std::string(25, ' '), what));
    };
    // An empty slot in CVDS means that the job produced no update, so the group it ran with counts
    // as unchanged. This is tested first because lnew is set to 0 beyond the links of CVDS.
    if (g > nds || (lold > 0 && lnew <= 0)) {
      line(" - is unchanged", true);
    } else if (lnew > 0 && (g > nct || lold <= 0)) {
      line(" - is new", false);
      new_group(g, lnew);
    } else if (lold <= 0 && lnew <= 0) {
      // A slot beyond the job's groups with nothing in it has no line.
      if (g > nct) continue;
      line(" - no longer exists", true);
    } else {
      line(" - has been updated", true);
      compare(g, lold, lnew);
    }
    blank_frame();
  }
  print_line(" " + std::string(117, '*'));
}

void CVFUFL() {
  // A unit number below 1 turns the card file off.
  const int lun = zebra::bank::int_part(CVFFRD.R(cvf::CVCUPFL));
  if (lun < 1) return;
  const int lds = cvds();
  if (!live(lds)) {
    report("CVFUFL", 2, Severity::error, "No CVDS bank present");
    return;
  }
  // The unit of a stream's file (an event output, the input, a database)
  // would take the cards into that file.
  if (const int lf = io::file_on_unit(lun); lf > 0) {
    report("CVFUFL", 5, Severity::error,
           fortran::format("Unit", I(4, lun), " is the unit of the *FILE card of ", io::file_name(lf),
                           ": no card file written"));
    return;
  }
  // A unit that no card opened writes its own file, fort.N.
  if (!fortran::uopened(lun)) {
    const std::string name = "fort." + std::to_string(lun);
    if (services.open_text_output(lun) != fortran::kIoOk) {
      report("CVFUFL", 3, Severity::error,
             fortran::format("Unit", I(4, lun), " not open and ", name, " not writable: no card file written"));
      return;
    }
    report("CVFUFL", 4, Severity::info,
           fortran::format("Unit", I(4, lun), " not open: updated calibration written to ", name));
  }
  // The heading waits for the first live group, so a CVDS bank without groups leaves no heading in
  // the file.
  bool head = false;
  for (int g = 1; g <= nl(lds); ++g) {
    const int lg = LQ(lds - g);
    if (!live(lg)) continue;
    if (!head) {
      const int version = CRVER.I(4 * (crver_group("CV") - 1) + 1);
      const int nds = nd(lds);
      fortran::uwrite_line(lun, "*");
      fortran::uwrite_line(lun, "* CV Updated Calibration Constants");
      fortran::uwrite_line(lun, fortran::format("* Written by CV", I(3, version), " on ", I(6, CRO.I(cro::kJobDate)),
                                                "/", I(6, CRO.I(cro::kJobTime))));
      // Events and run range are the first three data words of CVDS; a bank too short for one of
      // them prints 0 in its place.
      fortran::uwrite_line(lun, fortran::format("* Using ", I(8, nds >= 3 ? IQ(lds + 3) : 0), " events from runs",
                                                I(6, nds >= 1 ? IQ(lds + 1) : 0), " to",
                                                I(6, nds >= 2 ? IQ(lds + 2) : 0)));
      fortran::uwrite_line(lun, "*");
      head = true;
    }
    // CardFile::header in CVCAFL reads this line back as its first three runs of digits. The
    // quoted words must therefore stay free of digits, and the title has to follow the numbers.
    fortran::uwrite_line(lun, fortran::format(" 'Group' ", I(3, g), " 'Type' ", I(3, IQ(lg + 1)), " 'Npar' ",
                                              I(3, IQ(lg + 2)), fortran::X(5), title(g)));
    const int n = nd(lg);
    // Six values of 12 columns make 72, inside the 80 columns that the card reader keeps of a
    // line.
    for (int k = 3; k <= n; k += 6) {
      fortran::Line l;
      for (int j = k; j < k + 6 && j <= n; ++j) l << F(12, 6, Q(lg + j));
      fortran::uwrite_line(lun, l.str());
    }
    report("CVFUFL", 1, Severity::info,
           fortran::format("Updated calibration group", I(3, g), " written on unit", I(4, lun)));
  }
}

void CVFURZ() {
  std::string top = RCHTOP[24];
  // Padding to four characters makes an empty and a blank name compare alike; either one turns the
  // database output off.
  top.resize(4, ' ');
  if (top == "    ") return;
  const int cro_word[3] = {cro::kExperiment, cro::kRun, cro::kEvent};
  // Validity words 4 to 6 that are negative take the job's experiment, run and event. They are
  // written back to the card common, so later readers see the filled values.
  for (int i = 3; i < 6; ++i)
    if (CVFFRD.R(cvf::CVVALID + i) < 0)
      CVFFRD.R(cvf::CVVALID + i) = static_cast<float>(CRO.I(cro_word[i - 3])) + 0.1f;
  int32_t keys[9] = {};
  // The 0.1 guards the truncation: a 12 held as 11.9999 still becomes key 12. Keys 8 and 9 stay 0.
  for (int i = 0; i < 7; ++i) keys[i] = zebra::bank::int_part(CVFFRD.R(cvf::CVVALID + i) + 0.1f);
  CVCOUT(top, keys, keys[0] != keys[3] ? "IB" : ".B");
}

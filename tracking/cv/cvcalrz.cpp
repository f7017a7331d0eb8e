// The updated calibration groups into the calibration database: one
// directory bank per sub-directory CV01-CV11 of //TOP/CVOF, written as a
// base record or as a partial record against the valid one.
#include <string>
#include <vector>

#include "calib/qo/qo.hpp"
#include "tracking/cv/cvcal.hpp"
#include "tracking/cv/detail/cvcal.hpp"
#include "tracking/cv/detail/cvutil.hpp"
#include "zebra/rz.hpp"

namespace {

using namespace cv::detail;
using fortran::I;

constexpr int kDirs = 11;
// Groups of each sub-directory, link by link.
const std::vector<int> kGroups[kDirs] = {
    {1, 2, 3, 4}, {5}, {6, 7}, {8, 9, 10, 11, 12, 13, 14, 19, 20, 21, 22}, {15}, {16}, {17}, {18}, {23}, {24}, {25, 26},
};

// /CVINCO/ of the writer: 1-2 system words, 3 CVTP, 4 the current CVIT or
// a record read back, 5 the current group bank.
fortran::Common<5> CVINCO;

// Sub-directory and link of group g (0, 0 when not assigned).
void place_of(int g, int& dir, int& lk) {
  dir = lk = 0;
  for (int i = 0; i < kDirs; ++i)
    for (size_t k = 0; k < kGroups[i].size(); ++k)
      if (kGroups[i][k] == g) {
        dir = i + 1;
        lk = static_cast<int>(k) + 1;
      }
}

std::string sub_path(const std::string& base, int i) {
  return base + "/CV" + std::string(1, static_cast<char>('0' + i / 10)) + static_cast<char>('0' + i % 10);
}

bool exists(const std::string& path) {
  RZCDIR(path, "Q");
  return IQUEST(1) == 0;
}

// The sub-directory names of the current directory; the count may exceed max.
int list(int max, std::vector<std::string>& names) {
  names.clear();
  int n = 0;
  RZRDIR(max, names, n);
  for (std::string& s : names) s.resize(4, ' ');
  return n;
}

void done() {
  if (CVINCO.I(3) > 0) MZDROP(ixstor(), CVINCO.I(3), " ");
  CVINCO.I(3) = 0;
  CVINCO.I(1) = 0;
}

}  // namespace

void CVCOUT(const std::string& chtop, const int32_t* key7, const std::string& chopt) {
  int32_t keys[9] = {};
  for (int i = 0; i < 7; ++i) keys[i] = key7[i];
  MZLINT(ixstor(), "/CVINCO/", CVINCO.I(1), CVINCO.I(3), CVINCO.I(5));
  CVINCO.I(3) = CVINCO.I(4) = CVINCO.I(5) = 0;
  const bool full = chopt.find('F') != std::string::npos, base_opt = chopt.find('B') != std::string::npos;
  bool dirflg[kDirs + 1] = {};
  bool base = false;
  int lds = cvds();
  if (!live(lds)) {
    report("CVCOUT", 14, Severity::warning, " There is no DAS bank present.");
    if (!full || !live(RCLINK.I(lk::kDAS))) {
      CVINCO.I(1) = 0;
      return;
    }
    MZBOOK(ixstat(), L(cvl::LCVDS), RCLINK.I(lk::kDAS), -1, "CVDS", 26, 26, 3, CVZBIO.I(12), 0);
    lds = L(cvl::LCVDS);
  }
  if (full) {
    for (int i = 1; i <= kDirs; ++i) dirflg[i] = true;
    base = true;
  } else {
    bool any = false;
    for (int g = 1; g <= nl(lds); ++g) any = any || LQ(lds - g) > 0;
    if (!any) {
      report("CVCOUT", 12, Severity::warning, " There is no update structure.");
      CVINCO.I(1) = 0;
      return;
    }
    base = base_opt;
  }
  L(cvl::LCVCT) = cvct();

  std::string top = chtop;
  top.resize(4, ' ');
  while (!top.empty() && top.back() == ' ') top.pop_back();
  const std::string dir = "//" + top + "/CVOF";
  if (!exists(dir)) {
    report("CVCOUT", 1, Severity::warning, " CV directory structure now lifted ");
    base = true;
  } else {
    std::vector<std::string> names;
    int n = list(21, names);
    if (n > 20) {
      report("CVCOUT", 2, Severity::error, " CV directory structure now lifted ");
      CVINCO.I(1) = 0;
      return;
    }
    if (n <= 10) {
      // Every missing one of CV01-CV11, whichever the present ones are.
      for (int i = 1; i <= kDirs; ++i) {
        if (exists(sub_path(dir, i))) continue;
        dirflg[i] = true;
        QOADR(sub_path(dir, i), " ");
      }
      exists(dir);
      list(20, names);
      report("CVCOUT", 11, Severity::warning, " Too few directories for required mapping. ");
      base = true;
    } else if (!base) {
      for (int i = 1; i <= kDirs; ++i) {
        CVINCO.I(4) = 0;
        QOFLAG.I(qoflag::kReadLast) = 0;
        // By its name: the listing gives the directories in the order they were made.
        cv::database().get(ixstat(), CVINCO.I(4), 2, sub_path(dir, i), keys, "NSE");
        const int lrec = CVINCO.I(4);
        if (QOFLAG.I(qoflag::kReadLast) != 1 || !live(lrec)) {
          dirflg[i] = true;
          report("CVCOUT", 8, Severity::warning, " No old record found ");
          base = true;
        } else {
          QOFLAG.I(qoflag::kReadLast) = 0;
          const int want = static_cast<int>(kGroups[i - 1].size());
          if (nl(lrec) != want) {
            dirflg[i] = true;
            report("CVCOUT", 9, Severity::warning,
                   fortran::format(" No. of banks in directory different to requested: ", " now - ", I(4, want),
                                   " before - ", I(4, nl(lrec))));
            base = true;
          } else {
            for (int k = 1; k <= want; ++k)
              if (k > nd(lrec) || IQ(lrec + k) != kGroups[i - 1][static_cast<size_t>(k - 1)]) {
                dirflg[i] = true;
                report("CVCOUT", 10, Severity::warning, " Mapping has changed. ");
                base = true;
                break;
              }
          }
        }
        // The record read back was only for the checks.
        if (live(CVINCO.I(4))) MZDROP(ixstor(), CVINCO.I(4), " ");
        CVINCO.I(4) = 0;
      }
    }
  }
  report("CVCOUT", base ? 6 : 7, Severity::info, base ? " A base record will be written " : " A partial record will be written ");

  // The directory banks.
  MZBOOK(ixstat(), CVINCO.I(3), CVINCO.I(3), 2, "CVTP", kDirs, kDirs, 0, 2, 0);
  for (int i = 1; i <= kDirs; ++i) {
    const int n = static_cast<int>(kGroups[i - 1].size());
    int32_t l = 0;
    MZBOOK(ixstat(), l, CVINCO.I(3), -i, "CVIT", n, n, n, 2, 0);
  }
  lds = cvds();
  if (nl(lds) != 26)
    report("CVCOUT", 3, Severity::warning,
           fortran::format(" Number of update ", I(4, nl(lds)), " and calibration groups ", I(4, 26), " differ."));
  for (int g = 1; g <= 26; ++g) {
    int i = 0, k = 0;
    place_of(g, i, k);
    const int lit = link(CVINCO.I(3), i);
    IQ(lit + k) = g;
    lds = cvds();
    if (g <= nl(lds) && LQ(lds - g) > 0) {
      CVINCO.I(4) = lit;
      ZSHUNT(ixstor(), LQ(lds - g), CVINCO.I(4), -k, 0);
      dirflg[i] = true;
    }
  }
  if (base) {
    for (int g = 1; g <= 26; ++g) {
      int i = 0, k = 0;
      place_of(g, i, k);
      if (!dirflg[i] || LQ(link(CVINCO.I(3), i) - k) > 0) continue;
      CVINCO.I(5) = group(g);
      if (!live(CVINCO.I(5))) {
        report("CVCOUT", 13, Severity::warning, fortran::format(" There is no calibration bank for group ", I(2, g), "."));
        continue;
      }
      CVINCO.I(4) = link(CVINCO.I(3), i);
      MZCOPY(ixcons(), CVINCO.I(5), ixstat(), CVINCO.I(4), -k, " ");
    }
  }
  for (int i = 1; i <= kDirs; ++i) {
    if (!dirflg[i]) continue;
    const std::string path = sub_path(dir, i);
    if (!exists(path)) QOADR(path, " ");
    const int lit = link(CVINCO.I(3), i);
    if (base)
      QOPUT(ixstat(), lit, path, keys, chopt);
    else
      QOPUP(ixstat(), lit, path, keys, chopt);
    if (QOFLAG.I(qoflag::kError) == 0) QOFLAG.I(qoflag::kReadLast) = 1;
  }
  done();
}

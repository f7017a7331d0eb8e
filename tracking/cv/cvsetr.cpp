// The CV options bank tree (CVC with its CVC1 and CVC2 banks), the job's
// statistics banks CVS and CVDS, the calibration group names and the
// options printout.
#include "hbook/hbook.hpp"
#include "tracking/cv/detail/cvutil.hpp"

namespace {

using namespace cv::detail;

constexpr const char* kScrewed = "CV Constants bank structure screwed up";

// CVC1 of each process: links, data words, integer (true) or real.
struct Opt {
  int nl, nd;
  bool integer;
};
const Opt kOpt[14] = {
    {3, 3, true}, {5, 5, true}, {2, 2, true}, {0, 20, false}, {0, 4, false}, {0, 4, false}, {0, 4, false},
    {0, 0, false}, {0, 0, false}, {0, 0, false}, {6, 6, true}, {0, 10, false}, {0, 4, false}, {0, 0, false},
};

const char* kNames[26] = {
    "Radial wire positions", "Z of wire ends",    "Phi of anode planes",   "Wire staggers",
    "MRS transformation",    "Nominal resolutions", "Status of wires",     "Z calibration",
    "Wire bowing",           "Clock calibration", "Relative T0",           "Global T0",
    "Time to distance",      "Lorentz angle",     "CBA/Channel/Crate",     "Standard T0 values",
    "Sector T0 values",      "Wire T0 values",    "Second hit T0 correction", "Density correction",
    "Track-angle correction", "z-shift correction", "Global linear velocity", "Wire-by-wire velocity",
    "Internal 2nd hit",      "CT 2nd hits correction",
};

bool book_cvc2(int k, int j, int n) {
  int l1 = options(k);
  if (l1 <= 0) return false;
  int32_t l = 0;
  MZBOOK(ixcons(), l, l1, -j, "CVC2", 0, 0, n, 3, 0);
  return true;
}

void copy_card(int lbank, int word, int n) {
  for (int i = 1; i <= n && i <= nd(lbank); ++i) Q(lbank + i) = CVFFRD.R(word + i - 1);
}

// Sub-process card into the integer words of CVC1 of process k.
void sub_card(int k, int word, int n, std::initializer_list<const char*> keys, std::initializer_list<int> defaults,
              const char* card, int code, bool& dir) {
  int l1 = options(k);
  for (int i = 1; i <= n; ++i) {
    std::string w = text4(CVFFRD.I(word + i - 1));
    if (w == "    ") {
      if (i == 1) {
        int j = 1;
        for (int d : defaults) {
          if (d > 0) IQ(l1 + j) = d;
          ++j;
        }
      }
      return;
    }
    int j = 1;
    bool found = false;
    for (const char* key : keys) {
      if (w == key) {
        IQ(l1 + j) = i;
        found = true;
        if (k == 11) {
          if (j == 2 && zebra::bank::int_part(CVFFRD.R(cvf::CVUGLO + 2)) != 3) dir = true;
          if (j == 3 || j == 5) dir = true;
        }
        break;
      }
      ++j;
    }
    if (!found)
      report("CVSFFO", code, Severity::warning, " " + w + " is not a recognised argument for a " + card + " card");
  }
}

void print_sub(int lc2, const char* title) {
  if (*title) print_line(title);
  if (lc2 > 0 && nd(lc2) > 0) print_values(&Q(lc2 + 1), nd(lc2));
}

}  // namespace

void cv::detail::print_values(const float* v, int n) {
  for (int i = 0; i < n; i += 8) {
    fortran::Line line;
    line << " ";
    for (int j = i; j < i + 8 && j < n; ++j) line << fortran::F(10, 4, v[j]);
    print_line(line.str());
  }
}

void CVSCRO() {
  int32_t& lc = LCVC();
  if (live(lc)) {
    report("CVSCRO", 1, Severity::warning, "Bank CVC already exists - will be dropped and recreated");
    MZDROP(ixstor(), lc, " ");
    lc = 0;
  }
  int lcdc = RCLINK.I(lk::kCDC);
  if (!live(lcdc)) {
    report("CVSCRO", 2, Severity::error, kScrewed);
    CVKILL(2);
    return;
  }
  MZBOOK(ixcons(), lc, RCLINK.I(lk::kCDC), -1, "CVC ", 20, 20, 20, CVZBIO.I(11), 0);
  for (int k : {1, 2, 3, 11, 4, 5, 6, 7, 8, 9, 10, 12, 13}) {
    const Opt& o = kOpt[k - 1];
    int32_t l = 0;
    MZBOOK(ixcons(), l, LCVC(), -k, "CVC1", o.nl, o.nl, o.nd, o.integer ? CVZBIO.I(11) : 3, 0);
  }
  bool ok = book_cvc2(1, 2, 72) && book_cvc2(1, 1, 4);
  const int patr[5] = {14, 12, 12, 12, 15};
  for (int j = 1; j <= 5 && ok; ++j) ok = book_cvc2(2, j, patr[j - 1]);
  ok = ok && book_cvc2(3, 1, 6);
  for (int j = 1; j <= 6 && ok; ++j) ok = book_cvc2(11, j, 10);
  if (!ok) {
    report("CVSCRO", 2, Severity::error, kScrewed);
    CVKILL(2);
    return;
  }

  // Statistics top and the update holder.
  int32_t& ls = LCVS();
  if (live(ls)) {
    report("CVSCRO", 3, Severity::warning, "Bank CVS already exists - will be dropped and recreated");
    MZDROP(ixstor(), ls, " ");
    ls = 0;
  }
  if (live(RCLINK.I(lk::kCDS))) MZBOOK(ixstat(), ls, RCLINK.I(lk::kCDS), -1, "CVS ", 5, 5, 0, 2, 0);
  if (live(RCLINK.I(lk::kDAS)))
    MZBOOK(ixstat(), L(cvl::LCVDS), RCLINK.I(lk::kDAS), -1, "CVDS", 26, 26, 3, CVZBIO.I(12), 0);
  for (int g = 0; g < 26; ++g) {
    CVCNAM[g] = kNames[g];
    CVCNAM[g].resize(25, ' ');
  }
}

void CVSFFO() {
  bool dir = false;
  int lc = LCVC();
  bool ok = live(lc);
  if (ok) {
    for (int p = 1; p <= 20; ++p) {
      std::string w = text4(CVFFRD.I(cvf::CV + p - 1));
      if (w == "    ") {
        if (p == 1)
          for (int pos = 1; int k : {1, 2, 7, 4, 14}) IQ(lc + k) = IQ(lc + k) * 100 + pos++;
        break;
      }
      int k = 0;
      for (int j = 1; j <= 14; ++j)
        if (w == cv::processes()[j].keyword) k = j;
      if (k == 0) {
        report("CVSFFO", 3, Severity::warning, " " + w + " is not a recognised argument for a CV card");
        continue;
      }
      IQ(lc + k) = IQ(lc + k) * 100 + p;
      if (k == 4) dir = true;
      if (k == 9 && CVFFRD.R(cvf::CVMONI + 1) != 0) dir = true;
      if (k == 10 && CVFFRD.R(cvf::CVANAL + 2) != 0) dir = true;
    }
    ok = options(2) > 0 && options(3) > 0 && options(11) > 0 && options(1) > 0;
  }
  if (ok) {
    sub_card(2, cvf::CVPATR, 4, {"PATC", "PAT3", "PADD", "PMRG"}, {1, 0, 2, 0}, "CVPATR", 4, dir);
    sub_card(3, cvf::CVMATC, 2, {"MMAS", "MCOP"}, {1, 2}, "CVMATC", 5, dir);
    sub_card(11, cvf::CVCAUP, 6, {"UBOW", "UGLO", "UMRS", "UVEL", "UZED", "USTE"}, {0, 0, 0, 0, 0, 0}, "CVCAUP", 6,
             dir);
    sub_card(1, cvf::CVHITS, 3, {"HITI", "HSTA", "HALL"}, {1, 2, 3}, "CVHITS", 7, dir);

    struct Copy {
      int k, j, word, n;  // j = 0: the CVC1 bank itself
    };
    const Copy copies[] = {
        {6, 0, cvf::CVDUMH, 4},  {5, 0, cvf::CVDUMR, 4},  {7, 0, cvf::CVDUMT, 4},   {4, 0, cvf::CVUSER, 20},
        {12, 0, cvf::CVTCOR, 10}, {13, 0, cvf::CVZRLT, 4}, {1, 1, cvf::CVHITI, 4},   {2, 1, cvf::CVPATC, 14},
        {2, 2, cvf::CVPAT3, 12}, {2, 3, cvf::CVPADD, 12}, {2, 4, cvf::CVPMRG, 12},  {2, 5, cvf::CVPFIT, 15},
        {3, 1, cvf::CVMMAS, 6},  {11, 1, cvf::CVUBOW, 10}, {11, 2, cvf::CVUGLO, 10}, {11, 3, cvf::CVUMRS, 10},
        {11, 4, cvf::CVUVEL, 10}, {11, 5, cvf::CVUZED, 10}, {11, 6, cvf::CVUSTE, 10},
    };
    for (const Copy& c : copies) {
      int l = options(c.k);
      if (c.j > 0) l = link(l, c.j);
      if (l <= 0) {
        ok = false;
        break;
      }
      copy_card(l, c.word, c.n);
    }
  }
  if (ok) {
    int lsw = link(options(1), 2);
    if (lsw <= 0) {
      ok = false;
    } else {
      for (int i = 1; i <= 72; ++i) Q(lsw + i) = 1.0f;
      for (int k = 1; k <= 5; ++k) {
        int first = zebra::bank::int_part(CVFFRD.R(cvf::CVHSOFF + 2 * k - 2));
        int last = zebra::bank::int_part(CVFFRD.R(cvf::CVHSOFF + 2 * k - 1));
        if (first == -1 && last == -1) break;
        if (first >= 1 && first <= 72 && last >= 1 && last <= 72) {
          for (int i = first; i <= last; ++i) Q(lsw + i) = 0.0f;
        } else {
          report("CVSFFO", 2, Severity::warning,
                 fortran::format("Sectors ", fortran::I(4, first), fortran::I(4, last), " out of range on CVHSOFF card"));
        }
      }
    }
  }
  if (!ok) {
    report("CVSFFO", 1, Severity::error, kScrewed);
    CVKILL(2);
  }
  if (dir) {
    std::string top = "//PAWC";
    HCDIR(top, " ");
    HMDIR("CV", " ");
  }
}

void CVDUMO(int level) {
  int lc = LCVC();
  if (!live(lc)) {
    report("CVDUMO", 1, Severity::error, kScrewed);
    CVKILL(2);
    return;
  }
  if (level == 2) {
    DZSHOW("CV Options Structure", ixstor(), lc, "V", 0, 0, 0, 0);
    return;
  }
  if (level != 1) return;
  print_line("CV Processor options for this job :");
  // Sub-process lines of a compound process, in their order.
  auto subs = [](int k, std::initializer_list<const char*> titles) {
    int l1 = options(k);
    for (int i = 1; i <= nd(l1); ++i) {
      int j = 1;
      for (const char* t : titles) {
        if (IQ(l1 + j) == i) {
          print_line(t);
          int l2 = link(l1, j);
          if (k == 1 && j == 3) l2 = 0;
          if (l2 > 0 && nd(l2) > 0) print_values(&Q(l2 + 1), nd(l2));
        }
        ++j;
      }
    }
  };
  const char* titles[15] = {"",
                            " The CV Hits Process",
                            " The CV Pattern Recognition Process",
                            " The CV Matching Process",
                            " The CV User Process",
                            " The CV Dump Raw Data Process",
                            " The CV Dump Hits Process",
                            " The CV Dump Tracks Process",
                            " The CV Histogram Process",
                            " The CV Monitor Process",
                            " The CV Analysis Process",
                            " The CV Calibration Update Process",
                            " The CV Drift Time Correction Process",
                            " The CV z/r LUT Calculation Process",
                            ""};
  for (int p = 1; p <= nd(lc); ++p) {
    for (int k = 1; k <= 13; ++k) {
      if (IQ(lc + k) % 100 != p) continue;
      print_line(titles[k]);
      switch (k) {
        case 1:
          subs(1, {"  - Hit Initialization", "  - Hit Status", "  - Hit Calibration"});
          break;
        case 2:
          subs(2, {"  - CUTE Pattern Recognition", "  - 3-D Pattern Recognition Process",
                   "  - Hit Adding Pattern Recognition Process", "  - Track Merging Pattern Recognition Process"});
          print_sub(link(options(2), 5), "  - General Track Fitting Parameters ");
          break;
        case 3:
          // The matching's own values (CVMMAS), not its two position words.
          print_sub(link(options(3), 1), "");
          break;
        case 11:
          subs(11, {"  - Bowing Update Process", "  - Global T0 Update Process", "  - MRS Update Process",
                    "  - Drift Velocity Update Process", "  - Zed Calibration Update Process",
                    "  - Stereo Drift Velocity Calibration Update Process"});
          break;
        case 4: case 5: case 6: case 7: case 12: case 13: {
          int l1 = options(k);
          if (nd(l1) > 0) print_values(&Q(l1 + 1), nd(l1));
          break;
        }
        default:
          break;
      }
    }
  }
}

// Printouts of the CV tracks: one track by its identifier, the DUMT process
// for selected records and the debug printout after the CV processes.
#include "tracking/cv/detail/cvtrack.hpp"
#include "fortran/job_state.hpp"

namespace {

using namespace cv::detail;
using fortran::E;
using fortran::I;

std::string head(const char* title) {
  return fortran::format(title, I(8, CRO.I(cro::kEventsRead)), " Run ", I(8, CRO.I(cro::kRun)), " Event ",
                         I(8, CRO.I(cro::kEvent)));
}

void block(int l, int flag, bool final) {
  if (flag % 10 == 1) {
    print_line(fortran::format(" Track code =    ", I(15, IQ(l + 1)), " Subcode = ", I(13, IQ(l + 2)),
                               " Fit type = ", I(13, IQ(l + 3))));
    print_line(fortran::format(" Total number of hits = ", I(8, IQ(l + 4)), " Number Axial = ", I(8, IQ(l + 5)),
                               " Number Stereo = ", I(8, IQ(l + 6)), " Number with good Z = ", I(8, IQ(l + 7))));
    print_line(fortran::format(" Principal sector number = ", I(5, IQ(l + 8)), " Spare = ", I(15, IQ(l + 9)),
                               " Number of parameters = ", I(1, IQ(l + 10))));
    print_line(fortran::format(" Curvature =", E(15, 7, Q(l + 11)), " Phi0 =", E(15, 7, Q(l + 12)),
                               " D0 =", E(15, 7, Q(l + 13)), " Tan lambda =", E(15, 7, Q(l + 14)),
                               " Z0 = ", E(15, 7, Q(l + 15))));
    print_line(fortran::format(" Chi squared per NDF in R/Phi =", E(15, 7, Q(l + 31)),
                               " in S/Z = ", E(15, 7, Q(l + 32)), " in 3D =", E(15, 7, Q(l + 33))));
  }
  if ((flag / 100) % 10 == 1) {
    print_line(fortran::format(" Error matrix =", E(15, 7, Q(l + 16))));
    int k = 17;
    for (int row = 2; row <= 5; ++row) {
      fortran::Line line;
      line << fortran::X(15);
      for (int j = 0; j < row; ++j) line << E(15, 7, Q(l + k++));
      print_line(line.str());
    }
  }
  const int lth = link(l, 1);
  if ((flag / 1000) % 10 == 1) {
    print_line(" Hit numbers are :");
    for (int k = 1; k <= nd(lth); k += 6) {
      fortran::Line line;
      line << fortran::X(5);
      for (int j = k; j < k + 6 && j <= nd(lth); ++j) line << I(12, live(LQ(lth - j)) ? IQ(LQ(lth - j) + 3) : 0);
      print_line(line.str());
    }
  }
  if ((flag / 10) % 10 == 1) {
    const int ltr = link(l, 2);
    const int nr = final ? 2 : 8;
    print_line(final ? "      Hit   R Res   Z Res"
                     : "      Hit   R Res   Z Res   R Dev   Z Dev R S Tri R U Tri Z S Tri Z U Tri");
    for (int k = 1; k <= nd(lth); ++k) {
      fortran::Line line;
      line << fortran::X(1) << I(8, live(LQ(lth - k)) ? IQ(LQ(lth - k) + 3) : 0);
      for (int r = 1; r <= nr; ++r) {
        const int lr = link(ltr, r);
        line << fortran::F(8, 4, k <= nd(lr) ? Q(lr + k) : 0.0f);
      }
      print_line(line.str());
    }
  }
}

void all_tracks(int flag) {
  for (int t = 0; t <= 2; ++t) {
    const int lst = list_bank(t);
    for (int n = 1; live(lst) && n <= IQ(lst + 1); ++n) CVDTRK(n + 1000 * t, flag);
  }
}

struct DumtState {
  bool read = false;
  int v[4] = {};
};
DumtState gDumt;

}  // namespace

void CVDTRK(int itrk, int iflag) {
  const int type = itrk / 1000, n = itrk % 1000;
  const int lst = type >= 0 && type <= 2 ? list_bank(type) : 0;
  const int l = live(lst) && n >= 1 && n <= IQ(lst + 1) && n <= nl(lst) ? LQ(lst - n) : 0;
  if (!live(l)) {
    report("CVDTRK", 1, Severity::warning, fortran::format(" Track number", I(8, itrk), " not found"));
    return;
  }
  const char* titles[3] = {" Final track", " Unmatched Axial", " Unmatched Stereo"};
  print_line(fortran::format(" Track number ", I(8, itrk), titles[type]), 1);
  const bool alternatives = iflag / 10000 == 1;
  block(l, iflag, type == 0);
  for (int a = LQ(l); alternatives && live(a); a = LQ(a)) {
    print_line(" Ambiguous track");
    block(a, iflag, type == 0);
  }
}

void CVDUMT() {
  if (!gDumt.read) {
    const int l = options(7);
    if (!live(l) || nd(l) < 4) {
      report("CVDUMT", 1, Severity::error, "Options structure incomplete");
      CVKILL(2);
      return;
    }
    for (int k = 0; k < 4; ++k) gDumt.v[k] = zebra::bank::int_part(Q(l + 1 + k));
    gDumt.read = true;
  }
  const int* v = gDumt.v;
  const int rec = CRO.I(cro::kEventsRead);
  if (rec < v[0] || rec > v[1] || v[2] < 1 || (rec - v[0]) % v[2] != 0) return;
  const std::string title = fortran::format(" CVDUMT  Record ", I(8, rec), "    Run ", I(8, CRO.I(cro::kRun)),
                                            "    Event ", I(8, CRO.I(cro::kEvent)));
  if (v[3] == 0) {
    print_line(title);
    return;
  }
  print_line(title, 2, 1);
  const int ltt = live(LCV()) ? link(LCV(), 2) : 0;
  if (!live(ltt)) {
    report("CVDUMT", 2, Severity::warning, "No tracks structure");
    return;
  }
  print_line(fortran::format(" Number of Final, Axial and Stereo tracks = ", I(8, IQ(ltt + 1)), I(8, IQ(ltt + 2)),
                             I(8, IQ(ltt + 3))));
  if (v[3] % 10 == 1) all_tracks(v[3]);
  if (v[3] % 10 == 2) DZSHOW("CV track structure", ixstor(), ltt, "V", 0, 0, 0, 0);
}

void CVDUMB() {
  const int ltt = live(LCV()) ? link(LCV(), 2) : 0;
  const std::string title =
      live(ltt)
          ? fortran::format(head(" CVDUMB Record "), " Number of Final, Axial and Stereo tracks = ", I(8, IQ(ltt + 1)),
                            I(8, IQ(ltt + 2)), I(8, IQ(ltt + 3)))
          : head(" CVDUMB Record ") + " No tracks found";
  if (CRO.I(cro::kDebug) <= 1) {
    print_line(title);
    return;
  }
  print_line(title, 2, 1);
  all_tracks(1111);
  const int lht = live(LCV()) ? link(LCV(), 1) : 0;
  if (CRO.I(cro::kDebug) > 2 && live(lht))
    for (int s = 1; s <= nl(lht); ++s)
      if (live(link(lht, s))) CVDHTS(s, 1);
}

void cv::detail::reset_dumt() { gDumt = {}; }
XTAVO_JOB_RESET(cv::detail::reset_dumt, kProcessor)

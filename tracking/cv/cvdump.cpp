// Printouts of the raw data (DUMR) and of the hit structure (DUMH) of
// selected events.
#include <cstdio>
#include <vector>

#include "tracking/cv/detail/cvutil.hpp"

namespace {

using namespace cv::detail;
using fortran::F;
using fortran::I;
using fortran::X;

// The four dump options of process k: first, last, increment, flag.
bool dump_options(int k, int v[4]) {
  const int l = options(k);
  if (!live(l) || nd(l) < 4) return false;
  for (int i = 0; i < 4; ++i) v[i] = zebra::bank::int_part(Q(l + 1 + i));
  return true;
}
bool selected(const int v[4]) {
  const int n = CRO.I(cro::kEventsRead);
  if (n < v[0] || n > v[1]) return false;
  const int step = v[2] > 0 ? v[2] : 1;
  return (n - v[0]) % step == 0;
}
std::string event_line(const char* head) {
  return fortran::format(head, I(8, CRO.I(cro::kEventsRead)), "    Run ", I(8, CRO.I(cro::kRun)), "    Event ",
                         I(8, CRO.I(cro::kEvent)));
}

// One value with 1PE10.2: one digit before the point.
std::string e10_2_scaled(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2E", v);
  std::string t = buf;  // d.ddE+xx
  if (t.size() > 10) return std::string(10, '*');
  return std::string(10 - t.size(), ' ') + t;
}

uint32_t byte_at(int l, int k, int shift) { return (static_cast<uint32_t>(zebra::bank::iword(l, k)) >> shift) & 0xFF; }

}  // namespace

void CVDUMR() {
  int v[4];
  if (!dump_options(5, v)) {
    report("CVDUMR", 1, Severity::error, "CV Constants bank structure screwed up");
    CVKILL(2);
    return;
  }
  if (!selected(v)) return;
  print_line(event_line(" CVDUMR  Record "));
  if (v[3] == 0) return;
  const int lra = L(cvl::LCVRA);
  if (!live(lra)) {
    report("CVDUMR", 2, Severity::warning, "No CV Raw data present or structure screwed up");
    return;
  }
  if (nd(lra) == 0) return;
  const int units = v[3] % 10, tens = (v[3] / 10) % 10, hundreds = (v[3] / 100) % 10;
  if (tens == 1) CVDBUF();
  if (units == 1) CVDUDA();
  if (units == 2 || units == 3)
    DZSHOW("CV Raw Data structure", ixstor(), L(cvl::LCVRA), units == 2 ? "V" : "ZV", 0, 0, 0, 0);
  if (hundreds == 1) CVDMON();
}

void CVDUDA() {
  if (!live(L(cvl::LCVRA))) {
    report("CVDUDA", 1, Severity::warning, "No CV Raw data present or structure screwed up");
    return;
  }
  int32_t tdc[180], rawz[180], adc[180], nhitw[18];
  for (int pass = 0; pass < 2; ++pass) {
    int ipos = 0;
    for (;;) {
      const int lra = L(cvl::LCVRA);
      const int nw = nd(lra);
      if (ipos >= nw) break;
      int isect = 0, nax = 0, nst = 0, iret = 0;
      CVUNPK(&IQ(lra + 1), nw, ipos, 10, isect, tdc, rawz, adc, nhitw, nax, nst, iret);
      if (iret < 0) return;
      const int nh = pass == 0 ? nax : nst;
      if (nh > 0) {
        print_line(fortran::format(" CV Raw data Sector ", I(3, pass == 0 ? isect : isect + 36)));
        print_line("     Wire     Hit     TDC   Raw Z     ADC");
        const int w0 = pass == 0 ? 1 : 13, w1 = pass == 0 ? 12 : 18;
        for (int w = w0; w <= w1; ++w) {
          for (int h = 1; h <= nhitw[w - 1]; ++h) {
            const int at = (w - 1) * 10 + h - 1;
            if (h == 1)
              print_line(fortran::format(" ", I(8, w - w0 + 1), I(8, h), I(8, tdc[at]), I(8, rawz[at]), I(8, adc[at])));
            else
              print_line(fortran::format(" ", X(8), I(8, h), I(8, tdc[at]), I(8, rawz[at]), I(8, adc[at])));
          }
        }
      }
      if (iret == 1) break;
    }
  }
}

void CVDMON() {
  const int lra = L(cvl::LCVRA);
  if (!live(lra)) return;
  const int lz = link(lra, 8);
  if (live(lz) && nd(lz) > 0) {
    print_line(" *** Z Reference Voltages (volts) ***");
    std::vector<float> v;
    for (int k = 1; k <= nd(lz); ++k) {
      const uint32_t r = (~static_cast<uint32_t>(IQ(lz + k)) >> 16) & 0xFF;
      const int pos = (k - 1) % 108 + 1;
      v.push_back(static_cast<float>(r) * (pos % 2 ? 0.0025f : 0.005f));
    }
    print_values(v.data(), static_cast<int>(v.size()));
  }
  const int l5 = link(lra, 5), l6 = link(lra, 6), l7 = link(lra, 7);
  if ((live(l5) && nd(l5) > 0) || (live(l6) && nd(l6) > 0) || (live(l7) && nd(l7) > 0)) {
    print_line(fortran::format(X(2), "*** Crate power supply voltages (v),threshold",
                               " voltages (mv), and temperatures", "        (centigrade) ***"));
    print_line(fortran::format(X(2), "Crate", X(5), "V1", X(8), "V2", X(8), "V3", X(8), "Th1", X(7), "Th2", X(7), "T1",
                               X(8), "T2"));
    // Readings r of a bank with two per word: bits 0-7 then 16-23.
    auto reading = [](int l, int r) {
      return static_cast<float>(byte_at(l, r / 2 + 1, r % 2 ? 16 : 0));
    };
    const int ncrate = std::max({nd(l5) * 2 / 3, nd(l6), nd(l7)});
    for (int c = 0; c < ncrate; ++c) {
      fortran::Line line;
      line << X(2) << I(4, c + 1);
      for (int i = 0; i < 3; ++i) line << X(3) << F(7, 2, reading(l5, 3 * c + i) * 0.04f);
      for (int i = 0; i < 2; ++i) line << X(3) << F(7, 2, reading(l6, 2 * c + i) * 0.4f);
      for (int i = 0; i < 2; ++i) line << X(3) << F(7, 2, reading(l7, 2 * c + i) * 0.4f);
      print_line(line.str());
    }
  }
  const int l2 = link(lra, 2);
  if (live(l2) && nd(l2) > 0) {
    print_line(fortran::format(X(2), "*** Chamber currents (nanoamps) ***"));
    print_line(fortran::format(X(2), "Sector", X(6), "1-6", X(7), "6-12", X(3), "Sector", X(6), "1-6"));
    for (int k = 1; k <= nd(l2) && k <= 36; ++k) {
      print_line(fortran::format(X(2), I(4, k), X(3), F(8, 1, byte_at(l2, k, 0) * 0.4f), X(3),
                                 F(8, 1, byte_at(l2, k, 8) * 0.4f), X(3), I(4, k + 36), X(3),
                                 F(8, 1, byte_at(l2, k, 16) * 0.4f)));
    }
  }
  const int l9 = link(lra, 9);
  if (live(l9) && nd(l9) > 0) {
    print_line(" Trigger Information in CVRG Bank in octal");
    auto octal = [](uint32_t v) {
      int64_t d = 0, m = 1;
      for (int k = 0; k < 6; ++k, v >>= 3, m *= 10) d += (v & 7) * m;
      return d;
    };
    for (int i = 0; i < nd(l9); i += 5) {
      fortran::Line line;
      line << X(1);
      for (int j = i; j < i + 5 && j < nd(l9); ++j) {
        const uint32_t w = static_cast<uint32_t>(IQ(l9 + 1 + j));
        line << I(7, octal(w & 0xFFFF)) << I(7, octal(w >> 16));
      }
      print_line(line.str());
    }
  }
}

void CVDUMH() {
  int v[4];
  if (!dump_options(6, v)) {
    report("CVDUMH", 1, Severity::error, "CV Constants bank structure screwed up");
    CVKILL(2);
    return;
  }
  if (!selected(v)) return;
  const int lht = link(LCV(), 1);
  if (!live(lht)) {
    report("CVDUMH", 2, Severity::warning, "No CV hits data present or structure screwed up");
    return;
  }
  print_line(event_line(" CVDUMH  Record "));
  if (v[3] == 0) return;
  if (v[3] % 10 == 1)
    for (int s = 1; s <= nl(lht); ++s)
      if (live(link(link(LCV(), 1), s))) CVDHTS(s, v[3]);
  if (v[3] % 10 == 2) DZSHOW("CV Hits structure", ixstor(), lht, "V", 0, 0, 0, 0);
}

void CVDHTS(int s, int iflag) {
  const int lht = link(LCV(), 1);
  if (!live(lht)) {
    report("CVDHTS", 1, Severity::warning, "No CVHT bank present");
    return;
  }
  const int lhs = link(lht, s);
  if (!live(lhs)) {
    report("CVDHTS", 2, Severity::warning, "No CVHS bank present");
    return;
  }
  print_line(fortran::format(" CV Hits Sector ", I(3, s)));
  print_line(std::string(" Wir H V R Z     Cal  Trk   TDC ZDC ADC Z Diff Error") +
             " Dr Time Error Dr Dist  Error Local x       y      z" + " Global x        y      z");
  const int nw = IQ(lhs + 1);
  struct Row {
    int w, k;
    int l;
  };
  std::vector<Row> rows;
  for (int w = 1; w <= nw; ++w) {
    const int first = zebra::bank::iword(lhs, 3 + nw + w);
    for (int h = 1; h <= zebra::bank::iword(lhs, 3 + w); ++h) {
      int k = 1;
      for (int l = link(lhs, first + h - 1); live(l); l = LQ(l), ++k) {
        fortran::Line line;
        if (h == 1 && k == 1) line << I(4, w); else line << X(4);
        if (k == 1) line << I(2, h); else line << X(2);
        line << I(2, k) << I(2, IQ(l + 1)) << I(2, IQ(l + 2)) << I(8, IQ(l + 4)) << I(5, IQ(l + 5));
        line << F(6, 0, Q(l + 15)) << F(4, 0, Q(l + 16)) << F(4, 0, Q(l + 17));
        line << F(7, 2, Q(l + 18)) << F(6, 2, Q(l + 19)) << F(8, 2, Q(l + 20)) << F(6, 2, Q(l + 21));
        line << F(8, 4, Q(l + 22)) << F(7, 4, Q(l + 23)) << F(8, 4, Q(l + 24)) << F(8, 4, Q(l + 25))
             << F(7, 2, Q(l + 26));
        line << F(9, 4, Q(l + 6)) << F(9, 4, Q(l + 7)) << F(7, 2, Q(l + 8));
        print_line(line.str());
        rows.push_back({w, k, l});
      }
    }
  }
  if (iflag < 10) return;
  print_line(fortran::format(X(7), "Global xx", X(8), "xy", X(8), "yy", X(8), "xz", X(8), "yz", X(8), "zz"));
  for (const Row& r : rows) {
    fortran::Line line;
    line << " " << I(3, r.w) << X(2) << I(2, r.k);
    for (int k = 9; k <= 14; ++k) line << e10_2_scaled(Q(r.l + k));
    print_line(line.str());
  }
}

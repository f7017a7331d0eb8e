// Silicon alignment: the default alignment structure SIAL > SISB > SISL >
// SISD and the constants of barrels, ladder sides and detectors applied to
// the geometry in place, a nominal copy kept behind the aligned one.
#include <cmath>
#include <string>
#include <vector>

#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "tracking/silicon/detail/siutil.hpp"

namespace {

using fortran::F;
using fortran::I;
using si::detail::debug;
using si::detail::find_below;
using zebra::bank::down;
using zebra::bank::iword;
using zebra::bank::live;
using zebra::bank::rword;

// Remembered for the job once any build asked for it.
bool alignment_requested = false;

int algn(int k) { return SIFFRD.I(sif::value(sif::kAlgn, k)); }
// SIDEBUG value 8: the print level of the alignment.
int print_level() { return SIFFRD.I(sif::value(sif::kDebug, 8)); }

// The alignment experiment number.
int alignment_experiment() {
  int e = si::detail::mod1000(si::detail::sim_experiment());
  if (si::detail::run_experiment() > 0) e = si::detail::mod1000(si::detail::run_experiment());
  if (si::detail::record_experiment() > 0) e = si::detail::mod1000(si::detail::record_experiment());
  return e;
}

struct AlignDefaults {
  int sides[2] = {11, 14};
  int sial3 = 25, sial4 = 75;
  float barrel[6] = {0, 0, 0, 0, 0, 0};
  explicit AlignDefaults(int e) {
    auto set = [&](std::initializer_list<float> v) {
      int k = 0;
      for (float x : v) barrel[k++] = x;
    };
    if (e == 2) set({-0.034f, -0.0195f, -0.37f, 0.0928f, -0.0158f, -4.068f});
    if (e == 3) set({-0.037f, -0.0169f, -0.18f, 0.078f, -0.0193f, -1.9422f});
    if (e == 4) set({-0.0336f, -0.0198f, -0.0544f, 0.033f, 0.036f, -2.485f});
    if (e == 4 || e == 5) sides[0] = 22, sides[1] = 28, sial3 = 50, sial4 = 150;
    if (e >= 7) sides[0] = 48, sides[1] = 60, sial3 = 108, sial4 = 270;
  }
};

// The ladder sides of one barrel of the alignment structure.
void build_sides(int e, int ib, int n, int& counter) {
  const int div = ixcons();
  const int nlad = e <= 3 ? n : n / 2;
  const int m = n / 4;
  for (int j = 1; j <= nlad; ++j) {
    int code;
    if (e < 7) code = ++counter;
    else if (m <= 0) break;
    else if (ib == 1) code = j <= m ? j : 28 + (j - 1) % m;
    else code = j <= m ? j + 12 : 40 + (j - 1) % m;
    const int ndet = e >= 7 && code % 100 >= 28 ? 2 : 3;
    const int sisl = SILINK.I(silk::kSisl) =
        si::detail::book(div, SILINK.I(silk::kSisb), 1, "SISL", 1, 1, 60, SIZBIO.I(sizb::kSisl));
    IQ(sisl + 1) = code, IQ(sisl + 3) = ib, IQ(sisl + 4) = ndet;
    for (int i = 1; i <= ndet; ++i) {
      const int sisd = si::detail::book(div, SILINK.I(silk::kSisl), 1, "SISD", 1, 1, 35, SIZBIO.I(sizb::kSisd));
      IQ(sisd + 1) = i, IQ(sisd + 3) = code, IQ(sisd + 4) = ib;
    }
    int32_t head = down(SILINK.I(silk::kSisl), 1);
    ZTOPSY(ixstor(), head);
  }
  int32_t head = down(SILINK.I(silk::kSisb), 1);
  ZTOPSY(ixstor(), head);
  if (e <= 3) return;
  // The z sides: copies of the r-phi sides with their detectors.
  std::vector<int> codes;
  for (int l : zebra::bank::chain(down(SILINK.I(silk::kSisb), 1))) codes.push_back(iword(l, 1));
  for (int code : codes) {
    int32_t from = find_below(SILINK.I(silk::kSisb), code);
    int32_t copy = 0;
    MZCOPY(div, from, div, copy, 2, " ");
    IQ(copy + 1) = code + 100;
    for (int d : zebra::bank::chain(down(copy, 1))) IQ(d + 3) = code + 100;
    ZSHUNT(ixstor(), copy, SILINK.I(silk::kSisb), -1, 0);
  }
  head = down(SILINK.I(silk::kSisb), 1);
  ZSORTI(ixstor(), head, 1);
}

// Centre and axis angles of a geometry bank (words 5-13).
struct Frame {
  float c[3], a[6];
  explicit Frame(int l) {
    for (int k = 0; k < 3; ++k) c[k] = Q(l + 5 + k);
    for (int k = 0; k < 6; ++k) a[k] = Q(l + 8 + k);
  }
  void store(int l) const {
    for (int k = 0; k < 3; ++k) Q(l + 5 + k) = c[k];
    for (int k = 0; k < 6; ++k) Q(l + 8 + k) = a[k];
  }
};

// One element moved by its own constants: translation t in its own frame,
// turned by r about its own axes.
struct Move {
  float t[3], r[3];
  Frame before, after;
  Move(int geo, int align) : before(geo), after(geo) {
    for (int k = 0; k < 3; ++k) t[k] = Q(align + 5 + k), r[k] = Q(align + 8 + k);
    SITRLV(t, before.a, before.c, after.c);
    float a[6];
    for (int k = 0; k < 6; ++k) a[k] = before.a[k];
    SIROTA(a, r, after.a);
  }
  // A point of a carried element moved rigidly with the element.
  void carry(float* p) const {
    float q[3], l[3];
    SITRLV(t, before.a, p, q);
    SITROV(q, before.a, after.c, l);
    SITRLV(l, after.a, after.c, p);
  }
  // The turn of a carried element: r, or r with its first two values negated.
  void turn(bool negate, float* s) const {
    s[0] = negate ? -r[0] : r[0], s[1] = negate ? -r[1] : r[1], s[2] = r[2];
  }
};

std::string geometry9(const Frame& f) {
  std::string s;
  for (float x : f.c) s += fortran::field(F(10, 4, x));
  for (float x : f.a) s += fortran::field(F(10, 4, x));
  return s;
}
std::string constants6(const Move& m) {
  std::string s;
  for (float x : m.t) s += fortran::field(F(10, 4, x));
  for (float x : m.r) s += fortran::field(F(10, 4, x));
  return s;
}

void say(const char* routine, int code, const std::string& text) { REPORT(routine, code, Severity::info, text); }

// The spare constants of an alignment bank into a moved detector.
void spares(int side, int align) {
  for (int k = 0; k < 21; ++k) Q(side + 14 + k) = Q(align + 11 + k);
}

// A carried detector or ladder side: its centre carried, its angles turned
// by a barrel (carried axes A' A) or by a ladder side (own axes).
void carry_element(int l, const Move& m, bool negate, bool by_barrel) {
  Frame f(l);
  m.carry(f.c);
  float s[3], out[6];
  m.turn(negate, s);
  if (by_barrel) SIROTG(f.a, m.after.a, s, out);
  else SIROTA(f.a, s, out);
  for (int k = 0; k < 6; ++k) f.a[k] = out[k];
  f.store(l);
}

// The geometry bank and the alignment bank numbered `number` below geo_up
// and ali_up; false, with the warning under the routine's name, when either
// is missing.
bool find_pair(const char* routine, int code, const char* what, int number, int geo_up, int ali_up, int& geo,
               int& ali) {
  geo = find_below(geo_up, number), ali = find_below(ali_up, number);
  if (geo && ali) return true;
  REPORT(routine, code, Severity::warning, fortran::format(what, I(6, number)));
  return false;
}

}  // namespace

void SIALDF() {
  const int e = alignment_experiment();
  if (debug())
    say("SIALDF", 11,
        fortran::format("SIALDF called for expt", I(3, e), fortran::X(3), I(6, si::detail::sim_experiment()),
                        I(6, si::detail::run_experiment()), I(6, si::detail::record_experiment())));
  if (e < 1)
    return REPORT("SIALDF", 12, Severity::error, fortran::format("Experiment number", I(6, e), " not valid"));
  const AlignDefaults d(e);
  if (algn(1) > 0 || algn(2) > 0 || algn(3) > 0) alignment_requested = true;
  if (!alignment_requested) return say("SIALDF", 1, "Silicon alignment not requested");
  if (!si::detail::sict()) return REPORT("SIALDF", 6, Severity::warning, "SICT bank does not exist");
  const int div = ixcons();
  if (const int nl = zebra::bank::nl(SILINK.I(silk::kSict)); nl < 2)
    MZPUSH(ixstor(), SILINK.I(silk::kSict), 2 - nl, 0, "R");
  int sial = down(SILINK.I(silk::kSict), 2);
  if (!live(sial)) {
    if (debug()) say("SIALDF", 5, "Book SIAL bank");
    sial = si::detail::book(div, SILINK.I(silk::kSict), 2, "SIAL", 1, 1, 25, SIZBIO.I(sizb::kSial));
  }
  SILINK.I(silk::kSial) = sial;
  IQ(sial + 1) = 1, IQ(sial + 2) = 2, IQ(sial + 3) = d.sial3, IQ(sial + 4) = d.sial4;
  const float words[19] = {6.085f, 7.515f, 0.4284f, 0,    0.5712f, 0.4488f, 6.0f,    629.0f,  0.001f, 5.8f,
                           3.14f,  3.3f,   6.0f,    3.145f, 5.8f,  0.03f,   -10.175f, 12.915f, 17.16f};
  for (int k = 0; k < 19; ++k) Q(sial + 5 + k) = words[k];
  if (!live(down(sial, 1))) {
    int counter = 0;
    for (int ib = 1; ib <= 2; ++ib) {
      const int sisb = SILINK.I(silk::kSisb) =
          si::detail::book(div, SILINK.I(silk::kSial), 1, "SISB", 1, 1, 35, SIZBIO.I(sizb::kSisb));
      IQ(sisb + 1) = ib, IQ(sisb + 2) = 1, IQ(sisb + 3) = d.sides[ib - 1];
      for (int k = 0; k < 6; ++k) Q(sisb + 5 + k) = d.barrel[k];
      build_sides(e, ib, d.sides[ib - 1], counter);
    }
    int32_t head = down(SILINK.I(silk::kSial), 1);
    ZTOPSY(ixstor(), head);
  }
  say("SIALDF", 12, fortran::format("Default SI alignment constants lifted for expt", I(3, e)));
}

void SIALGN() {
  if (algn(1) < 1 && algn(2) < 1 && algn(3) < 1) return say("SIALGN", 2, "Silicon Alignment NOT requested");
  say("SIALGN", 1,
      fortran::format("Silicon Alignment Requested : SIALGN", I(6, algn(1)), I(6, algn(2)), I(6, algn(3)),
                      I(6, algn(4))));
  if (!si::detail::sict()) return REPORT("SIALGN", 6, Severity::error, "No SICT bank found");
  const int sial = down(SILINK.I(silk::kSict), 2);
  SILINK.I(silk::kSial) = live(sial) ? sial : 0;
  if (!live(sial)) return REPORT("SIALGN", 7, Severity::error, "No SIAL bank found");
  if (!si::detail::sige()) return REPORT("SIALGN", 8, Severity::error, "No SIGE bank found");
  if (iword(SILINK.I(silk::kSige), 5) > 0) {
    const int nominal = LQ(SILINK.I(silk::kSige));
    if (!live(nominal))
      return REPORT("SIALGN", 3, Severity::warning, "Align cons already applied - do not reapply");
    // Dropping the aligned structure bridges its link: the nominal copy
    // heads the chain again.
    int32_t aligned = SILINK.I(silk::kSige);
    MZDROP(ixstor(), aligned, " ");
    si::detail::sige();
    say("SIALGN", 4, "Align cons already applied - drop bank and realign");
  }
  if (iword(SILINK.I(silk::kSial), 1) <= 0) return REPORT("SIALGN", 5, Severity::warning, "Null alignment flag");
  int32_t copy = 0;
  int32_t from = SILINK.I(silk::kSige);
  MZCOPY(ixcons(), from, ixcons(), copy, 2, " ");
  SIALGE();
  ZSHUNT(ixstor(), copy, SILINK.I(silk::kSict), -1, 0);
  int32_t head = down(SILINK.I(silk::kSict), 1);
  ZTOPSY(ixstor(), head);
  si::detail::sige();
}

void SIALGE() {
  if (!si::detail::sict()) return;
  const int sial = down(SILINK.I(silk::kSict), 2);
  if (!live(sial) || !si::detail::sige()) return;
  SILINK.I(silk::kSial) = sial;
  IQ(SILINK.I(silk::kSige) + 5) = 1;
  int ierr = 0;
  if (algn(3) > 0)
    for (int b : zebra::bank::chain(down(sial, 1)))
      for (int l : zebra::bank::chain(down(b, 1)))
        for (int d : zebra::bank::chain(down(l, 1)))
          if (iword(d, 2) > 0) {
            SIALGD(iword(b, 1), iword(l, 1), iword(d, 1), ierr);
            if (ierr == 1) REPORT("SIALGE", 1, Severity::warning, "Error in detector alignment");
          }
  if (algn(2) > 0)
    for (int b : zebra::bank::chain(down(sial, 1)))
      for (int l : zebra::bank::chain(down(b, 1)))
        if (iword(l, 2) > 0) {
          SIALGL(iword(b, 1), iword(l, 1), ierr);
          if (ierr == 1) REPORT("SIALGE", 2, Severity::warning, "Error in ladder alignment");
        }
  if (algn(1) > 0)
    for (int b : zebra::bank::chain(down(sial, 1)))
      if (iword(b, 2) > 0) {
        SIALGB(iword(b, 1), ierr);
        if (ierr == 1) REPORT("SIALGE", 3, Severity::warning, "Error in barrel alignment");
      }
}

void SIALGB(int ibarrel, int& ierr) {
  ierr = 1;
  const int level = print_level();
  if (level >= 1) say("SIALGB", 1, fortran::format("Align Silicon Barrel", I(3, ibarrel)));
  int siba = 0, sisb = 0;
  if (!find_pair("SIALGB", 9, "Unknown barrel number", ibarrel, SILINK.I(silk::kSige), SILINK.I(silk::kSial), siba, sisb))
    return;
  SILINK.I(silk::kSiba) = siba, SILINK.I(silk::kSisb) = sisb;
  const Move m(siba, sisb);
  if (level >= 1) {
    say("SIALGB", ibarrel + 2,
        fortran::format("Barrel", I(3, ibarrel), " geometry BEFORE barrel alignment") + geometry9(m.before));
    say("SIALGB", ibarrel + 3, fortran::format("Barrel", I(3, ibarrel), " alignment constants") + constants6(m));
  }
  m.after.store(siba);
  if (level >= 1)
    say("SIALGB", ibarrel + 4,
        fortran::format("Barrel", I(3, ibarrel), " geometry AFTER barrel alignment") + geometry9(m.after));
  for (int l : zebra::bank::chain(down(siba, 1))) {
    SILINK.I(silk::kSila) = l;
    const int code = iword(l, 1), c100 = code % 100;
    if (level >= 2)
      say("SIALGB", code + 1000, fortran::format("Ladder", I(3, code), " geometry BEFORE barrel alignment") + geometry9(Frame(l)));
    carry_element(l, m, (ibarrel == 1 && c100 < 28) || (ibarrel == 2 && c100 >= 28), true);
    Q(l + 36) = std::atan2(Q(l + 6), Q(l + 5));
    if (level >= 2)
      say("SIALGB", code + 2000, fortran::format("Ladder", I(3, code), " geometry AFTER barrel alignment") + geometry9(Frame(l)));
    for (int d : zebra::bank::chain(down(l, 1))) {
      SILINK.I(silk::kSide) = d;
      const int det = iword(d, 1);
      const bool negate = c100 < 28 ? (ibarrel == 1 && code < 100) || (ibarrel == 2 && code >= 101)
                                    : (ibarrel == 1 && code >= 101) || (ibarrel == 2 && code < 100);
      if (level >= 3)
        say("SIALGB", code + 3000, fortran::format("Detecr", I(3, det), " geometry BEFORE barrel alignment") + geometry9(Frame(d)));
      carry_element(d, m, negate, true);
      spares(d, sisb);
      if (level >= 3)
        say("SIALGB", code + 4000, fortran::format("Detecr", I(3, det), " geometry AFTER barrel alignment") + geometry9(Frame(d)));
    }
  }
  ierr = 0;
}

void SIALGL(int ibarrel, int ladder, int& ierr) {
  ierr = 1;
  const int level = print_level();
  if (level >= 1) say("SIALGL", 1, fortran::format("Align Silicon Ladder", I(3, ladder)));
  int siba = 0, sisb = 0, sila = 0, sisl = 0;
  if (!find_pair("SIALGL", 7, "Unknown barrel number", ibarrel, SILINK.I(silk::kSige), SILINK.I(silk::kSial), siba, sisb))
    return;
  SILINK.I(silk::kSiba) = siba, SILINK.I(silk::kSisb) = sisb;
  if (!find_pair("SIALGL", 8, "Unknown ladder number", ladder, siba, sisb, sila, sisl)) return;
  SILINK.I(silk::kSila) = sila, SILINK.I(silk::kSisl) = sisl;
  const Move m(sila, sisl);
  if (level >= 2) {
    say("SIALGL", 2, fortran::format("Ladder", I(3, ladder), " geometry BEFORE ladder alignment") + geometry9(m.before));
    say("SIALGL", 3, fortran::format("Ladder", I(3, ladder), " alignment constants") + constants6(m));
  }
  m.after.store(sila);
  Q(sila + 36) = std::atan2(Q(sila + 6), Q(sila + 5));
  if (level >= 2)
    say("SIALGL", 4, fortran::format("Ladder", I(3, ladder), " geometry AFTER ladder alignment") + geometry9(m.after));
  for (int d : zebra::bank::chain(down(sila, 1))) {
    SILINK.I(silk::kSide) = d;
    const int det = iword(d, 1);
    if (level >= 3)
      say("SIALGL", 5, fortran::format("Detecr", I(3, det), " geometry BEFORE ladder alignment") + geometry9(Frame(d)));
    carry_element(d, m, ladder > 100, false);
    spares(d, sisl);
    if (level >= 3)
      say("SIALGL", 6, fortran::format("Detecr", I(3, det), " geometry AFTER ladder alignment") + geometry9(Frame(d)));
  }
  ierr = 0;
}

void SIALGD(int ibarrel, int ladder, int idet, int& ierr) {
  ierr = 1;
  const int level = print_level();
  if (level >= 1)
    say("SIALGD", 1, fortran::format("Align Silicon Ladder", I(3, ladder), "Detector", I(3, idet)));
  int siba = 0, sisb = 0, sila = 0, sisl = 0, side = 0, sisd = 0;
  if (!find_pair("SIALGD", 5, "Unknown barrel number", ibarrel, SILINK.I(silk::kSige), SILINK.I(silk::kSial), siba, sisb) ||
      !find_pair("SIALGD", 6, "Unknown ladder number", ladder, siba, sisb, sila, sisl) ||
      !find_pair("SIALGD", 7, "Unknown detector number", idet, sila, sisl, side, sisd))
    return;
  SILINK.I(silk::kSiba) = siba, SILINK.I(silk::kSisb) = sisb, SILINK.I(silk::kSila) = sila;
  SILINK.I(silk::kSisl) = sisl, SILINK.I(silk::kSide) = side, SILINK.I(silk::kSisd) = sisd;
  const Move m(side, sisd);
  if (level >= 4) {
    say("SIALGD", 2, fortran::format("Detecr", I(3, idet), " geometry BEFORE detecr alignment") + geometry9(m.before));
    say("SIALGD", 3, fortran::format("Detecr", I(3, idet), " alignment constants") + constants6(m));
  }
  m.after.store(side);
  spares(side, sisd);
  if (level >= 4)
    say("SIALGD", 4, fortran::format("Detecr", I(3, idet), " geometry AFTER detecr alignment") + geometry9(m.after));
  ierr = 0;
}

namespace si::detail {
void forget_alignment_request() { alignment_requested = false; }
}  // namespace si::detail

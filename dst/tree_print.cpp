// The generated-particle table of the Monte-Carlo truth, printed through
// the message facility or the simulation library's print stream, and the
// decay tree drawn from the TREE view.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/blocks.hpp"
#include "dst/dst.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "fortran/fstring.hpp"
#include "geant/geant.hpp"
#include "zebra/zebra.hpp"

namespace {

// A charge with its fraction dropped (a word that is no number counts as 0).
int charge_of(float q) {
  if (std::isnan(q)) return 0;
  return static_cast<int>(std::clamp(q, -1.0e6f, 1.0e6f));
}

}  // namespace

void RPTREE(int it) {
  using namespace fortran;
  int lmc = RCLINK.I(lk::kMC);
  if (lmc <= 0) return REPORT("RPTREE", 1, Severity::warning, "No Monte-Carlo structure");
  int lgene = lmc > 0 && IQ(lmc - 2) >= 1 ? LQ(lmc - 1) : 0;
  if (lgene <= 0 || IQ(lgene - 1) < 5) return REPORT("RPTREE", 2, Severity::warning, "No GENE structure");
  int ltree = IQ(lgene - 2) >= 1 ? LQ(lgene - 1) : 0;
  if (ltree <= 0) return REPORT("RPTREE", 3, Severity::warning, "No TREE structure");
  int n = IQ(lgene + 1), w5 = IQ(lgene + 5);
  if (w5 < 22) n = 0;
  else if (n > IQ(ltree - 1) / w5) n = IQ(ltree - 1) / w5;
  if (it > n || it < 0) return REPORT("RPTREE", 4, Severity::warning, "No TREE information for track IT");

  print_line(format(" HISTORY OF GENERATED PARTICLES - EVENT NUMBER", I(5, CRO.I(cro::kEvent))), 2, 1);
  print_line(std::string(" ") + "  N   CODE PAR SEC NUM  PV JT E C F1 F2" +
             "      PX      PY      PZ      ENERGY   MASS  Q" + "      START POINT           END POINT");
  float sum[4] = {};
  long long qsum = 0;
  for (int i = it == 0 ? 1 : it; i <= (it == 0 ? n : it); ++i) {
    int b = ltree + (i - 1) * w5;
    int q = charge_of(Q(b + 16));
    std::string line = format(X(1), I(3, i), I(6, IQ(b + 1)), X(1), I(4, IQ(b + 2)), I(4, IQ(b + 3)), I(4, IQ(b + 4)),
                              I(4, IQ(b + 5)), I(3, IQ(b + 6)), I(2, IQ(b + 7)), I(2, IQ(b + 8)), I(3, IQ(b + 9)),
                              I(3, IQ(b + 10)));
    for (int k = 11; k <= 14; ++k) line += field(F(9, 3, Q(b + k)));
    line += field(F(8, 3, Q(b + 15))) + field(I(3, q));
    for (int k = 17; k <= 22; ++k) line += field(F(7, 2, Q(b + k)));
    print_line(line);
    if (IQ(b + 2) == 0) {
      for (int k = 0; k < 4; ++k) sum[k] += Q(b + 11 + k);
      qsum += q;
    }
  }
  if (it != 0) return;
  std::string line = std::string(32, ' ') + "TOTALS";
  for (float s : sum) line += field(F(9, 3, s));
  line += std::string(8, ' ') + field(I(3, qsum));
  print_line(line, 1);
}

void GOTREE(int iopt) { RPTREE(iopt); }

// The decay tree of the TREE view drawn as an indented diagram.
void QGDRTR() {
  int n = 0;
  QGNBLK("TREE", n);
  if (n < 1) return REPORT("QGDRTR", 1, Severity::info, "Sorry, this event has no particles in the tree");
  if (n > 2000) n = 2000;
  std::vector<int> pid(n + 1), ipar(n + 1), isec(n + 1), nsec(n + 1);
  std::vector<float> charge(n + 1);
  for (int k = 1; k <= n; ++k) {
    int32_t iw[10];
    float rw[12];
    int ni = 0, nr = 0;
    QGFBLK("TREE", k, 10, iw, ni, 12, rw, nr);
    if (ni == 0 || nr == 0) {
      REPORT("QGDRTR", 2, Severity::error, "Empty particle tree bank");
      continue;
    }
    pid[k] = iw[0];
    ipar[k] = iw[1];
    isec[k] = iw[2];
    nsec[k] = iw[3];
    charge[k] = rw[5];
  }
  if (ipar[1] != 0) return REPORT("QGDRTR", 3, Severity::warning, "Sorry, cannot find any primary particles");
  int nprim = 0;
  while (nprim < n && ipar[nprim + 1] == 0) ++nprim;
  int id = 0, left = 0;
  do QGTPOP(id, left);
  while (left > 0);
  print_line("     e+ e-");
  constexpr int kLevels = 80;
  int first[kLevels + 1] = {}, count[kLevels + 1] = {}, drawn[kLevels + 1] = {};
  int level = 1;
  first[1] = 1;
  count[1] = nprim;
  int depth = 0;
  auto descend = [&]() {
    for (int d = first[level] + count[level] - 1; d >= first[level]; --d) {
      int ierr = 0;
      QGTPSH(d, ierr);
      if (ierr != 0) return false;
      ++depth;
    }
    drawn[level] = 0;
    return true;
  };
  if (!descend()) return;
  while (depth > 0) {
    int k = 0;
    QGTPOP(k, left);
    depth = left;
    ++drawn[level];
    int u = (level - 1) % 9 + 1;
    std::string pad(132, ' ');
    if (level > 9) pad[1] = '*';
    std::string name = "????????";
    int ierr = 0;
    if (k >= 1 && k <= n) QGGTNM(pid[k], name, ierr);
    float q = k >= 1 && k <= n ? charge[k] : 0.0f;
    int aq = std::abs(charge_of(q));
    std::string sign = q < 0 ? "-" : (q > 0 ? "+" : " ");
    print_line(" " + pad.substr(0, std::max(0, 12 * u - 9)) + "  >--->" + fortran::field(fortran::I(3, k)) + " (" +
               sign + fortran::field(fortran::I(1, aq)) + ")" + fortran::fixed(name, 8));
    if (k >= 1 && k <= n && nsec[k] >= 1) {
      if (++level > kLevels) {
        std::printf("QGDRTR: (SEVERE ERROR) NESTING LEVEL=%d\n", level);
        return;
      }
      // Only daughters stored in the tree are drawn; with none the particle
      // ends its branch like one that did not decay.
      first[level] = isec[k];
      count[level] = isec[k] >= 1 ? std::max(0, std::min(nsec[k], n - isec[k] + 1)) : 0;
      if (count[level] > 0) {
        if (!descend()) return;
        continue;
      }
      --level;
    }
    while (level > 0 && drawn[level] >= count[level]) --level;
    if (level < 1) level = 1;
  }
}

namespace {

// One line into /GCMAIL/ and out through GMAIL, with empty lines before and after.
void gmail(const std::string& line, int before, int after) {
  std::string text = fortran::fixed(line, sizeof GCMAIL.CHMAIL);
  std::copy(text.begin(), text.end(), GCMAIL.CHMAIL);
  GMAIL(before, after);
}

}  // namespace

void SZTREE(int it) {
  using namespace fortran;
  if (it == 0) gmail(format(" History of generated particles - Event number", I(5, GCFLAG.IDEVT)), 1, 1);
  int lmc = RCLINK.I(lk::kMC);
  int lgene = lmc > 0 && IQ(lmc - 2) >= 1 ? LQ(lmc - 1) : 0;
  if (lgene <= 0) return;
  auto gw = [&](int k) { return k <= IQ(lgene - 1) ? IQ(lgene + k) : 0; };
  int ltree = IQ(lgene - 2) >= 1 ? LQ(lgene - 1) : 0;
  int ljets = IQ(lgene - 2) >= 2 ? LQ(lgene - 2) : 0;
  // Counts beyond what the TREE and JETS banks hold are cut to their contents.
  int n = gw(1), ngen = gw(2), np1 = std::max(gw(3), 0), np2 = std::max(gw(4), 0), w5 = gw(5), w6 = gw(6);
  if (ltree <= 0 || w5 < 22) n = 0;
  else n = std::min(n, IQ(ltree - 1) / w5);
  int njets = ljets > 0 && w6 >= 8 ? IQ(ljets - 1) / w6 : 0;
  np1 = std::min(np1, njets);
  np2 = std::min(np2, njets - np1);

  auto partons = [&](const char* kind, int first, int last, int before) {
    gmail(std::string(" ") + kind + " partons (ID=91 is a cluster;" + "  " + "ID=92 a string; ID=93 indep.frag.)",
          before, 1);
    gmail(std::string(7, ' ') + "   ID      PX        PY        PZ      Energy" + "     Mass    Par(jet) Par(tree)", 0,
          1);
    for (int j = first; j <= last; ++j) {
      int b = ljets + (j - 1) * w6;
      std::string line = format(X(1), I(3, j), I(8, IQ(b + 1)));
      for (int k = 4; k <= 8; ++k) line += field(F(10, 3, Q(b + k)));
      gmail(line + field(I(8, IQ(b + 2))) + field(I(8, IQ(b + 3))), 0, 0);
    }
  };
  if (it == 0 && np1 > 0) partons("Primary", 1, np1, 0);
  if (it == 0 && np2 > 0) partons("Secondary", np1 + 1, np1 + np2, 1);

  gmail(std::string(" ") + "     Code Par Sec  N DST Jt Kin Sp St En" + "       PX       PY       PZ   Energy    Mass  Q" +
            "      Start point           End point",
        it == 0 ? 1 : 0, 0);
  auto word = [&](int i, int k) { return ltree + (i - 1) * w5 + k; };
  int nprim = 0;
  for (int i = 1; i <= n; ++i)
    if (IQ(word(i, 9)) <= 2) ++nprim;
  // Whether the mother chain from `from` reaches `to` before falling below it.
  auto reaches = [&](int from, int to) {
    for (int j = from, step = 0; step <= n; ++step) {
      if (j == to) return true;
      if (j < to || j > n) return false;
      j = IQ(word(j, 2));
    }
    return false;
  };
  double sum[4] = {};
  long long qsum = 0;
  for (int i = 1; i <= n; ++i) {
    if (it > 0 && i != it) continue;
    if (it < 0 && !(i == -it || (i > -it && reaches(i, -it)) || (i < -it && -it <= n && reaches(-it, i)))) continue;
    int b = word(i, 0);
    int q = charge_of(Q(b + 16));
    if (i <= nprim && (IQ(b + 4) == 0 || IQ(b + 3) > nprim)) {
      for (int k = 0; k < 4; ++k) sum[k] += Q(b + 11 + k);
      qsum += q;
    }
    std::string line = format(X(1), I(3, i), I(6, IQ(b + 1)));
    line += i > ngen ? field(I(4, IQ(b + 2))) : std::string(4, ' ');
    line += format(I(4, IQ(b + 3)), I(3, IQ(b + 4)), I(4, IQ(b + 5)), I(3, IQ(b + 6)), I(4, IQ(b + 7)),
                   I(3, IQ(b + 8)), I(3, IQ(b + 9)), I(3, IQ(b + 10)));
    for (int k = 11; k <= 14; ++k) line += field(F(9, 3, Q(b + k)));
    line += field(F(8, 3, Q(b + 15))) + field(I(3, q));
    int last = IQ(b + 10) == 0 || IQ(b + 10) == 1 ? 19 : 22;
    for (int k = 17; k <= last; ++k) line += field(F(7, 2, Q(b + k)));
    gmail(line, 0, 0);
  }
  if (it != 0) return;
  std::string line = std::string(35, ' ') + "Totals";
  for (double s : sum) line += field(F(9, 3, s));
  gmail(line + std::string(8, ' ') + field(I(3, qsum)), 0, 1);
}

// PCLI likelihood selections: the decision on one event (preselection,
// region, likelihoods against the region's reference file, cut) and the
// framed summary of a selection.
#include <algorithm>
#include <cmath>
#include <string>

#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "physics/wpairs/pc/detail/freeform.hpp"
#include "physics/wpairs/pc/pc.hpp"

using fortran::A;
using fortran::F;
using fortran::G;
using fortran::I;
using fortran::X;
using pc::detail::Free;

namespace {

// A selection that PCLID made, made current.
bool select(int id) {
  // PCSOBJ also makes the object current, which the later PCPDF and PCPROD calls depend on because
  // neither takes an object number. The range tests afterwards keep id - 1 inside the selection
  // tables.
  int e = 1;
  PCSOBJ(id, e);
  return e == 0 && id != 0 && id >= 1 && id <= PCLICM.NPCLI && id <= pcli::kNsel;
}

// 0.999999 / (ratio + 1), or -1.0 when the ratio is no number (no signal
// term to divide by).
float likelihood(float num, float den) {
  if (den == 0.0f) return -1.0f;
  // Equal terms give 0.4999995 and num = 0 gives 0.999999. An overflow that leaves inf/inf turns
  // into -1.0 through the finite test.
  const float l = pcli::kLikMax / (num / den + 1.0f);
  return std::isfinite(l) ? l : -1.0f;
}

// Bounds a log ratio before exp: exp(50) is about 5e21 and exp(-50) about 2e-22, both ordinary
// floats, so one file can neither overflow a sum nor vanish to zero.
float clip50(float d) { return std::clamp(d, -50.0f, 50.0f); }

}  // namespace

// ipass tells how far the event got: -1 for a bad id or a failed preselection, 0 once preselected,
// 1 when the likelihood also beats the cut. Errors after the preselection leave ipass at 0, so
// callers must read ierr as well. Likelihoods that were not computed stay at -1.0.
void PCLIS(int id, const float* x, int& ipass, int& ireg, float& plcor, float& plnoc, float& plscl, int& ierr) {
  using namespace pcli;
  ipass = -1;
  ireg = -1;
  plcor = plnoc = plscl = -1.0f;
  ierr = 0;
  if (!select(id)) {
    REPORT("PCLIS", 1, Severity::error, "Invalid ID in call to PCLIS: " + fortran::field(I(6, id)));
    ierr = 1;
    return;
  }
  const int s = id - 1;
  // The lists hold numbers counted from 1: ICUTA names the cut, ICUTV the position of its variable
  // in x. Both limits belong to the accepted range, and a failed cut is a normal result with ierr
  // 0 and ireg -1.
  for (int k = 0; k < PCLICM.NCUTA[s]; ++k) {
    const int c = PCLICM.ICUTA[s][k];
    const float v = x[PCLICM.ICUTV[s][k] - 1];
    if (v < PCLIRF.CUTLO[s][c - 1] || v > PCLIRF.CUTHI[s][c - 1]) return;
  }
  ipass = 0;
  float vals[kNlikmx] = {};
  // Values are placed by likelihood variable number, not by position in the active list, and
  // inactive variables keep 0.
  for (int k = 0; k < PCLICM.NLIKA[s]; ++k) vals[PCLICM.ILIKA[s][k] - 1] = x[PCLICM.ILIKV[s][k] - 1];

  const int nreg = PCLIRF.NREG[s];
  ireg = 1;
  if (nreg > 1) {
    // The region number is a mixed-radix count in which the first active split runs fastest. With
    // 1 and 2 boundaries, an event in the upper part of both has j = 2 and j = 3, so r = 1 + 1*1 +
    // 2*2 = 6, the last of 2*3 regions.
    int r = 1, t = 1;
    for (int k = 0; k < PCLICM.NSPLA[s]; ++k) {
      const int sp = PCLICM.ISPLA[s][k];
      const int d = PCLIRF.NDIVS[s][sp - 1];
      const float v = x[PCLICM.ISPLV[s][k] - 1];
      // Without a boundary above v the event belongs to the last division. A value equal to a
      // boundary goes to the upper side: with boundaries 0.3 and 0.6, v = 0.3 gives j = 2.
      int j = d + 1;
      for (int b = 1; b <= d; ++b)
        if (PCLIRF.DIVBND[s][b - 1][sp - 1] > v) {
          j = b;
          break;
        }
      r += (j - 1) * t;
      t *= d + 1;
    }
    ireg = r;
  }
  // A region the row does not define, or whose reference file is not among
  // the active ones, cannot be evaluated.
  if (ireg > nreg) {
    REPORT("PCLIS", 23, Severity::error, " Region beyond NREG in PCLIS: " + fortran::field(I(6, ireg)));
    ierr = 1;
    return;
  }
  const int nfil = PCLIRF.NFIL[s];
  const int rf = PCLIRF.IREFIL[s][ireg - 1];
  const int* act = PCLICM.IFILA[s];
  const int nact = PCLICM.NFILA[s];
  // The ratios below read the logs of file rf, and those slots are filled for active files only.
  if (std::find(act, act + nact, rf) == act + nact) {
    REPORT("PCLIS", 24, Severity::error, " No active reference file for region " + fortran::field(I(6, ireg)));
    ierr = 1;
    return;
  }
  if (!ready(id)) {
    REPORT("PCLIS", 22, Severity::error, " Error in call to PCPDF");
    ierr = 1;
    return;
  }

  // Indexed by file number from 1, hence the extra element; slots of inactive files stay unset.
  float plogp[kNfilmx + 1], plogc[kNfilmx + 1], plogf[kNfilmx + 1];
  for (int a = 0; a < nact; ++a) {
    const int f = act[a];
    // Densities are numbered region by region: with nfil = 3, file 1 of region 2 is density 4.
    const int p = (ireg - 1) * nfil + f;
    float pchi = 0.0f;
    int e1 = 0, e2 = 0;
    PCPDF(p, vals, plogp[f], plogc[f], pchi, e1);
    PCPROD(p, PCLICM.IFIXLK[s], vals, plogf[f], e2);
    // A positive status means the event lies outside the reference range. That ends the call with
    // a warning, ierr 0 and likelihoods of -1.0, whereas a negative status is an error. The
    // positive case is tested first and wins if the two calls disagree.
    if (e1 > 0 || e2 > 0) {
      REPORT("PCLIS", 2, Severity::warning, " Preselected event outside of likelihood range");
      return;
    }
    if (e1 < 0) {
      ierr = 1;
      REPORT("PCLIS", 22, Severity::error, " Error in call to PCPDF");
      return;
    }
    if (e2 < 0) {
      ierr = 1;
      REPORT("PCLIS", 22, Severity::error, " Error in call to PCPROD");
      return;
    }
  }

  // Index 0 collects class 1 and index 1 class 2, both relative to the reference file. The
  // starting 1 is the reference file's own term, exp(0) with unit weight, which is why the loop
  // skips rf.
  float scor[2] = {1.0f, 0.0f}, snoc[2] = {1.0f, 0.0f};
  for (int a = 0; a < nact; ++a) {
    const int f = act[a];
    if (f == rf) continue;
    const int c = PCLIRF.IFCLS[s][f - 1];
    const int p = (ireg - 1) * nfil + f;
    const float w = p <= kNpdfmx ? PCLIRF.PDFWGT[s][p - 1] : 0.0f;
    // Subtracting logs avoids forming tiny densities. A log difference of 2 with weight 0.5 adds
    // about 3.69 to the sum of the file's class.
    const float d1 = clip50(plogc[f] - plogc[rf] + plogf[f] - plogf[rf]);
    const float d2 = clip50(plogp[f] - plogp[rf] + plogf[f] - plogf[rf]);
    scor[c - 1] += w * std::exp(d1);
    snoc[c - 1] += w * std::exp(d2);
  }
  plcor = likelihood(scor[1], scor[0]);
  plnoc = likelihood(snoc[1], snoc[0]);
  // The region scale multiplies the class 2 sum alone: sums of 1 and 1 give about 0.5 unscaled and
  // 0.333 with a scale of 2. This value is returned but takes no part in the decision below.
  plscl = likelihood(scor[1] * PCLIRF.REGSCL[s][ireg - 1], scor[0]);
  const float l = PCLIRF.IPMODE[s] == 2 ? plnoc : plcor;
  // The cut itself does not pass. The test against -1.0 keeps an undefined likelihood from passing
  // even where the cut is lower than that.
  if (l != -1.0f && l > PCLIRF.REGCUT[s][ireg - 1]) ipass = 1;
}

void PCLIP(int id, int lun) {
  using namespace pcli;
  auto put = [lun](const std::string& line) { fortran::uwrite_line(lun, line); };
  if (!select(id)) {
    REPORT("PCLIP", 1, Severity::error, "Invalid ID in call to PCLIP: " + fortran::field(I(6, id)));
    put((Free(" Invalid ID in call to PCLIP:") << id).str());
    return;
  }
  const int s = id - 1;
  const std::string colons = " " + std::string(50, ':');
  auto gen = [](float v) { return fortran::field(G(12, 6, v)); };
  // Cuts or pads to 20 characters so that the columns stay under their headings.
  auto name20 = [](const std::string& n) {
    std::string t = n.substr(0, 20);
    t.resize(20, ' ');
    return t;
  };
  put(" ");
  put(colons);
  put(" :");
  put(" : SUMMARY OF PCLI PRE- AND LIKELIHOOD SELECTIONS");
  put(" : ==============================================");
  put(" : ");
  // IVERS counts thousandths, so 2500 prints as 2.500.
  put(fortran::format(A(" : IDCWN= "), I(7, PCLICM.IDCWN[s]), A("   ID="), I(3, id), A("   liksel version="),
                      F(6, 3, float(PCLIRF.IVERS[s]) / 1000.0f)));
  put(" : ");
  put(" : " + pcli::text(PCLCCM.CWNTIT[s]).substr(0, 70));
  put(" : ");
  put(" : ");
  put(" : List of active preselection cuts:");
  put(" : ");
  put(" : id variable                 low          high");
  put(" : -- -------------------- ------------ ------------");
  for (int k = 0; k < PCLICM.NCUTA[s]; ++k) {
    const int c = PCLICM.ICUTA[s][k];
    put(" : " + fortran::field(I(2, c)) + " " + name20(pcli::text(PCLIRC.CUTNAM[s][c - 1])) + " " + gen(PCLIRF.CUTLO[s][c - 1]) +
        " " + gen(PCLIRF.CUTHI[s][c - 1]));
  }
  if (PCLICM.NCUTA[s] == 0) put(" : No preselection cuts defined");
  put(" :");
  put(" :");
  put(" : List of active likelihood variables:");
  put(" :");
  put(" : id variable             PCT     low          high     nbin");
  put(" : -- -------------------- --- ------------ ------------ ----");
  for (int k = 0; k < PCLICM.NLIKA[s]; ++k) {
    const int i = PCLICM.ILIKA[s][k];
    const std::string nm = pcli::text(PCLIRC.LIKNAM[s][i - 1]);
    // From 2500 on, the last character of the stored name carries the PCT flag; older rows are
    // shown as T.
    const char flag = PCLIRF.IVERS[s] >= 2500 ? nm[kNameLen - 1] : 'T';
    put(" : " + fortran::field(I(2, i)) + " " + name20(nm) + "  " + flag + "  " + gen(PCLICM.XLIKLO[s][i - 1]) + " " +
        gen(PCLICM.XLIKHI[s][i - 1]) + " " + fortran::field(I(4, PCLICM.NBLIK[s][i - 1])));
  }
  if (PCLICM.NLIKA[s] == 0) put(" : No active likelihood selection variables");
  put(" :");
  put(" :");
  put(" : List of active splits:");
  put(" :");
  put(" : id split variable       ndiv division boundaries");
  put(" : -- -------------------- ---- -------------------");
  for (int k = 0; k < PCLICM.NSPLA[s]; ++k) {
    const int sp = PCLICM.ISPLA[s][k];
    const int d = PCLIRF.NDIVS[s][sp - 1];
    // Yields up to three boundaries starting at number from, so one call fills one output line.
    auto bounds = [&](int from) {
      std::string t;
      for (int b = from; b <= std::min(d, from + 2); ++b) t += gen(PCLIRF.DIVBND[s][b - 1][sp - 1]) + " ";
      return t;
    };
    put(" : " + fortran::field(I(2, sp)) + " " + name20(pcli::text(PCLIRC.SPLNAM[s][sp - 1])) + " " + fortran::field(I(4, d)) +
        " " + bounds(1));
    // The first three boundaries are already printed. Seven boundaries need (7 - 1) / 3 = 2 more
    // lines, for 4 to 6 and for 7, while three or fewer need none.
    for (int line = 1; line <= (d - 1) / 3; ++line) put(" :" + std::string(30, ' ') + bounds(3 * line + 1));
  }
  if (PCLICM.NSPLA[s] == 0) put(" : No active splits");
  put(" :");
  put(" :");
  if (PCLIRF.NREG[s] == 1) {
    put(" : Likelihood cut: " + fortran::field(F(5, 3, PCLIRF.REGCUT[s][0])));
  } else {
    put(" : Region Likelihood cut:");
    put(" : ------ ---------------");
    for (int g = 1; g <= PCLIRF.NREG[s]; ++g)
      put(fortran::format(A(" : "), X(3), I(3, g), X(5), F(5, 3, PCLIRF.REGCUT[s][g - 1])));
  }
  put(" :");
  put(PCLIRF.IPMODE[s] == 2 ? " : PCLIS IPASS ignores correlations" : " : PCLIS IPASS uses correlations");
  put(" :");
  put(colons);
  put(" ");
}

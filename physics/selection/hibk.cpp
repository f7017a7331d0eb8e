// The column blocks of the express-line ntuples: for each block the
// columns declared in one energy-flow variant, bound to the words of the
// global block that holds their values.
#include <algorithm>
#include <string>

#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "physics/selection/hi.hpp"

namespace {

// The variant code: GE, GF, ME, MF for 1-4, nothing for 0.
std::string code(int r) { return r >= 1 && r <= 4 ? hi::flow_code(r) : std::string(); }

// Every "<>" of the template replaced by the variant's code.
std::string sub(std::string t, int r) {
  // With r = 0 the code is empty and the marks simply vanish; with code GE "EVIS<>:R" becomes
  // "EVISGE:R".
  const std::string v = code(r);
  // The search goes on behind the inserted code, so replaced text is not scanned again.
  for (size_t p = t.find("<>"); p != std::string::npos; p = t.find("<>", p + v.size())) t.replace(p, 2, v);
  return t;
}

// True means the parameters were reported and the caller must return without declaring anything.
// The caller passes in ok which variants its block has; the ntuple id must be positive for all of
// them.
bool refuse(const char* routine, int id, int r, bool ok) {
  if (id > 0 && ok) return false;
  REPORT(routine, 1, Severity::error, fortran::format("Wrong parameters:", fortran::I(8, id), fortran::I(8, r)));
  return true;
}

// The count of photons, leptons or lepton-jets of /HIFLAG/ word w: the
// blocks hold three objects, a larger count is refused (nothing declared).
bool count_ok(const char* routine, const char* block, int w, int& n) {
  // n is set even when the count is refused. A fourth photon record would start at word 2 + 6 * 3
  // = 20 of /HIGAMM/, where the photon four-momenta begin.
  n = HIFLAG.I(w);
  if (n > 3) {
    REPORT(routine, 4, Severity::error,
           std::string("Can not define the ") + block + " block for " + std::to_string(n) + " objects (at most 3)");
    return false;
  }
  // Only the photon block refuses a count of zero or less. For leptons and lepton-jets the call
  // goes on, and the loops over objects then add no columns to the count column.
  if (n <= 0 && w == hif::kNgam) {
    REPORT(routine, 3, Severity::error, "Can not define the GAMM block NGMAXI=" + std::to_string(n));
    return false;
  }
  return true;
}

// The selection flag of block j in variant r of the ntuple with this id.
bool selected(int id, int j, int r) {
  // The ids of the five ntuples are in words 82-86 of /HINTUP/. Their flags follow from word 87,
  // 80 words per ntuple, as 16 blocks of five variants: ntuple 2, block 5, variant 0 is word 87 +
  // 80 + 20 = 187. An id that is not found counts as not selected.
  for (int n = 1; n <= 5; ++n)
    if (HINTUP.I(81 + n) == id) return HINTUP.I(87 + 80 * (n - 1) + 5 * (j - 1) + r) == 1;
  return false;
}

std::string digit(int i) { return std::to_string(i); }

}  // namespace

void HIBKAD(int id, int r) {
  if (refuse("HIBKAD", id, r, r == 0)) return;
  // HBNAME binds the columns to consecutive words from the given address, so the order in the text
  // is the layout of the block. The 27 columns here fill the 27 words of /HIADMI/; a column added
  // in the middle would shift all that follow.
  HBNAME(id, "ADMI", HIADMI.at(1),
         "    RUN:I:16, EVENT:I   ,  TYPE:I:4 ,STATCV:I:3,STATCJ:I:3 ,STATCZ:I:3 ,STATTB:I:3 ,STATPB:I:3,STATEB:I:3 "
         ",STATPE:I:3 ,STATEE:I:3 ,STATHT:I:3,STATHS:I:3 ,STATHP:I:3 ,STATMB:I:3 ,STATME:I:3,STATFD:I:3 ,STATSI:I:3 "
         ",STATSW:I:3, TRIG1:U:32, TRIG2:U:32, TRIG3:U:32,TRIG4:U:32,SPFLAG:I:8 ,WIFLAG:I:8 ,TKFLAG:I:8, ROOTS:R");
}

void HIBKGN(int id, int r) {
  if (refuse("HIBKGN", id, r, r == 0)) return;
  // EECAL and EECALF must stay the 15th and 16th columns: the decision in HIELIN stores them
  // through hignpr::kEecal and hignpr::kEecalf.
  HBNAME(id, "GNPR", HIGNPR.at(1),
         " MHFLAG:I:1,  TTFLAG:I:1,   CFLAG:I:1,BBFLAG:I:1,   NCTRK:I:8,  NGCTRK:I:8,  NCTHIP:I:8,  MAXP:R  ,  "
         "MAXDT0:R  ,   MINT0:R  ,BESTD0:R  ,  CTHBD0:R  ,  PHIBD0:R  ,NSIBD0:I:4,   EECAL:R  ,  EECALF:R  ,  "
         "NGECAL:I:8,MAXECA:R  ,  NGHCAL:I:8,  MAXHCA:R  ,  EFD1:R  ,    EFD2:R  ,    EGC1:R  ,  EGC2:R  ,    "
         "ESW1:R  ,    ESW2:R");
}

void HIBKEF(int id, int r) {
  if (refuse("HIBKEF", id, r, r >= 1 && r <= 4)) return;
  // Twelve columns per variant, so variant 3 starts at word 25.
  HBNAME(id, "EFLO", HIEFLO.at(1 + 12 * (r - 1)),
         sub(" EVIS<>:R,EVISF<>:R, PMIS<>:R,PTMIS<>:R,PZMIS<>:R,CPMIS<>:R,PHMIS<>:R,EBKWD<>:R,ATMIS<>:R, MMIS<>:R, "
             "MVIS<>:R,ACOPF<>:R",
             r));
}

void HIBKSH(int id, int r) {
  if (refuse("HIBKSH", id, r, r >= 1 && r <= 4)) return;
  HBNAME(id, "SHAP", HISHAP.at(1 + 5 * (r - 1)), sub("THRU<>:R,CTHRU<>:R,PHITHRU<>:R,APLA<>:R,SPHE<>:R", r));
}

// A photon record has six words. Variant 0 declares the first four, variants 1-4 the last two,
// which relate the photon to the flow.
void HIBKGA(int id, int r) {
  if (refuse("HIBKGA", id, r, r >= 0 && r <= 4)) return;
  int n = 0;
  if (!count_ok("HIBKGA", "GAMM", hif::kNgam, n)) return;
  if (r == 0) {
    HBNAME(id, "GAMM", HIGAMM.at(hif::kNgam), "NGAM:I:4");
    for (int i = 1; i <= n; ++i) {
      const std::string d = digit(i);
      // Photon 2 takes words 8-11 here; 12 and 13 are left for the call with a flow variant.
      HBNAME(id, "GAMM", HIGAMM.at(2 + 6 * (i - 1)),
             "WGAM" + d + ":I:8,EGAM" + d + ":R,CGAM" + d + ":R,PHGAM" + d + ":R");
    }
    return;
  }
  for (int i = 1; i <= n; ++i) {
    const std::string d = digit(i) + code(r);
    // The address does not depend on r: the variant enters the column names only, and the two
    // words are the same for variants 1-4.
    HBNAME(id, "GAMM", HIGAMM.at(6 + 6 * (i - 1)), "CTHJG" + d + ":R,RHOJG" + d + ":R");
  }
}

namespace {
// The fourteen columns of one lepton (or lepton-jet, with the tag "J" and
// the flag column's own name).
std::string lepton_columns(const std::string& j, const std::string& d, const std::string& flag) {
  // The fourteen columns fill the first 14 words of a 16-word record; the last two are the angle
  // and distance columns added by the callers. The flag name is used as given, without the tag, so
  // it must already differ between leptons and lepton-jets.
  return "WLEP" + j + d + ":I,MLCLEP" + j + d + ":I:8,QLEP" + j + d + ":I::[-3,3],MLNLEP" + j + d + ":I:8,MACLEP" +
         j + d + ":R,MAELEP" + j + d + ":R,MAFLEP" + j + d + ":R,ELEP" + j + d + ":R,CLEP" + j + d + ":R,PHLEP" + j +
         d + ":R,WELEP" + j + d + ":R,WMLEP" + j + d + ":R,WTLEP" + j + d + ":R," + flag + d + ":I";
}
}  // namespace

void HIBKLE(int id, int r) {
  if (refuse("HIBKLE", id, r, r >= 0 && r <= 4)) return;
  int n = 0;
  if (!count_ok("HIBKLE", "LEPT", hif::kNlept, n)) return;
  if (r == 0) {
    HBNAME(id, "LEPT", HILEPT.at(1), "NLEP:I:4");
    for (int i = 1; i <= n; ++i)
      HBNAME(id, "LEPT", HILEPT.at(2 + 16 * (i - 1)), lepton_columns("", digit(i), "FLGLEP"));
    return;
  }
  for (int i = 1; i <= n; ++i) {
    const std::string d = digit(i) + code(r);
    // Word 16 follows the fourteen columns of lepton 1, which take words 2-15; lepton 2 has its
    // pair at 32 and 33. As for the photons, variants 1-4 share these words.
    HBNAME(id, "LEPT", HILEPT.at(16 + 16 * (i - 1)), "CTHJL" + d + ":R,RHOJL" + d + ":R");
  }
}

void HIBKLJ(int id, int r) {
  if (refuse("HIBKLJ", id, r, r >= 0 && r <= 4)) return;
  const int lj = HIFLAG.I(hif::kLjeflo);
  // Lepton-jets exist for one flow only, the one chosen in /HIFLAG/. This is why their column
  // names carry no variant code and all sixteen words of a record are declared in one go.
  if (r != lj) {
    REPORT("HIBKLJ", 2, Severity::error, fortran::format("Wrong parameters:", fortran::I(8, r), fortran::I(8, lj)));
    return;
  }
  int n = 0;
  if (!count_ok("HIBKLJ", "LEPJ", hif::kNlepj, n)) return;
  HBNAME(id, "LEPJ", HILEPJ.at(1), "NLEPJ:I:4");
  for (int i = 1; i <= n; ++i) {
    const std::string d = digit(i);
    HBNAME(id, "LEPJ", HILEPJ.at(2 + 16 * (i - 1)),
           lepton_columns("J", d, "FLGLPJ") + ",CTHJLJ" + d + ":R,RHOJLJ" + d + ":R");
  }
}

void HIBKSP(int id, int r) {
  if (refuse("HIBKSP", id, r, r >= 1 && r <= 4)) return;
  const std::string v = code(r);
  const char methods[2] = {'T', 'D'};
  for (int x = 1; x <= 2; ++x) {
    const std::string m(1, methods[x - 1]);
    std::string s = "NJET" + m + v + ":I:3";
    if (x == 2) s += ",Y12" + v + ":R,Y23" + v + ":R,Y34" + v + ":R,Y45" + v + ":R";
    // The address is hispl2::summary(r, x, 1), and the jets below start at hispl2::jet(r, x, 1,
    // 1). For variant 2 with Durham these are words 224 and 43. The Y columns are declared for
    // Durham alone, though the thrust summary has five words as well.
    HBNAME(id, "SPL2", HISPL2.at(209 + 10 * (r - 1) + 5 * (x - 1)), s);
    std::string j;
    for (int k = 1; k <= 2; ++k) {
      const std::string t = std::to_string(k) + m + v;
      if (k == 2) j += ",";
      // The seven columns follow hispl2::kEj to hispl2::kPhj, the order in which HIFISP stores
      // them; both jets are declared together because their records adjoin.
      j += "EJ" + t + ":R,DEJ" + t + ":R,MJ" + t + ":R,MULJ" + t + ":I:8,TJ" + t + ":R,CTJ" + t + ":R,PHJ" + t + ":R";
    }
    HBNAME(id, "SPL2", HISPL2.at(1 + 28 * (r - 1) + 14 * (x - 1)), j);
  }
}

void HIBKAA(int id, int r) {
  if (refuse("HIBKAA", id, r, r >= 0 && r <= 4)) return;
  if (r == 0) {
    HBNAME(id, "AA2J", HIAA2J.at(hiaa2j::kAcol2), "ACOL2C:R,ACOP2C:R,ACOL4C:R,ACOP4C:R");
    return;
  }
  // Word 1 + 4 * r equals hiaa2j::acol(r, 1): variant 1 starts at word 5, behind the four track
  // values of variant 0.
  HBNAME(id, "AA2J", HIAA2J.at(1 + 4 * r), sub("ACOLT<>:R,ACOPT<>:R,ACOLD<>:R,ACOPD<>:R", r));
}

void HIBKRO(int id, int r) {
  if (refuse("HIBKRO", id, r, r >= 1 && r <= 4)) return;
  static const char* const kPrefix[8] = {"RN", "RG", "RL", "RD", "RP", "RLJ", "RDJ", "RPJ"};
  const bool gamm = selected(id, 5, 0), lept = selected(id, 6, 0);
  const int ljf = HIFLAG.I(hif::kLjeflo);
  // The range test comes first because a flow number outside 0-4 would make selected() read the
  // flag of a neighbouring block.
  const bool lepj = ljf >= 0 && ljf <= 4 && selected(id, 7, ljf);
  const std::string v = code(r);
  for (int c = 1; c <= 8; ++c) {
    // The first set is declared in any case; the others need the photon, lepton or lepton-jet
    // block to be selected for the same ntuple.
    const bool on = c == 1 || (c == 2 && gamm) || (c >= 3 && c <= 5 && lept) || (c >= 6 && lepj);
    if (!on) continue;
    const std::string p = kPrefix[c - 1];
    std::string s = p + "MASS<>:R, " + p + "MOME<>:R, " + p + "ACOP<>:R, " + p + "ACOL<>:R, " + p + "MUL1<>:I:8, " +
                    p + "E1<>:R, " + p + "CTH1<>:R, " + p + "MUL2<>:I:8, " + p + "E2<>:R, " + p + "CTH2<>:R";
    if (c != 1) s += ", " + p + "CTHR<>:R";
    s = sub(s, r);
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    // Each set keeps its 11 words whether or not the others are declared: variant 2, set 3 is at 1
    // + 88 + 22 = 111. The first set has no CTHR column and leaves its eleventh word unbound.
    HBNAME(id, "ROFE", HIROFE.at(1 + 88 * (r - 1) + 11 * (c - 1)), s);
  }
}

void HIBKKF(int id, int r) {
  if (refuse("HIBKKF", id, r, r >= 1 && r <= 4)) return;
  std::string s;
  for (const char* f : {"KS", "KR", "KZ"}) {
    const std::string p = f;
    if (!s.empty()) s += ",";
    // Eight columns for each of the three prefixes make the 24 words of one variant; the marks are
    // replaced once, on the joined text.
    s += p + "M<>:R," + p + "P<>:R," + p + "CHI2<>:R," + p + "PROB<>:R," + p + "EJ1<>:R," + p + "CTJ1<>:R," + p +
         "EJ2<>:R," + p + "CTJ2<>:R";
  }
  HBNAME(id, "KFIT", HIKFIT.at(1 + 24 * (r - 1)), sub(s, r));
}

void HIBKBT(int id, int r) {
  if (refuse("HIBKBT", id, r, r >= 0 && r <= 4)) return;
  if (r == 0) {
    // The event columns lie behind the four variants of eight words each, hence word 33.
    HBNAME(id, "BTAG", HIBTAG.at(33),
           " EVBSEL:I:2,EFDMUL:I:6,EBKMUL:I:8, ENVTX:I:8, ERVX1:R  , ELVX1:R  , ERVX2:R  , ELVX2:R");
    return;
  }
  HBNAME(id, "BTAG", HIBTAG.at(1 + 8 * (r - 1)),
         sub(" J1FDMU<>:I:8,J1RVX1<>:R,J1LVX1<>:R,J1BTNN<>:R,J2FDMU<>:I:8,J2RVX1<>:R,J2LVX1<>:R,J2BTNN<>:R", r));
}

// Each of the five parts has its own switch in /HILOFF/. The first column of a part is the count
// that sets the length of its arrays in the ntuple, while in memory every array keeps its full
// size.
void HIBKLO(int id) {
  // One count and 13 arrays of 500 make the 6501 words of /LMPTS/, so raising the limit in the
  // text means enlarging the block too. /LMTRKS/ has 17 arrays in the same way, 8501 words.
  if (HILOFF.I(1))
    HBNAME(id, "LOWMPART", LMPTS.at(1),
           "LMNPARTS:I::[0,500],LMPX(LMNPARTS):R,LMPY(LMNPARTS):R,LMPZ(LMNPARTS):R,LMPTOT(LMNPARTS):R,LMEGY(LMNPARTS):"
           "R,LMPID(LMNPARTS):I::[0,255],LMELNN3(LMNPARTS):I::[0,15],LMELNP3(LMNPARTS):I::[0,15],LMELNN5(LMNPARTS):I::"
           "[0,15],LMELNT5(LMNPARTS):I::[0,15],LMGMHE(LMNPARTS):R,LMGME(LMNPARTS):R,LMSTAT(LMNPARTS)");
  if (HILOFF.I(2))
    HBNAME(id, "LOWMTRK", LMTRKS.at(1),
           "LMNTRK:I::[0,500],LMD0(LMNTRK):R,LMZ0(LMNTRK):R,LMQ(LMNTRK):I::[-1,1],LMDEDX(LMNTRK):R,LMWDE(LMNTRK):R,"
           "LMRMIN(LMNTRK):R,LMICMP(LMNTRK):I,LMMTCHE(LMNTRK):I,LMMTCHH(LMNTRK):I,LMNSI(LMNTRK):I::[0,15],LMNCVA("
           "LMNTRK):I::[0,15],LMNCVS(LMNTRK):I::[0,7],LMNCJ(LMNTRK):I::[0,255],LMNCZ(LMNTRK):I::[0,7],LMTOF(LMNTRK):R,"
           "LMCHIXY(LMNTRK):R,LMCHI3D(LMNTRK):R");
  if (HILOFF.I(3))
    HBNAME(id, "LOWMFD", LMFDDA.at(1),
           "LMNFD:I::[0,10],LMFDSOUR(LMNFD):I,LMFDPHI(LMNFD):R,LMFDTH(LMNFD):R,LMFDEGY(LMNFD):R");
  if (HILOFF.I(4))
    HBNAME(id, "LOWMSW", LMSWDA.at(1), "LMNSW:I::[0,10],LMSWPHI(LMNSW):R,LMSWTH(LMNSW):R,LMSWEGY(LMNSW):R");
  if (HILOFF.I(5))
    HBNAME(id, "LOWMSG", LOWMSG.at(1),
           "LMNMUSG:I::[0,10],LMMNCTR(LMNMUSG):I,LMMCODE(LMNMUSG):I,LMMPHI(LMNMUSG):R,LMMTHE(LMNMUSG):R,LMMHMTC("
           "LMNMUSG):I::[0,1],LMMEMTC(LMNMUSG):I::[0,1]");
}

void HIBKJE(int id, int r) {
  if (refuse("HIBKJE", id, r, r >= 1 && r <= 4)) return;
  // The variant is checked but changes neither names nor address: the block holds the jets of one
  // flow. Five single words and ten arrays of 10 give its 105 words.
  HBNAME(id, "JETS", HIJETS.at(1),
         "NLJETS:I::[0,10],NJETS1:I:4,NJETS2:I:4,NJETS3:I:4,TYPJET:I:4,CTJETS(NLJETS):R, EJETS(NLJETS):R,ECJETS("
         "NLJETS):R,MCJETS(NLJETS):I:8,MNJETS(NLJETS):I:8,QJETS(NLJETS):I::[-15,15],FLJPID(NLJETS):I:8,FLJISO(NLJETS)"
         ":I:8,MASSCJ(NLJETS):R,MASSFJ(NLJETS):R");
}

void HIBKUS(int id, int r) {
  if (refuse("HIBKUS", id, r, r == 0)) return;
}

void HIBKMC(int id, int r) {
  if (refuse("HIBKMC", id, r, r == 0)) return;
  // Three groups, each behind its own count: the counts are at words 1, 53 and 105, and XTRA1 is
  // the last word, 136.
  HBNAME(id, "MCAR", HIMCAR.at(1),
         "NTQUA:I::[0,10],CDTQUA(NTQUA):I,PTQUA(NTQUA):R,ETQUA(NTQUA):R,CTTQUA(NTQUA):R,PHTQUA(NTQUA):R,MA2TQUA:R,"
         "NTLEP:I::[0,10],CDTLEP(NTLEP):I,PTLEP(NTLEP):R,ETLEP(NTLEP):R,CTTLEP(NTLEP):R,PHTLEP(NTLEP):R,MA2TLEP:R,"
         "NTGAM:I::[0,10],ETGAM(NTGAM):R,CTTGAM(NTGAM):R,PHTGAM(NTGAM):R,XTRA1:I");
}

// The b-tagging library's start-up, its cards, the cut summary of the run
// set-up and the run-condition gate.
#include <initializer_list>
#include <string>

#include "calib/su/su.hpp"
#include "ffread/ffread.hpp"
#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "physics/pid/bt.hpp"
#include "libs/evtype.hpp"

namespace {

constexpr const char* kBanner = "BT121   1.22/01   030130";

void fill(fortran::Common<22>& b, int first, std::initializer_list<int> v) {
  int w = first;
  for (int x : v) b.I(w++) = x;
}
template <int N>
void fill(fortran::Common<N>& b, int first, std::initializer_list<float> v) {
  int w = first;
  for (float x : v) b.R(w++) = x;
}

void say(const std::string& line, int before, int after) { print_line(line, before, after); }

// A text in its declared length, blank-padded on the right.
std::string padded(const char* text, std::size_t n) {
  std::string s(text);
  s.resize(n, ' ');
  return s;
}

}  // namespace

void BTINIT() {
  enter_banner("BT", kBanner, 130314, 30130);
  BTFFDR.R(btdr::kYcut) = 49.0f;
  FFKEY("BTYCUT", BTFFDR.rat(btdr::kYcut), 1, "REAL");
  fill(BTFFDR, btdr::kCone, {0.55f, 5.0f});
  FFKEY("BTCONE", BTFFDR.rat(btdr::kCone), 2, "REAL");
  BTFFDR.R(btdr::kThcos) = 1.0f;
  FFKEY("BTTHCOS", BTFFDR.rat(btdr::kThcos), 1, "REAL");
  BTFFDI.I(btdi::kJtop) = fortran::hollerith("E0  ");
  FFKEY("BTJTOP", BTFFDI.at(btdi::kJtop), 1, "MIXED");
  BTFFDI.I(btdi::kJuse) = 1;
  FFKEY("BTJUSE", BTFFDI.at(btdi::kJuse), 1, "INTEGER");
  BTFFDI.I(btdi::kJxmn) = 1;
  FFKEY("BTJXMN", BTFFDI.at(btdi::kJxmn), 1, "INTEGER");
  BTFFDI.I(btdi::kNjet) = 0;
  FFKEY("BTNJET", BTFFDI.at(btdi::kNjet), 1, "INTEGER");
  BTFFDI.I(btdi::kRakmin) = 7;
  FFKEY("BTRAKMIN", BTFFDI.at(btdi::kRakmin), 1, "INTEGER");
  BTFFDI.I(btdi::kMarsk) = 1;
  FFKEY("BTMARSK", BTFFDI.at(btdi::kMarsk), 1, "INTEGER");
  fill(BTFFDR, btdr::kPrcut, {4.0f, 9.0f, 9.0f});
  FFKEY("BTPRCUT", BTFFDR.rat(btdr::kPrcut), 3, "REAL");
  BT3DBG.I(btc::kDebug3d) = 0;
  FFKEY("BT3DEBUG", BT3DBG.at(btc::kDebug3d), 1, "INTEGER");
  BT2D3D.I(bt23::kMode) = 0;
  FFKEY("BT2D3D", BT2D3D.at(bt23::kMode), 1, "INTEGER");
  BTFFDI.I(btdi::kPrch) = 2;
  FFKEY("BTPRCH", BTFFDI.at(btdi::kPrch), 1, "INTEGER");
  fill(BTFMUR, 1, {100.0f, 2.5f, 0.3f});
  FFKEY("BTFMULT", BTFMUR.rat(btc::kFmult), 3, "REAL");
  fill(BTZMUR, 1, {100.0f, 2.5f, 0.3f});
  FFKEY("BTZMULT", BTZMUR.rat(btc::kZmult), 3, "REAL");
  fill(BTSVTC, 1, {0.3f, 0.1f, -1.0f, 7.9f, 0.9f, 2.5f, 0.01f, 1.0f, 0.5f, 3.0f});
  FFKEY("BTSVTX", BTSVTC.rat(btc::kSvtx), 10, "REAL");
  fill(BTSVTC, 11, {3.0f, 0.0f, 0.8f});
  FFKEY("BTSVTG", BTSVTC.rat(btc::kSvtg), 3, "REAL");
  BTGVFC.R(btc::kGvft) = 4.0f;
  FFKEY("BTGVFT", BTGVFC.rat(btc::kGvft), 1, "REAL");
  fill(BTFFCX, 1, {20, 0.15f, 100, 200, 65, 0, 0, 20, 0, 5, 100, 0, 100, 0});
  FFKEY("BTTQUAL", BTFFCX.rat(btc::kMinHits), 14, "REAL");
  fill(BTFFEC, 1, {0.05f, 0.1f, 0.2f});
  FFKEY("BTEQUAL", BTFFEC.rat(btc::kMinRawE), 3, "REAL");
  BTVXCI.I(btc::kVxtf) = BTVXCI.I(btc::kVxtf + 1) = 0;
  FFKEY("BTVXTF", BTVXCI.at(btc::kVxtf), 2, "INTEGER");
  fill(BTVXCT, 1, {0.3f, 0.1f, 0.1f, 200.0f, 0.0f, 65.0f, 0.0f, 0.5f, 100.0f, 100.0f});
  FFKEY("BTVXTK", BTVXCT.rat(btc::kVxtk), 10, "REAL");
  fill(BTFFDI, btdi::kDets, {2, -1, -1, 0, 0, 2, 0, 3, 0, 0, 0, 0, 0, 0, 0});
  FFKEY("BTDETS", BTFFDI.at(btdi::kDets), 15, "INTEGER");
  fill(BTPDEF, 1, {0.0f, 0.046f, 0.031f, 0.0057f, 0.0038f});
  FFKEY("BTPETE", BTPDEF.rat(btc::kPete), 5, "REAL");
  BTVNET.I(btc::kVnet) = 1;
  FFKEY("BTVNET", BTVNET.at(btc::kVnet), 1, "INTEGER");
  BT2D3D.I(bt23::kSeph) = 0;
  FFKEY("BTSEPH", BT2D3D.at(bt23::kSeph), 1, "INTEGER");
  BTRFFR.I(btc::kRmod) = 2;
  FFKEY("BTRMOD", BTRFFR.at(btc::kRmod), 1, "INTEGER");
  BTRFFR.R(btc::kRcut) = 2.5f;
  FFKEY("BTRCUT", BTRFFR.rat(btc::kRcut), 1, "REAL");
  BTRFFR.R(btc::kMcut) = 2.3f;
  FFKEY("BTMCUT", BTRFFR.rat(btc::kMcut), 1, "REAL");
  fill(BTJPFF, 1, {25.0f, 0.6f, 1.0f, 1.0f});
  FFKEY("BTJPFF", BTJPFF.rat(btc::kJpff), 4, "REAL");
  for (int k = 1; k <= 8; ++k) BTJPRF.R(k) = -999.0f;
  FFKEY("BTJPRF", BTJPRF.rat(btc::kJprf), 8, "REAL");
  BTEVCD.I(btev::kFinder) = 0;
  FFKEY("BTEVENT", BTEVCD.at(btev::kFinder), 1, "INTEGER");
  fortran::Common<2>* nets[] = {&BTNT1, &BTNT2, &BTNT3, &BTNT4, &BTNT5, &BTNT6, &BTNT7, &BTNT8, &BTNT9};
  for (int k = 0; k < 9; ++k) nets[k]->I(2) = k + 1;
}

void BTSETR() {
  using fortran::A;
  using fortran::F;
  using fortran::I;
  using fortran::X;
  const std::string top = fortran::hollerith_text(BTFFDI.I(btdi::kJtop));
  int& jxmn = BTFFDI.I(btdi::kJxmn);
  int& juse = BTFFDI.I(btdi::kJuse);
  if (jxmn != 1 && jxmn != 2) jxmn = 0;
  if (juse != 1 && juse != 2 && juse != 3) juse = 0;
  static const char* const kParticles[] = {"only charged", "charged+unass. neutral", "charged + all neutral",
                                           "only neutral"};
  static const char* const kVariant[] = {"Ycut", "Xmin", "Hemi"};
  std::string stars8, stars7;
  for (int k = 0; k < 8; ++k) stars8 += " * ";
  for (int k = 0; k < 7; ++k) stars7 += " * ";
  say(stars8 + " Cut summary for BT " + stars8, 1, 1);
  const std::string part = padded(kParticles[juse], 22);
  std::string jet;
  if (top.compare(0, 2, "CN") == 0) {
    jet = fortran::format(X(1), "Jets found using ", A(part), " particles in cone jetfinder ", " with radius  =",
                          F(7, 3, BTFFDR.R(btdr::kCone)), " and epsilon =", F(7, 3, BTFFDR.R(btdr::kCone + 1)));
  } else {
    jet = fortran::format(X(1), "Jets found using ", A(part), " particles in ", A(top), "scheme with ",
                          A(kVariant[jxmn]));
    jet += jxmn == 2 ? std::string("sphere jet definition") : "=" + fortran::format(F(7, 3, BTFFDR.R(btdr::kYcut)));
  }
  say(jet, 0, 1);
  say(" Detector status cuts: CV CJ CZ TB PB EB PE EE HT HS HP MB ME FD SI", 0, 0);
  std::string dets(22, ' ');
  for (int k = 0; k < 15; ++k) dets += fortran::format(I(3, BTFFDI.I(btdi::kDets + k)));
  say(dets, 0, 1);
  say(fortran::format(X(1), "|Cos(theta-thrust)| < ", F(8, 3, BTFFDR.R(btdr::kThcos))), 0, 1);
  say(fortran::format(X(1), "At least ", I(2, BTFFDI.I(btdi::kRakmin)), " good charged tracks required"), 0, 1);
  say(" Good charged tracks had to satisfy the following:", 0, 0);
  static const char* const kTrack[] = {"minimum number of hits",
                                       "minimum transverse momentum (GeV/c)",
                                       "maximum value of tan(dip angle)",
                                       "maximum value of z0 (cm)",
                                       "maximum momentum (GeV/c)",
                                       "minimum number of CV axial hits",
                                       "minimum number of CV stereo hits",
                                       "minimum number of CJ hits",
                                       "minimum number of CZ hits",
                                       "maximum d0 w.r.t. the beamspot (cm)",
                                       "maximum chi**2 from the x-y fit",
                                       "minimum number of SI xy hits",
                                       "maximum chi**2 from r-z fit",
                                       "minimum number of SI rz hits"};
  for (int k = 0; k < 14; ++k) say(fortran::format(X(6), A(padded(kTrack[k], 36)), X(1), F(12, 3, BTFFCX.R(k + 1))), 0, 0);
  say(" Good ECAL clusters had to satisfy the following:", 0, 0);
  static const char* const kClus[] = {"minimum raw energy", "minimum corrected energy (EB)",
                                      "minimum corrected energy (EE)"};
  for (int k = 0; k < 3; ++k) say(fortran::format(X(6), A(padded(kClus[k], 36)), X(1), F(12, 3, BTFFEC.R(k + 1))), 0, 0);
  if (BT2D3D.I(bt23::kSeph) == 1) say(" Separate primary vertices will be found in each hemisphere", 1, 0);
  say(stars7 + " End of cut summary for BT " + stars7, 1, 1);
}

int BTHEAD() {
  int ok = 1;
  if (BTFFDI.I(btdi::kMarsk) != 0) ok = REVTYP(16);
  const int iexp = CRO.I(cro::header(hword::kExpt)), run = CRO.I(cro::header(hword::kRun));
  if (iexp > 1000) return ok;
  SUALL();
  using Status = void (*)(int&, int&);
  static const Status kStatus[15] = {SUCV, SUCJ, SUCZ, SUTB, SUPB, SUEB, SUPE, SUEE,
                                     SUHT, SUHS, SUHP, SUMB, SUME, SUFD, SUSI};
  for (int k = 0; k < 15; ++k) {
    int need = BTFFDI.I(btdi::kDets + k);
    if (need == 0) continue;
    if (need == -1 && k == 1) need = iexp == 2 ? 2 : 3;
    if (need == -1 && k == 2) need = iexp == 2 && run >= 2354 ? 3 : 2;
    int idstat = 0, itstat = 0;
    kStatus[k](idstat, itstat);
    if (idstat < need) ok = 0;
  }
  return ok;
}

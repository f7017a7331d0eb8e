// The CT monitoring histograms of the matching and of the final fit, and the
// booking of the vertex-chamber calibration ntuple and its histograms.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "fortran/intrinsics.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "libs/qw.hpp"
#include "tracking/central/central.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/central/ct/ct_hist.hpp"
#include "tracking/central/ct/detail/store.hpp"
#include "tracking/cv/cv.hpp"
#include "raw/dd.hpp"
#include "fortran/job_state.hpp"

using namespace ct::detail;

namespace {

// The cut is read when the histograms are booked. Changing it later with CTCUTS does not move the
// axis of a histogram already booked.
float cut(int w) { return CTMCUT.R(w); }

// The closing 0 is HBOOK's maximum bin content; with 0 the bins are stored unpacked, one word
// each.
void h1(int id, const char* t, int nx, float lo, float hi) { HBOOK1(id, t, nx, lo, hi, 0.0f); }
void h2(int id, const char* t, int nx, float xlo, float xhi, int ny, float ylo, float yhi) {
  HBOOK2(id, t, nx, xlo, xhi, ny, ylo, yhi, 0.0f);
}
// ylo and yhi are limits on the averaged quantity, not an axis: an entry with y outside them does
// not enter the profile.
void prof(int id, const char* t, int nx, float lo, float hi, float ylo, float yhi) {
  HBPROF(id, t, nx, lo, hi, ylo, yhi, " ");
}

// Matching with the vertex chamber's axial layers.
void book_jv() {
  // With 20 bins from 0 to 20, an integer count has a bin of its own.
  h1(102, "number of J-V matches per Jet track", 20, 0, 20);
  h2(103, " Number of Jet-Vertex matches vs # CJ tracks", 50, 0, 50, 50, 0, 50);
  h1(104, "global rlike of good Jet-Vertex matches", 50, 0, cut(7));
  h1(105, "global rlike of all Jet-Vertex trial matches", 50, 0, 100);
  h1(106, "x-y plane rlike of good Jet-Vertex matches", 50, 0, cut(8));
  h1(107, "x-y plane rlike of trial Jet-Vertex matches", 50, 0, 100);
  h1(108, "z-s plane rlike of good Jet-Vertex matches", 50, 0, cut(9));
  h1(109, "z-s plane rlike of trial Jet-Vertex matches", 50, 0, 100);
  h2(110, "CV chi**2 vs Rlike for good matches", 25, 0, cut(8), 25, 0, 5);
  h2(111, "CV chi**2 vs Rlike for trail matches", 25, 0, 100, 25, 0, 5);
  h1(131, "Extrapolation error for CJ tracks$", 50, 0, 1);
  h1(132, "Sigma for CV hits added to CJ tracks$", 50, 0, 5);
  h2(133, "Added CV hits after vs. before CTVCHK$", 20, 0, 20, 20, 0, 20);
  h1(134, "Chi3d from CVNFIT to added CV hits$", 50, 0, 5);
}

// Matching with the vertex chamber's stereo layers.
void book_jw() {
  // Cut words 10 to 12 take the part that words 7 to 9 have for the axial layers.
  h1(202, "number of J-W matches per Jet track", 20, 0, 20);
  h2(203, " Number of Jet-stereo matches vs # CJ tracks", 50, 0, 50, 50, 0, 50);
  h1(204, "global rlike of good Jet-stereo matches", 50, 0, cut(10));
  h1(205, "global rlike of all Jet-stereo trial matches", 50, 0, 100);
  h1(206, "x-y plane rlike of good Jet-stereo matches", 50, 0, cut(11));
  h1(207, "x-y plane rlike of trial Jet-stereo matches", 50, 0, 100);
  h1(208, "z-s plane rlike of good Jet-stereo matches", 50, 0, cut(12));
  h1(209, "z-s plane rlike of trial Jet-stereo matches", 50, 0, 100);
  h2(210, "CW chi**2 vs Rlike for good matches", 25, 0, cut(11), 25, 0, 5);
  h2(211, "CW chi**2 vs Rlike for trail matches", 25, 0, 100, 25, 0, 5);
}

// Matching with the z chambers.
void book_jz() {
  h1(302, "number of J-Z matches per Jet track", 20, 0, 20);
  h2(303, " Number of Jet-Zed matches vs # CJ tracks", 50, 0, 50, 50, 0, 50);
  h1(304, " rlike of good Jet-Zed matches", 50, 0, cut(13));
  h1(305, " rlike of all Jet-Zed trial matches", 50, 0, 100);
  h1(306, " rlike-xy of good Jet-Zed matches", 50, 0, cut(14));
  h1(307, " rlike-xy of all Jet-Zed trial matches", 50, 0, 100);
  h1(308, " rlike-zs of good Jet-Zed matches", 50, 0, cut(15));
  h1(309, " rlike-zs of all Jet-Zed trial matches", 50, 0, 100);
  // The likelihood axis ends at the z-s cut, word 15. The matching plots 110 and 210 use the x-y
  // cut of their set instead.
  h2(310, "CZ chi**2 vs Rlike for good matches", 25, 0, cut(15), 25, 0, 5);
  h2(311, "CZ chi**2 vs Rlike for trail matches", 25, 0, 100, 25, 0, 5);
  h1(312, "Y of accepted CJ tracks at CZ", 100, -25, 25);
  h1(313, "Ymiss of accepted CJ tracks at CZ", 50, 0, 2.5f);
  h1(314, "Ymiss of rejected CJ tracks at CZ", 50, 0, 2.5f);
}

// Residuals, pulls and dropped hits of the final fit.
void book_fit() {
  static const char* const kDet[4] = {"CV-ax", "CV-st", "CJ   ", "CZ   "};
  // Half-widths of the residual plots in the order of kDet. A detector gets a wide range in the
  // view it measures poorly: CZ has 10 in x-y but 0.5 in s-z.
  static constexpr float kXY[4] = {0.05f, 0.1f, 0.1f, 10.0f}, kSZ[4] = {25.0f, 1.0f, 25.0f, 0.5f};
  for (int d = 0; d < 4; ++d) {
    const std::string det = kDet[d];
    // The last digit of the id is the detector index and the tens digit the quantity. CJ has index
    // 2, so its plots are 402, 412, 422 and 432.
    h1(400 + d, (det + " residuals in x-y ").c_str(), 50, -kXY[d], kXY[d]);
    h1(410 + d, (det + " residuals in s-z ").c_str(), 50, -kSZ[d], kSZ[d]);
    h1(420 + d, (det + " pulls in x-y ").c_str(), 50, -10, 10);
    h1(430 + d, (det + " pulls in s-z ").c_str(), 50, -10, 10);
  }
  prof(440, "XY pulls vs. radius", 100, 0, 200, -25, 25);
  prof(441, "ZS pulls vs. radius", 100, 0, 200, -25, 25);
  h1(442, "Radius of xy-dropped hits", 100, 0, 200);
  h1(443, "Radius of zs-dropped hits", 100, 0, 200);
  h2(451, "Dropped hits vs total hits in xy", 40, 0, 200, 20, 0, 40);
  h2(452, "Dropped hits vs total hits in zs", 40, 0, 200, 20, 0, 40);
  // Here the last digit is 1 for CV, 2 for CW, 3 for CJ and 4 for CZ. Only CV and CJ have an x-y
  // plot, hence no 462 or 464.
  h1(461, "Fraction of CV hits dropped in xy", 12, 0, 1);
  h1(463, "Fraction of CJ hits dropped in xy", 40, 0, 1);
  h1(471, "Fraction of CV hits dropped in zs", 12, 0, 1);
  h1(472, "Fraction of CW hits dropped in zs", 6, 0, 1);
  h1(473, "Fraction of CJ hits dropped in zs", 40, 0, 1);
  h1(474, "Fraction of CZ hits dropped in zs", 6, 0, 1);
}

// Alignment profiles of the matched pairs.
void book_align() {
  // The JW ids are the JV ids plus 4. The phi axis ends at 6.4, slightly above two pi (6.283), so
  // the full circle fits; the last of the 72 bins starts at 6.31 and stays empty for angles in
  // that range.
  prof(501, "JV  R*dPHI vs PHI", 72, 0, 6.4f, -1, 1);
  prof(505, "JW  R*dPHI vs PHI", 72, 0, 6.4f, -1, 1);
  prof(502, "JV  R*dPHI vs zed", 40, -40, 40, -1, 1);
  prof(506, "JW  R*dPHI vs zed", 40, -40, 40, -1, 1);
  prof(503, "JV  dz  vs zed", 40, -200, 200, -50, 50);
  prof(504, "JV  dtl vs zed", 40, -200, 200, -50, 50);
  prof(507, "JW  dz  vs zed", 40, -200, 200, -50, 50);
  prof(508, "JW  dtl vs zed", 40, -200, 200, -50, 50);
  prof(511, "JZ  DelY vs Y", 50, -25, 25, -20, 20);
  prof(512, "JZ  DelY vs zed", 40, -200, 200, -20, 20);
  prof(513, "JZ  dz   vs zed", 40, -200, 200, -50, 50);
  prof(514, "JZ  dz/dx vs zed", 40, -200, 200, -1, 1);
  // The edges lie just outside 0 and 31, so both end values fall inside the axis and the 32
  // possible five-bit patterns get one bin each.
  h1(521, "CJ Z quality bits", 32, -0.001f, 31.001f);
  h1(522, "CJ Z sum charge", 100, 0, 2000);
}

void book_d0() { prof(601, "d0 vs PHI", 36, 0, 6.4f, -1, 1); }

// The ntuple's 104 variables, each tag padded to 8 characters.
std::vector<std::string> ntuple_tags() {
  // The order of the tags is the layout of the row that CTCNTF and cv_words fill by fixed offsets:
  // Z starts at 23, T at 41, RZ at 59, PRESSURE at 77, ICVH at 81 and NHCV at 99. The sum 8 + 15 +
  // 54 + 4 + 18 + 5 gives 104. A tag added or moved means changing those offsets and the count in
  // HBOOKN too.
  std::vector<std::string> t = {"RUN", "EVENT", "HEADER", "CJKAPPA", "CJPHI", "CJD0", "CJTANL", "CJZ0"};
  for (int i = 1; i <= 5; ++i)
    for (int j = 1; j <= i; ++j) t.push_back("CJ" + std::to_string(i) + std::to_string(j));
  for (const char* p : {"Z", "T", "RZ"})
    for (int w = 1; w <= 18; ++w) t.push_back(p + std::to_string(w));
  for (const char* s : {"PRESSURE", "TLEFT", "TRIGHT", "BXTDC"}) t.emplace_back(s);
  for (int w = 1; w <= 18; ++w) t.push_back("ICVH" + std::to_string(w));
  for (const char* s : {"NHCV", "NHCJ", "NHCZ", "CTHPAT", "TRKNUM"}) t.emplace_back(s);
  // This also cuts a tag longer than 8 characters; PRESSURE just fits.
  for (auto& s : t) s.resize(8, ' ');
  return t;
}

}  // namespace

// Does nothing unless CTHIKU, or another setting of the count, has selected a set. The flag of a
// set then decides whether it is booked.
void CTHBUK() {
  if (CTPRMO.I(ctprmo::kHistSets) <= 0) return;
  HCDIR("//PAWC", " ");
  HMDIR("CT", "S");
  HCDIR("//PAWC/CT", " ");
  if (CTPRMO.I(ctprmo::kHistJv) != 0) book_jv();
  if (CTPRMO.I(ctprmo::kHistJw) != 0) book_jw();
  if (CTPRMO.I(ctprmo::kHistJz) != 0) book_jz();
  if (CTPRMO.I(ctprmo::kHistFit) != 0) book_fit();
  if (CTPRMO.I(ctprmo::kHistAlign) != 0) book_align();
  if (CTPRMO.I(ctprmo::kHistD0) != 0) book_d0();
  // Id 0 applies the option to the histograms present in the directory, so this follows the
  // booking.
  HIDOPT(0, "1EVL");
  HCDIR("\\", " ");
}

// Follows the links from the CT bank to the track and on to its hit list, and returns the CV hit
// codes found there. codes must have room for n entries. On a missing bank or a bad track number
// nfound is 0 and ierr is 1; success with nfound 0 is possible too.
void CTCVHW(int itrk, int n, int32_t* codes, int& nfound, int& ierr) {
  nfound = 0;
  ierr = 1;
  const int lct = ct_bank();
  if (lct <= 0) {
    REPORT("CTCVHW", 1, Severity::info, "('LINK LCT DOES NOT EXIST')");
    return;
  }
  if (itrk < 1 || itrk > ns(lct)) {
    REPORT("CTCVHW", 2, Severity::warning, "('NOT ENOUGH LINKS FROM LCT !!!')");
    return;
  }
  // In a ZEBRA bank the links lie below the bank address and the data words above it, so track
  // itrk is found at minus itrk.
  const int lts = LQ(lct - itrk);
  if (lts <= 0) {
    REPORT("CTCVHW", 3, Severity::info, "('LINK LCTTS DOES NOT EXIST')");
    return;
  }
  const int lth = ns(lts) >= 1 ? LQ(lts - 1) : 0;
  if (lth <= 0) {
    REPORT("CTCVHW", 4, Severity::info, "('LINK LCTTH DOES NOT EXIST')");
    return;
  }
  ierr = 0;
  // n limits the words looked at, not the hits found: a CV hit beyond the first n words of the
  // list is not returned.
  const int m = std::min(n, nd(lth));
  for (int k = 1; k <= m; ++k) {
    // The sign is dropped, and a CV hit is recognised by a 1 in the millions digit. For example
    // -1031201 gives the code 31201. Values of 100000000 and above are refused even when their
    // last seven digits would pass.
    const int32_t c = std::abs(IQ(lth + k));
    const int32_t d = c % 10000000;
    if (d >= 1000000 && d <= 1999999 && c < 100000000) codes[nfound++] = c % 1000000;
  }
}

// Mode 1 creates the directories and opens the output; any other mode empties the directories and
// books again into the same output.
void CTCNTO(int mode) {
  std::string top = "//PAWC";
  if (mode == 1) {
    HCDIR(top, " ");
    HMDIR("CTUS", "S");
    // HMDIR with "S" moves into the directory it makes. Going back to the top makes CVMN a
    // neighbour of CTUS and not its child.
    HCDIR(top, " ");
    HMDIR("CVMN", "S");
  } else {
    // HDELET of the front end keeps the objects: delete them for real so
    // that the booking below starts from empty histograms.
    HCDIR("//PAWC/CTUS", " ");
    hbook::remove(0);
    HCDIR("//PAWC/CVMN", " ");
    hbook::remove(0);
  }
  if (mode == 1) {
    // Unit 67 is the job's when connected; else the ntuple gets its own file.
    if (!fortran::uopened(67)) {
      fortran::OpenSpec spec;
      spec.file = "ctcvcal.rz";
      spec.form = fortran::FileForm::Unformatted;
      fortran::uopen(67, spec);
    }
    // This makes the file known as //NTUPLE, the name HBOOKN uses below as the destination of the
    // rows, so it has to come first.
    HRFILE(67, "NTUPLE", "N");
  }
  HCDIR("//PAWC/CTUS", " ");
  HBOOKN(1000, "CV Calibration", 104, "//NTUPLE", 1000, ntuple_tags());
  HCDIR("//PAWC/CVMN", " ");
  // Edges at half-integers centre a bin on each wire or sector number.
  prof(10, "Hits per Wire", 18, 0.5f, 18.5f, 0, 10000);
  prof(12, "Unassc Hits per Wire", 18, 0.5f, 18.5f, 0, 10000);
  prof(11, "Hits per Sector", 72, 0.5f, 72.5f, 0, 10000);
  prof(13, "Unassc Hits per Sector", 72, 0.5f, 72.5f, 0, 10000);
  h1(14, "No. of CV 1st hits per CT trk", 19, -0.5f, 18.5f);
  h1(15, "No. of CV 2nd hits per CT trk", 19, -0.5f, 18.5f);
  prof(16, "Frac. of 2nd hits on trk per CV sector", 36, 0.5f, 36.5f, 0, 10000);
  h1(17, "No. of trks without CV hits per sector", 36, 0.5f, 36.5f);
  h2(18, "Bad ZEDs", 18, 0.5f, 18.5f, 36, 0.5f, 36.5f);
  h2(19, "Bad TDCs", 18, 0.5f, 18.5f, 36, 0.5f, 36.5f);
  prof(20, "Unstaggered Triplets (Axial)", 36, 0.5f, 36.5f, 0, 10000);
  HCDIR(top, " ");
  REPORT("CTCNTO", 1, Severity::info, "('CV calib. ntuple booked')");
}

namespace {
// True until CTOCVN has run once, so that the directories and the file are made a single time.
// forget_ctocvn sets it back, and the next call then starts with mode 1 again.
bool g_ctocvn_first = true;
void forget_ctocvn() { g_ctocvn_first = true; }
}  // namespace
XTAVO_JOB_RESET(forget_ctocvn, kProcessor)

void CTOCVN() {
  CTCNTO(g_ctocvn_first ? 1 : 2);
  g_ctocvn_first = false;
}

namespace {

// The vertex-chamber words of a CT track's hits for one ntuple row; false
// when a fetch fails.
bool cv_words(int itrk, int ncv, const int32_t* hits, float* row) {
  // The offsets follow ntuple_tags; each block has 18 places, one per wire number. Places of wires
  // without a hit are not touched and keep the zeros of the caller. After a false return the row
  // may be partly filled and must not be used.
  float* z = row + 23;
  float* t = row + 41;
  float* rz = row + 59;
  float* icvh = row + 81;
  for (int k = 0; k < ncv; ++k) {
    const int addr = hits[k];
    int32_t code = 0;
    int ierr = 0;
    CVGHDI(addr, 3, code, ierr);
    if (ierr != 0) return false;
    // The code holds the sector, two digits of wire and a two-digit tail. Sectors above 36 are
    // folded onto 1 to 36 with their wires moved up by 12: code 400503 is sector 40, wire 5, and
    // becomes sector 4, wire 17.
    int sector = (code / 10000) % 100, wire = (code / 100) % 100;
    if (sector > 36) sector -= 36, wire += 12;
    // A wire outside 1 to 18 would land in the columns of a neighbouring block.
    if (wire < 1 || wire > 18) continue;
    // The array is indexed directly by the hit's word number; just the five words listed are
    // filled.
    float h[23] = {};
    for (int w : {8, 15, 16, 17, 22}) {
      CVGHDR(addr, w, h[w], ierr);
      if (ierr != 0) return false;
    }
    float p15 = 0, p17 = 0;
    // These two values are fetched when the last digit of the code is above 1, and stay 0
    // otherwise.
    if (code % 10 > 1) {
      CVGHPR(addr, 15, p15, ierr);
      if (ierr == 0) CVGHPR(addr, 17, p17, ierr);
      if (ierr != 0) return false;
    }
    const int w = wire - 1;
    const float s = h[8] < 0 ? -1.0f : 1.0f;
    const int track = std::clamp(itrk, 1, 200);
    // The table has 18 words per track, so wire 5 of track 3 is word 41. The rounded size of word
    // 8 is capped at 64 before the table word is added, and the sign of word 8 is then put on the
    // sum.
    z[w] = s * float(std::min(std::abs(nint(h[8])), 64) + CTCV2H.I(wire + 18 * (track - 1)));
    t[w] = h[15] + 10000.0f * p15;
    // Several numbers share one column: 12, 34 and 56 become 563412.
    rz[w] = h[16] + 100.0f * h[17] + 10000.0f * p17;
    // Sector 4 with word 22 positive and last digit 3 gives 4103. The sector is the folded one.
    icvh[w] = float(1000 * sector + (h[22] > 0 ? 100 : 0) + code % 10);
  }
  return true;
}

// The CV sector a helix crosses at r2 (|z| <= 53), 0 when it does not.
int sector_at(const float* helix, float r2) {
  // QWEXRD takes the square of the radius. The 36 sectors are 10 degrees wide and numbered from 1,
  // so phi = 1.0 gives 18 / 3.1416 = 5.73 and thus sector 6.
  float x[30] = {};
  int icode = 0;
  QWEXRD(r2, 53.0f, helix, x, icode);
  if (icode != 1) return 0;
  float phi = std::atan2(x[1], x[0]);
  if (phi < 0) phi += 2.0f * fortran::pi<float>;
  return int(18.0f * phi / fortran::pi<float>) + 1;
}

// First and second CV hits of a track that stays in one CV sector.
void sector_counts(int itrk, int lts, int ncv) {
  // The two arguments are the squares of 8.9 and 17.45. A track that misses either radius, or
  // changes sector between them, is left out because its hits could not be given to one sector.
  const int s1 = sector_at(&Q(lts + 11), 79.21f), s2 = sector_at(&Q(lts + 11), 304.5025f);
  if (s1 == 0 || s1 != s2) return;
  // Packlib filling: 16 is a profile, which the front end's HFILL leaves alone.
  std::string here;
  // The current directory is remembered here and set again at the end, so the caller's directory
  // is unchanged.
  HCDIR(here, "R");
  HCDIR("//PAWC/CVMN", " ");
  const float sector = float(s1);
  if (ncv < 1) {
    hbook::fill(17, sector, 0.0f, 1.0f);
  } else {
    int32_t hits[ct::kMaxHits];
    int nfound = 0, ierr = 0;
    CTCVHW(itrk, std::min(ncv, ct::kMaxHits), hits, nfound, ierr);
    if (ierr != 0) {
      REPORT("CTCNTF", 7, Severity::info, "('CTCVHW unsuccessful')");
    } else {
      int first = 0, second = 0;
      // A code ending in 1 is a first hit, and any other ending counts as second. Three first hits
      // and one second hit enter profile 16 as 0.25.
      for (int k = 0; k < nfound; ++k) (hits[k] % 10 == 1 ? first : second) += 1;
      // Without this test the fraction would be 0/0; such a track is counted as one without CV
      // hits.
      if (first + second == 0) {
        hbook::fill(17, sector, 0.0f, 1.0f);
      } else {
        hbook::fill(14, float(first), 0.0f, 1.0f);
        hbook::fill(15, float(second), 0.0f, 1.0f);
        hbook::fill(16, sector, float(second) / float(first + second), 1.0f);
      }
    }
  }
  HCDIR(here, " ");
}

}  // namespace

namespace {

// A CV hit is associated when either of its drift solutions is used.
bool associated(int l) { return IQ(l + 5) != 0 || (LQ(l) > 0 && nd(LQ(l)) >= 5 && IQ(LQ(l) + 5) != 0); }

// Hits and free hits per wire and sector, bad ZED and TDC measurements.
void occupancy() {
  const int lht = lq(RCLINK.I(lk::kCV), 1);
  const int nsec = nd(lht) >= 1 ? IQ(lht + 1) : 0;
  if (lht <= 0 || nsec > ns(lht)) return;
  std::string here;
  HCDIR(here, "R");
  HCDIR("//PAWC/CVMN", " ");
  const auto fill = [](int id, int x, float y) { hbook::fill(id, float(x), y, 1.0f); };
  for (int s = 1; s <= nsec; ++s) {
    const int lhs = LQ(lht - s);
    if (lhs <= 0 || nd(lhs) < 3) continue;
    // The bank gives its wire count in word 1, its hit count in word 2 and the hits per wire from
    // word 4 on. Both counts are limited to the words and links really present.
    const int nw = std::min(IQ(lhs + 1), nd(lhs) - 3), nh = std::min(IQ(lhs + 2), ns(lhs));
    // Same folding as in cv_words: sector 40 is drawn in row 4 with its wires moved up by 12.
    // Plots 11 and 13 keep the unfolded sector number.
    const int wshift = s > 36 ? 12 : 0, srow = s > 36 ? s - 36 : s;
    int total = 0;
    for (int w = 1; w <= nw; ++w) {
      const int n = IQ(lhs + 3 + w);
      // A wire without hits is not entered, so the profile averages over wires that have some.
      // Plot 12 below does take zeros.
      if (n > 0) fill(10, w + wshift, float(n));
      total += std::max(n, 0);
    }
    fill(11, s, float(total));
    // Index 0 is unused, so the wire number serves as the index.
    int free_sector = 0, free_wire[19] = {};
    for (int j = 1; j <= nh; ++j) {
      const int l = LQ(lhs - j);
      if (l <= 0 || nd(l) < 5) continue;
      const int w = (IQ(l + 3) / 100) % 100, wp = w + wshift;
      if (!associated(l)) {
        ++free_sector;
        if (wp >= 1 && wp <= 18) ++free_wire[wp];
      }
      if (IQ(l + 2) < 1) hbook::fill(18, float(wp), float(srow), 1.0f);
      if (IQ(l + 1) < 1) hbook::fill(19, float(wp), float(srow), 1.0f);
    }
    fill(13, s, float(free_sector));
    for (int w = 1; w <= 18; ++w) fill(12, w, float(free_wire[w]));
  }
  HCDIR(here, " ");
}

// The triplet values of the hits of the axial CV tracks by sector.
void triplets() {
  const int lax = lq(lq(RCLINK.I(lk::kCV), 2), 2);
  const int n = nd(lax) >= 1 ? std::min(IQ(lax + 1), ns(lax)) : 0;
  std::string here;
  HCDIR(here, "R");
  HCDIR("//PAWC/CVMN", " ");
  for (int j = 1; j <= n; ++j) {
    const int lt = LQ(lax - j);
    // Value k in lv belongs to the hit at link k of lhl. IQ(lhl - 3) is ZEBRA's total number of
    // links, which includes reference links; the structural count alone could end the loop too
    // early.
    const int lhl = lq(lt, 1), lv = lq(lq(lt, 2), 6);
    // The hit list holds the hits at its links, structural or not.
    for (int k = 1; lhl > 0 && k <= nd(lv) && k <= IQ(lhl - 3); ++k) {
      const float v = Q(lv + k);
      const int lh = LQ(lhl - k);
      // Entries of exactly 99.0 are left out of the average, as are links without a usable hit
      // bank.
      if (v == 99.0f || lh <= 0 || nd(lh) < 3) continue;
      hbook::fill(20, float((IQ(lh + 3) / 10000) % 100), v, 1.0f);
    }
  }
  HCDIR(here, " ");
}

}  // namespace

void CTCVCA() {
  const int32_t fity = CRO.I(cro::header(hword::kFity));
  // Bits 24 and 25 are tested together, and one of them being set is enough to go on.
  if ((fity & (3 << 24)) == 0) return;
  if (ct_bank() <= 0) {
    REPORT("CTCVCA", 1, Severity::warning, "('Link LCT does not exist')");
    return;
  }
  CTCNTF();
}

// All banks are checked before the first fill, so an event lacking one of them leaves no partial
// entries. Hit and triplet plots are filled once per event, followed by the per-track counts and
// ntuple rows.
void CTCNTF() {
  const int lct = ct_bank();
  if (lct <= 0) return REPORT("CTCNTF", 1, Severity::warning, "('Link LCT does not exist')");
  const int ntrk = nd(lct) >= 1 ? IQ(lct + 1) : 0;
  if (ntrk > ns(lct)) return REPORT("CTCNTF", 2, Severity::warning, "('Not enough links from LCT')");
  if (RCLINK.I(lk::kCJ) <= 0) return REPORT("CTCNTF", 3, Severity::warning, "('Link LCJ does not exist')");
  if (cj_header() <= 0) return REPORT("CTCNTF", 4, Severity::warning, "('Link LCJTM does not exist')");
  const int ltmpr = CTLTMP.I(ct::kTMPR);
  if (ltmpr <= 0) return REPORT("CTCNTF", 7, Severity::warning, "('Link LCTMPR does not exist')");
  const int lcv = RCLINK.I(lk::kCV);
  if (lcv <= 0) return REPORT("CTCNTF", 8, Severity::warning, "('Link LCV does not exist')");
  if (lq(lcv, 1) <= 0) return REPORT("CTCNTF", 10, Severity::warning, "('Link LCVHS does not exist')");
  occupancy();
  triplets();
  for (int i = 1; i <= ntrk; ++i) {
    const int lts = LQ(lct - i);
    if (lts <= 0) {
      REPORT("CTCNTF", 5, Severity::warning, "('Link LCTTS does not exist')");
      continue;
    }
    const int lth = lq(lts, 1), lmp = lq(ltmpr, i);
    if (lth <= 0 || lmp <= 0) {
      REPORT("CTCNTF", 6, Severity::warning, "('Link LCTTH does not exist')");
      continue;
    }
    // The word packs two counts as hundreds and remainder, and this adds them: 305 - 99 * 3 = 8,
    // which is 3 + 5.
    const int ncv = IQ(lts + 5) - 99 * (IQ(lts + 5) / 100);
    const float kappa = Q(lts + 11);
    // Called before the selection below, because tracks without CV hits must still reach plot 17.
    sector_counts(i, lts, ncv);
    // The zero test stands ahead of the division it protects. The ratio cut keeps tracks with a
    // kappa below 0.001298 in size; 0.0005 gives 1.298 and passes.
    if (IQ(lts + 6) <= 59 || kappa == 0.0f || std::abs(0.000649f / kappa) <= 0.5f || ncv == 0) continue;
    int32_t hits[ct::kMaxHits];
    int nfound = 0, ierr = 0;
    CTCVHW(i, std::min(std::max(ncv, 0), ct::kMaxHits), hits, nfound, ierr);
    if (ierr != 0) {
      REPORT("CTCNTF", 7, Severity::info, "('CTCVHW unsuccessful')");
      continue;
    }
    // Cleared for each track, so a zero marks a wire without a hit.
    float row[104] = {};
    const int exp = CRO.I(cro::header(hword::kExpt));
    const int n = (exp >= 7 && exp <= 999) || exp > 1006 ? (CRO.I(cro::header(hword::kBun)) >> 29) & 15 : 1;
    // The extra number is put above the run number: run 12345 with n = 2 is stored as 212345.
    row[0] = float(CRO.I(cro::header(hword::kRun)) + 100000 * n);
    row[1] = float(CRO.I(cro::header(hword::kEvt)));
    row[2] = float(CRO.I(cro::header(hword::kFity)));
    // Twenty words fill columns 3 to 22: five track parameters and the 15 elements of their
    // covariance triangle. A shorter bank leaves the rest at zero.
    for (int k = 0; k < 20 && k < nd(lmp); ++k) row[3 + k] = Q(lmp + 1 + k);
    if (!cv_words(i, nfound, hits, row)) continue;
    float t1, t2, r1, r2;
    int32_t p, x, y, a5, a7, a4, a6, a3, ap;
    DDCVPT(t1, t2, p, r1, r2, x, y, a5, a7, a4, a6, a3, ap);
    // The last column packs two numbers: ap = 2 and y = 15 give 2015.
    row[77] = float(p), row[78] = t1, row[79] = t2, row[80] = float(1000 * ap + y);
    row[99] = float(ncv), row[100] = float(IQ(lts + 6)), row[101] = float(IQ(lts + 7));
    row[102] = float(IQ(lts + 8)), row[103] = float(i);
    std::string here;
    HCDIR(here, "R");
    // HFN looks for ntuple 1000 in the current directory, and CTCNTO booked it in this one.
    HCDIR("//PAWC/CTUS", " ");
    HFN(1000, row);
    HCDIR(here, " ");
  }
}

namespace {

// The beam spot of the alignment fill: the last one the calibration gave.
struct BeamSpot {
  // vx and vy are variances while sz is a plain width; the defaults 0.0004 and 0.000001 are the
  // squares of 0.02 and 0.001. Values stay from event to event until CTVMRS finds a new bank.
  float x = -0.005f, y = 0.13f, vx = 0.0004f, vy = 1.0e-6f, z = 0.6f, sz = 1.2f;
};
BeamSpot g_beam;

// Fills the alignment histograms id0 + 1..9 with the CJ point xj against
// the CV point xv.
void fill_alignment(int id0, const float* xj, const float* xv) {
  const float den = xv[1] * xj[1] + xv[0] * xj[0];
  // The cross product over the dot product is the tangent of the azimuth from the CV point to the
  // CJ point. For small angles r * u is thus their distance along the circle. A zero denominator
  // gives 0.
  const float u = den != 0 ? (xv[0] * xj[1] - xv[1] * xj[0]) / den : 0.0f;
  const float dx = xj[0] - xv[0], dy = xj[1] - xv[1], dz = xj[2] - xv[2];
  float phi = std::atan2(xj[1], xj[0]);
  if (phi < 0) phi += 2.0f * fortran::pi<float>;
  const float r = std::hypot(xj[0], xj[1]), z = xj[2];
  const auto fill = [id0](int id, float x, float y) { hbook::fill(id0 + id, x, y, 1.0f); };
  fill(1, u, 0);
  fill(7, phi, r * u);
  fill(8, z, r * u);
  // The limits are close to the odd multiples of 45 degrees. Near the vertical the x difference
  // runs along the circle, and near the horizontal the y difference does, so each region plots the
  // one that is sensitive to a rotation or shift across the track.
  if ((phi > 0.78f && phi < 2.36f) || (phi > 3.9f && phi < 5.5f)) {
    fill(2, z, dx);
    fill(4, dx, 0);
  } else if (phi < 0.78f || (phi > 2.36f && phi < 3.9f) || phi > 5.5f) {
    fill(3, z, dy);
    fill(5, dy, 0);
  }
  fill(6, dz, 0);
  // Folds the angle into one 10 degree sector, so phi = 0.5 enters at 0.151 and the same place in
  // all sectors adds up.
  fill(9, std::fmod(phi, fortran::pi<float> / 18.0f), r * u);
}

}  // namespace

void CTVMRS() {
  const int lopt = lq(RCLINK.I(lk::kCDCLinks), 11);
  if (lopt <= 0 || nd(lopt) < 3 || IQ(lopt + 3) < 1 || IQ(lopt + 3) > nd(lopt)) return;
  const int ldac = RCLINK.I(lk::kDAC);
  const int lb = lq(lq(ldac, 19), 2);
  if (lb > 0 && nd(lb) >= 6) {
    g_beam.x = Q(lb + 1), g_beam.y = Q(lb + 2), g_beam.z = Q(lb + 3);
    // Words 4 and 5 are squared into variances; word 6 is kept as it is.
    g_beam.vx = Q(lb + 4) * Q(lb + 4), g_beam.vy = Q(lb + 5) * Q(lb + 5), g_beam.sz = Q(lb + 6);
  }
  const int lct = ct_bank();
  const int ntrk = lct > 0 && nd(lct) >= 1 ? IQ(lct + 1) : 0;
  if (ntrk < 1 || ntrk > 100) return;
  // The vertex chamber books the histograms; without them nothing is filled
  // (the same ids elsewhere are not ours).
  if (!hbook::has_directory("CV/UMRS")) return;
  const int lml = CTLTMP.I(ct::kJVML);
  std::string here;
  HCDIR(here, "R");
  HCDIR("//PAWC/CV/UMRS", " ");
  for (int i = 1; i <= ntrk; ++i) {
    const int b = lq(lml, i);
    if (b <= 0 || IQ(b + 1) <= 0 || IQ(b + 2) < 0) continue;
    float xj[27], xv[27];
    int istat = 0, ierr = 1, found = 0;
    CTFXJV(i, istat, 27, xj, ierr);
    if (ierr != 0 || xj[6] > 0.01f || xj[8] > 0.01f) continue;
    CTFXVJ(IQ(b + 1), 1, IQ(b + 2), xv, found);
    if (!found || xv[6] > 0.01f || xv[8] > 0.01f) continue;
    // Filled before the beam constraint is tried. A track that fails one of the later steps is
    // therefore still present in plots 1 to 9 and missing just from 11 to 19.
    fill_alignment(0, xj, xv);
    // The CJ track constrained to the beam spot, at the same cylinder.
    float par[5], cov[15];
    CJFPTP(i, par, cov, ierr);
    if (ierr != 0) continue;
    // vb is a packed triangle: x variance, zero correlation, y variance.
    const float xb[2] = {g_beam.x, g_beam.y}, vb[3] = {g_beam.vx, 0, g_beam.vy};
    float p3[3], c6[6], chi2 = 0;
    QWTCXY(par, cov, xb, vb, p3, c6, chi2, ierr);
    if (ierr != 0) continue;
    // The x-y step returns three parameters and their six covariance elements, which replace the
    // leading entries. The s-z step then works on parameters 3 and 4, whose elements in the packed
    // triangle are 9, 13 and 14.
    std::copy(p3, p3 + 3, par);
    std::copy(c6, c6 + 6, cov);
    const float tz[2] = {par[3], par[4]}, ctz[3] = {cov[9], cov[13], cov[14]};
    float tzo[2], co[3];
    QWTCSZ(tz, ctz, 0.0f, g_beam.z, g_beam.sz, tzo, co, chi2, ierr);
    // Unlike the tests above, this one lets a positive code pass.
    if (ierr < 0) continue;
    par[3] = tzo[0], par[4] = tzo[1];
    float xc[27] = {};
    int icode = 0;
    // The radius is squared since QWEXRD expects it so, as in sector_at.
    QWEXRD(CTMCUT.R(ctmcut::kRadvj) * CTMCUT.R(ctmcut::kRadvj), CTMCUT.R(ctmcut::kZmaxvj), par, xc, icode);
    if (icode != 1) continue;
    fill_alignment(10, xc, xv);
  }
  HCDIR(here, " ");
}

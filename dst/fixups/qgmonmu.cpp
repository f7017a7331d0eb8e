// The monitoring histograms of the muon candidates (MUON): the case and
// the contributing subdetectors decoded from their decimal digits, the
// fits of the barrel and end-cap chambers and of the hadron calorimeter.
#include <cmath>

#include "dst/dst.hpp"
#include "dst/blocks.hpp"
#include "dst/fixups/qgmon.hpp"
#include "dst/qgpos.hpp"
#include "geant/geant.hpp"

namespace {

using MI = QGMIPABlock;
using MR = QGMRPABlock;

// Which subdetectors a row needs: any, the barrel chambers (u), the end-cap
// chambers (t), the hadron calorimeter (h + k).
enum class Need { any, mb, me, hc };

// One of iw and rw is set in each row, and fill reads the integer word if iw is not null, the real
// one otherwise.
struct Row {
  int id;
  const char* title;
  int nx;
  float lo, hi;
  int32_t MI::* iw;
  int32_t MR::* rw;
  // The default lets rows that apply to every candidate leave the column out.
  Need need = Need::any;
};

// clang-format off
const Row kRows[] = {
    {602, "MUON JMNCTR no. of pointing CT", 30, -0.5f, 29.5f, &MI::JMNCTR, nullptr},
    {604, "MUON JMIMCT MC track no. (NOT HCAL) ", 100, 0, 300, &MI::JMIMCT, nullptr},
    {606, "MUON JMIECA ECAL pointer", 100, -0.5f, 99.5f, &MI::JMIECA, nullptr},
    {608, "MUON JMIHCA HCAL pointer", 100, -0.5f, 99.5f, &MI::JMIHCA, nullptr},
    {610, "MUON JMNMBH no. MB hits", 10, -0.5f, 9.5f, &MI::JMNMBH, nullptr, Need::mb},
    {611, "MUON JMNEXZ no. ME XZ hits", 10, -0.5f, 9.5f, &MI::JMNEXZ, nullptr, Need::me},
    {612, "MUON JMNEYZ no. ME YZ hits", 10, -0.5f, 9.5f, &MI::JMNEYZ, nullptr, Need::me},
    {613, "MUON JMNHST no. HCAL strips", 60, -0.5f, 59.5f, &MI::JMNHST, nullptr, Need::hc},
    {614, "MUON JMNSEX no. ME X segs. ", 9, -0.5f, 9.5f, &MI::JMNSEX, nullptr, Need::me},
    {615, "MUON JMNSEY no. ME Y segs. ", 9, -0.5f, 9.5f, &MI::JMNSEY, nullptr, Need::me},
    {616, "MUON JMNDOF NDOF    for MB", 20, -0.5f, 19.5f, &MI::JMNDOF, nullptr, Need::mb},
    {641, "MUON JMHNBY no. of nearby hits in HB seg. ", 10, -0.5f, 9.5f, &MI::JMHNBY, nullptr, Need::mb},
    {617, "MUON JMX x coord       ", 100, -750, 750, nullptr, &MR::JMX},
    {618, "MUON JMY y coord       ", 100, -750, 750, nullptr, &MR::JMY},
    {623, "MUON JMCHMB chi**2 for MB fit", 100, 0, 100, nullptr, &MR::JMCHMB, Need::mb},
    {624, "MUON JMCIXZ chi**2 for ME XZ fit", 40, 0, 10, nullptr, &MR::JMCIXZ, Need::me},
    {625, "MUON JMCIYZ chi**2 for ME YZ fit", 40, 0, 10, nullptr, &MR::JMCIYZ, Need::me},
    {630, "MUON JMCOXY xy covariance MB ", 100, -0.1f, 0.1f, nullptr, &MR::JMCOXY, Need::mb},
    {631, "MUON JMWECA weight MM/ECAL", 100, 0, 1, nullptr, &MR::JMWECA},
    {632, "MUON JMWTOF weight MM/TOF", 100, 0, 1, nullptr, &MR::JMWTOF},
    {633, "MUON JMWHCA weight MM/HCAL", 100, 0, 1, nullptr, &MR::JMWHCA},
    {644, "MUON JMCHHB Chi2 of MB seg.", 50, 0, 10, nullptr, &MR::JMCHHB},
};
// The errors of a chamber candidate (u or t) and of a calorimeter one.
const Row kChamber[] = {
    {627, "MUON JMDPHI var(phi)   ", 20, 0, 0.005f, nullptr, &MR::JMDPHI},
    {620, "MUON JMDX var(x)       ", 100, 0, 2, nullptr, &MR::JMDX},
    {621, "MUON JMDY var(y)       ", 100, 0, 2, nullptr, &MR::JMDY},
};
// Kept apart from kChamber because QGANMU fills these only when the candidate has a z that is not
// zero.
const Row kChamberZ[] = {
    {622, "MUON JMDZ var(z)       ", 100, 0, 1, nullptr, &MR::JMDZ},
    {628, "MUON JMMTHE theta      ", 100, 0, 0, nullptr, &MR::JMMTHE},   // 0 to 2 pi
    {629, "MUON JMDCOT var(cot(theta))", 100, 0, 0.005f, nullptr, &MR::JMDCOT},
};
// Reads JMDPHI, JMDX, JMDY, JMDZ and JMDCOT again, under other ids and with wider ranges: JMDX
// goes to 620, up to 2, for a chamber candidate and to 638, up to 100, for a calorimeter one.
const Row kCalo[] = {
    {636, "MUON JMDPHI var(phi) HCAL", 100, 0, 1, nullptr, &MR::JMDPHI},
    {637, "MUON JMDCOT var(cot(theta)) HCAL", 100, 0, 1, nullptr, &MR::JMDCOT},
    {638, "MUON JMDX var(x) HCAL  ", 100, 0, 100, nullptr, &MR::JMDX},
    {639, "MUON JMDY var(y) HCAL  ", 100, 0, 100, nullptr, &MR::JMDY},
    {640, "MUON JMDZ var(z) HCAL  ", 100, 0, 10, nullptr, &MR::JMDZ},
};
// clang-format on

template <std::size_t N>
void book(const Row (&rows)[N]) {
  // An upper edge not above the lower one is a marker for 2 pi, used by row 628 with 0 and 0. The
  // value is taken from GCONST at booking time, not when the table is built.
  for (const Row& r : rows) qgmon::book1(r.id, r.title, r.nx, r.lo, r.hi > r.lo ? r.hi : GCONST.TWOPI, 0);
}

// The flags matter only for rows with a need; those of kChamber, kChamberZ and kCalo have none, so
// for them the caller makes the choice.
template <std::size_t N>
void fill(int n, const Row (&rows)[N], bool mb, bool me, bool hc) {
  for (const Row& r : rows) {
    if ((r.need == Need::mb && !mb) || (r.need == Need::me && !me) || (r.need == Need::hc && !hc)) continue;
    qgmon::fill(r.id, r.iw ? static_cast<float>(fixups::iword("MUON", n, QGMIPA.*r.iw))
                           : fixups::rword("MUON", n, QGMRPA.*r.rw));
  }
}

}  // namespace

namespace qgmon {
// Reduces the four lowest decimal digits to one: a nonzero digit that occurs twice wins, otherwise
// the units digit is returned. 1120 gives 1, and 1234 gives 4. With two pairs the one completed at
// the higher place wins, as p runs upwards: 4242 gives 4.
int muon_case(int code) {
  // The leading 0 is a filler, so that c[1] is the units digit and c[4] the thousands.
  const int c[5] = {0, code % 10, code % 100 / 10, code % 1000 / 100, code % 10000 / 1000};
  int value = c[1];
  for (int p = 2; p <= 4; ++p)
    for (int q = 1; q < p; ++q)
      if (c[p] != 0 && c[p] == c[q]) value = c[p];
  return value;
}
}  // namespace qgmon

void QGBOMU() {
  qgmon::book1(600, "Muon detector bit mask JMSOUR", 33, -0.5f, 32.5f, 0);
  qgmon::book1(601, "Muon bit mask JMCASE", 33, -0.5f, 32.5f, 0);
  qgmon::book1(605, "MUON JMCASE (NOT HCAL) ", 10, -0.5f, 9.5f, 0);
  qgmon::book1(609, "MUON JMKODE(IN BASE 10)", 100, -0.5f, 99.5f, 0);
  book(kRows);
  qgmon::book1(642, "MUON JMFITZ fit flag", 32, -0.5f, 31.5f, 0);
  qgmon::book1(626, "MUON JMPHI  phi      ", 100, 0, GCONST.TWOPI, 0);
  qgmon::book2(634, "MUON JMY vs JMX", 100, -750, 750, 100, -750, 750, 0);
  qgmon::book2(635, "MUON JMMTHE vs JMPHI", 100, 0, GCONST.TWOPI, 50, 0, GCONST.PI, 0);
  book(kChamber);
  qgmon::book1(619, "MUON JMZ z coord       ", 100, -750, 750, 0);
  book(kChamberZ);
  book(kCalo);
  qgmon::end_booking();
}

void QGANMU() {
  int nm = 0;
  QGNBLK("MUON", nm);
  const auto& mi = QGMIPA;
  const auto& mr = QGMRPA;
  // Candidates are numbered from 1, and with nm at 0 nothing is filled.
  for (int n = 1; n <= nm; ++n) {
    auto r = [n](int w) { return fixups::rword("MUON", n, w); };
    QGHBIT(600, fixups::iword("MUON", n, mi.JMSOUR));
    const int cs = fixups::iword("MUON", n, mi.JMCASE);
    QGHBIT(601, cs);
    // Needs a nonzero units or tens digit: 2100 is passed over, while 1120 is entered as 1.
    if (cs % 10 + cs % 100 / 10 != 0) qgmon::fill(605, static_cast<float>(qgmon::muon_case(cs)));
    const int kode = fixups::iword("MUON", n, mi.JMKODE);
    const int u = kode % 10, t = kode % 100 / 10, h = kode % 1000 / 100, k = kode % 10000 / 1000;
    // Packs the four digits in base 3 to fit 100 bins: kode 1021 gives 1 + 6 + 0 + 27 = 34. With
    // digits up to 2 the result is unique and at most 80; a 3 would coincide with another code, as
    // 3 and 10 both give 3.
    qgmon::fill(609, static_cast<float>(u + 3 * t + 9 * h + 27 * k));
    const bool mb = u != 0, me = t != 0, hc = h + k != 0;
    fill(n, kRows, mb, me, hc);
    QGHBIT(642, fixups::iword("MUON", n, mi.JMFITZ));
    qgmon::fill(626, r(mr.JMPHI));
    qgmon::fill(634, r(mr.JMX), r(mr.JMY));
    // Entered for every candidate, whereas the one-dimensional theta in 628 also needs a chamber
    // and a nonzero z.
    qgmon::fill(635, r(mr.JMPHI), r(mr.JMMTHE));
    if (mb || me) {
      fill(n, kChamber, mb, me, hc);
      const float z = r(mr.JMZ);
      // A z of practically zero is treated as not measured, so theta and the z errors are left out
      // with it.
      if (std::fabs(z) > 1e-20f) {
        qgmon::fill(619, z);
        fill(n, kChamberZ, mb, me, hc);
      } else {
        // Puts the candidate in the lowest bin, at the booked edge, so 619 still has one entry per
        // chamber candidate and the peak at zero is avoided.
        qgmon::fill(619, -750);
      }
    } else {
      // Reached when both chamber digits are zero; a candidate with chambers and calorimeter
      // together has its errors entered in the chamber set only.
      fill(n, kCalo, mb, me, hc);
    }
  }
}

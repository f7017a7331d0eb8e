// MB constants: the database list of the run set-up, the records fetched
// into MBCT and unpacked into the per-wire blocks.
#include <cmath>
#include <vector>

#include "calib/qo/qo.hpp"
#include "fortran/hollerith.hpp"
#include "muon/mb/detail/mbutil.hpp"
#include "zebra/rz.hpp"
#include "fortran/job_state.hpp"

using namespace mb::detail;

namespace {

// /MBQOFX/: the temporary link area the database read fills (word 3).
fortran::Common<3> MBQOFX;

// The index is the link number in MBCT, and also the order of the present flags from
// mbr::kPresent; entry 0 pads the table so that both count from 1.
constexpr const char* kRecords[11] = {"", "GEOM", "INFO", "STAT", "MAPS", "CALX",
                                      "CALF", "CALM", "CALC", "TPDS", "OKAY"};
// The MBCT links of each sub-directory's records.
constexpr int kOffline[5] = {1, 2, 3, 4, 9};
// CALX, CALF, CALM, CALC and OKAY are looked for under MBON, the other five under MBOF; a record
// stored in the other sub-directory is not picked up.
constexpr int kOnline[5] = {5, 6, 7, 8, 10};
// Laid out like the INFO record: word 1 the wires, words 2 to 8 the words per wire of GEOM, STAT,
// MAPS, CALX, CALF, CALM and CALC, words 9 and 10 the TPDs and the words per TPD.
constexpr int32_t kInfoDefaults[10] = {220, 10, 2, 9, 2, 6, 7, 8, 24, 10};

bool g_defaults_set = false;

// Directory and record names are compared and stored as exactly four characters, so "AB" becomes
// "AB" and two spaces, and longer names are cut.
std::string pad4(const std::string& s) {
  std::string t = s.substr(0, std::min<size_t>(4, s.size()));
  t.resize(4, ' ');
  return t;
}
// An empty string counts as blank too.
bool blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }
std::string mb_read_dir() { return pad4(RCHTOP[12]); }

int dac() { return live(RCLINK.I(lk::kDAC)) ? RCLINK.I(lk::kDAC) : 0; }

// The /MBCOK/ flags of wire w from its status word s.
void status_flags(int w, int32_t s) {
  // Bits count from 0 at the low end. Bits 0 and 1 raise a flag when set, the other bits tested
  // here when clear, so a status word of 0 marks fine, medium, coarse and the wire itself as bad.
  auto set = [](int n, int32_t s) { return ((s >> n) & 1) != 0; };
  int fine = 0, med = 0, coarse = 0, wire = 0;
  mbc::ok(w, mbc::kStatus) = s;
  if (set(0, s)) mbc::ok(w, mbc::kZSign) = 1;
  // Bit 1 spoils fine and medium z but leaves coarse z usable.
  if (set(1, s)) mbc::ok(w, mbc::kBit1) = 1, fine = med = 1;
  if (!set(3, s)) fine = med = coarse = 1;
  if (!set(7, s) || !set(9, s)) fine = med = coarse = 1;
  if (!set(11, s) || !set(17, s)) fine = 1;
  if (!set(13, s) || !set(15, s)) med = 1;
  if (!set(23, s)) coarse = 1;
  if (!set(25, s)) med = 1;
  if (!set(27, s)) fine = wire = 1;
  // One bad z method is enough to fault the whole wire, and is_z then rejects its coordinates.
  // With bit 11 alone clear among the required bits, fine is 1, medium and coarse stay 0, and wire
  // becomes 1.
  if (fine || med || coarse) wire = 1;
  mbc::ok(w, mbc::kFineBad) = fine;
  mbc::ok(w, mbc::kMedBad) = med;
  mbc::ok(w, mbc::kCoarseBad) = coarse;
  mbc::ok(w, mbc::kWireBad) = wire;
}

}  // namespace

void mb_database_list() {
  int n = 0;
  if (NMBDB.I(mbdb::kDbax) != 0) MBDBAX[1] = pad4(fortran::hollerith_text(NMBDB.I(mbdb::kDbax)));
  // The list is packed from word 2 with the framework's directory ahead of the card's. With both
  // given the length is 2; with the card alone its directory takes word 2 and the length is 1.
  if (!blank(mb_read_dir())) MBDBAX[2 + n++] = mb_read_dir();
  if (!blank(MBDBAX[1])) MBDBAX[2 + n++] = pad4(MBDBAX[1]);
  NMBDB.I(mbdb::kDbLength) = n;
  // MBCFIL raises these flags again for the records it finds.
  for (int k = 0; k < 10; ++k) MBRCFF.I(mbr::kPresent + k) = 0;
}

void MBCALR() {
  const bool none = blank(mb_read_dir()) && blank(MBDBAX[1]);
  int flag = 0;
  if (QOFLAG.I(qoflag::kRefresh) == 1) {
    if (none) {
      // Constants from the data: nothing to unpack when no MBCT came with
      // them (a DST, or data of a job without the barrel); the stages say
      // so if they need constants.
      if (dac() != 0 && live(link(dac(), 12))) MBCFIL();
      return;
    }
    REPORT("MBCALR", 1, Severity::info, "Forced retrieval from database (IQOCRV=1)");
    // The option letter reaches QOGET in the first pass, after an "E"; the second pass uses "N"
    // whatever is given here.
    MBCGET("N", flag);
  } else if (!none) {
    REPORT("MBCALR", 2, Severity::info, "Ordinary retrieval from database (IQOCRV=0)");
    MBCGET(" ", flag);
  }
  // The flag is 1 once at least one record was fetched. Without one, the per-wire blocks keep what
  // they held.
  if (flag == 1) MBCFIL();
}

namespace {
int g_links_store_mbcget = -1;  // the store whose link area is declared
void forget_links_store_mbcget() { g_links_store_mbcget = -1; }
}  // namespace
XTAVO_JOB_RESET(forget_links_store_mbcget, kProcessor)

void MBCGET(const std::string& chopt, int& iflag) {
  using fortran::A;
  // The link area belongs to one store, so it is declared once for each store in use and again
  // when the store number changes or the job state is reset.
  if (g_links_store_mbcget != ixstor()) {
    MZLINT(ixstor(), "/MBQOFX/", MBQOFX.I(1), MBQOFX.I(3), MBQOFX.I(3));
    g_links_store_mbcget = ixstor();
  }
  if (dac() == 0) {
    int32_t l = 0;
    MZBOOK(ixcons(), l, RCLINK.I(lk::kRCO), -3, "DAC ", 23, 23, 23, 2, 0);
    RCLINK.I(lk::kDAC) = l;
    REPORT("MBCGET", 1, Severity::warning, "Calibration bank DAC created by MB");
  }
  if (!live(link(dac(), 12))) {
    REPORT("MBCGET", 2, Severity::info, "MBCT calibration header bank created");
    int32_t l = 0;
    // Ten structural links, one per record, and no data words. The link count is also how MBCFIL
    // tells this bank from an old-style one, which has fewer than 2.
    MZBOOK(ixcons(), l, RCLINK.I(lk::kDAC), -12, "MBCT", 10, 10, 0, 2, 0);
  }
  MBLINK.I(mbl::kMBCT) = link(dac(), 12);
  iflag = 0;
  int32_t keys[9] = {};  // the retrieval reads the key vector to its type word
  // Three consecutive words of /CRO/ starting at the experiment form the key; a zero is replaced
  // by 1, and the other key words stay zero.
  for (int k = 0; k < 3; ++k) keys[k] = CRO.I(cro::kExperiment + k) == 0 ? 1 : CRO.I(cro::kExperiment + k);

  // The list has room for two directories, words 2 and 3 of MBDBAX, which passes 1 and 2 read
  // through the index pass + 1.
  const int n = std::min(NMBDB.I(mbdb::kDbLength), 2);
  for (int pass = 1; pass <= n; ++pass) {
    bool got[11] = {};
    // Word 2 is the framework's directory again; with none given the
    // card's directory stays there and is read.
    if (!blank(mb_read_dir())) MBDBAX[2] = mb_read_dir();
    if (pass >= 2) QOLOG(MBDBAX[3], -1);
    const std::string top = pad4(MBDBAX[pass + 1]);
    for (int group = 0; group < 2; ++group) {
      const int* links = group == 0 ? kOffline : kOnline;
      const std::string dir = "//" + top + (group == 0 ? "/MBOF" : "/MBON");
      RZCDIR(dir, " ");
      std::vector<std::string> names;
      int ndir = 0;
      // A nonzero IQUEST(1) means the directory could not be entered; the name list then stays
      // empty and the loop below does nothing.
      if (IQUEST(1) == 0) RZRDIR(20, names, ndir);
      ndir = std::min<int>(ndir, static_cast<int>(names.size()));
      for (int i = 0; i < ndir && i < 20; ++i) {
        const std::string name = pad4(names[i]);
        for (int r = 0; r < 5; ++r) {
          const int k = links[r];
          if (name != kRecords[k]) continue;
          // Link and flag are cleared before each read, so the test after QOGET sees the outcome
          // of this read and not of an earlier one.
          MBQOFX.I(3) = 0;
          QOFLAG.I(qoflag::kReadLast) = 0;
          const std::string opt = pass == 1 ? "E" + chopt : "N";
          QOGET(ixcons(), MBQOFX.I(3), 1, dir + "/" + name, keys, opt);
          if (QOFLAG.I(qoflag::kReadLast) != 0 && live(MBQOFX.I(3))) {
            REPORT("MBCGET", 6, Severity::info,
                   fortran::format("Retrieved record for directory ", A(4, name), " from db //", A(4, top)));
            // The header address is taken from DAC again because reading a record can move banks
            // in the store.
            const int lct = link(dac(), 12);
            int32_t old = link(lct, k);
            // The old record is dropped before the new one is hung at link k. In the second pass
            // this lets the card's directory replace records of the same name from the
            // framework's.
            if (live(old)) MZDROP(ixstor(), old, "L");
            int32_t sup = link(dac(), 12);
            ZSHUNT(ixstor(), MBQOFX.I(3), sup, -k, 0);
            MBQOFX.I(3) = 0;
            got[k] = true;
            iflag = 1;
          } else if (pass == 1 && QOFLAG.I(qoflag::kError) != 0) {
            REPORT("MBCGET", 7, Severity::error,
                   fortran::format("Error attempting retrieval of ", A(4, name), " from //", A(4, top)));
          }
        }
      }
    }
    if (iflag == 1) {
      bool all = true;
      for (int k = 1; k <= 10; ++k) all = all && got[k];
      REPORT("MBCGET", all ? 3 : 4, Severity::info,
             fortran::format(all ? "Full calibration structure read from " : "Partial calibration structure read from ",
                             A(4, top)));
    }
  }
  MBLINK.I(mbl::kMBCT) = link(dac(), 12);
}

void MBCFIL() {
  using fortran::I;
  // The defaults go in once per job, so values from a later INFO record are not overwritten when
  // constants are reloaded without one.
  if (!g_defaults_set) {
    for (int k = 0; k < 10; ++k) MBVOLS.I(1 + k) = kInfoDefaults[k];
    g_defaults_set = true;
  }
  if (dac() == 0) {
    REPORT("MBCFIL", 1, Severity::error, "No DAC calibration header bank!!");
    return;
  }
  const int lct = link(dac(), 12);
  MBLINK.I(mbl::kMBCT) = lct;
  if (!live(lct)) {
    REPORT("MBCFIL", 2, Severity::error, "No MBCT calibration header bank!!");
    return;
  }
  if (nl(lct) < 2) {
    if (CRO.I(cro::kExperiment) == 1) REPORT("MBCFIL", 4, Severity::error, "Old style constants with real data!!");
    int m = 0;
    // Old-style constants are a chain of banks, one per wire, with the centre in words 1 to 3 and
    // the azimuth in word 4. Loading stops at 250 wires, the size of /MBVOLS/.
    for (int l : zebra::bank::chain(link(lct, 1))) {
      if (m == kMbVolWires) break;
      ++m;
      for (int k = 1; k <= 3; ++k) mbc::centre(m, k) = rw(l, k);
      mbc::azimuth(m) = rw(l, 4);
      mbc::orient(m) = 1.0f;
    }
    MBVOLS.I(1) = m;
    REPORT("MBCFIL", 5, Severity::info, fortran::format("Old style constants loaded for ", I(3, m), " wires"));
    // The geometry counts as present only when the chain gave exactly 220 wires.
    if (m == kMbWires) MBRCFF.I(mbr::kGeom) = 1;
    return;
  }

  int rec[11] = {};
  for (int k = 1; k <= 10; ++k) {
    rec[k] = link(lct, k);
    // A record that is absent has rec[k] equal to 0, and its block below is skipped and keeps its
    // earlier contents.
    if (live(rec[k])) MBRCFF.I(mbr::kPresent + k - 1) = 1;
    else rec[k] = 0;
  }
  if (rec[2]) {
    for (int k = 1; k <= 10; ++k) MBVOLS.I(k) = iw(rec[2], k);
    // The blocks hold 220 wires and 24 TPDs of 10 pairs: a record that
    // announces more is read that far only.
    const int32_t limit[10] = {kMbWires, 0, 0, 0, 0, 0, 0, 0, kMbTpds, kMbPairs};
    for (int k : {1, 9, 10}) {
      if (MBVOLS.I(k) > limit[k - 1])
        REPORT("MBCFIL", 6, Severity::error,
               fortran::format("INFO word", I(3, k), " of", I(6, MBVOLS.I(k)), " limited to", I(4, limit[k - 1])));
      // A negative count becomes 0, so the loops over wires or TPDs do not run.
      if (MBVOLS.I(k) < 0) MBVOLS.I(k) = 0;
    }
    // Word 1 is cut to 220 in the block itself, while words 9 and 10 keep the announced value and
    // are bounded where the TPD record is read.
    MBVOLS.I(1) = std::min(MBVOLS.I(1), kMbWires);
  }
  // The flags are cleared for all 220 wires because status_flags raises the z-sign and bit 1 flags
  // without lowering them. Without an OKAY record each wire therefore counts as good.
  for (int w = 1; w <= kMbWires; ++w)
    for (int k = mbc::kZSign; k <= mbc::kWireBad; ++k) mbc::ok(w, k) = 0;

  // An old-style load may have left up to 250 wires; the per-wire arrays hold 220.
  const int nw = std::clamp(MBVOLS.I(1), 0, kMbWires);
  // Words per wire as INFO gives them, bounded so that no offset overflows.
  auto per = [](int k) { return std::clamp(MBVOLS.I(k), 0, 1 << 16); };
  for (int w = 1; w <= nw; ++w) {
    if (rec[1]) {
      // b is the offset of the wire's words in the record: with 10 words per wire, wire 3 has b =
      // 20 and its centre in words 21 to 23.
      const int b = (w - 1) * per(2);
      for (int k = 1; k <= 3; ++k) mbc::centre(w, k) = rw(rec[1], b + k);
      // Words 4 and 5 are the x and y components of a direction; atan2 turns them into an angle
      // from -pi to pi.
      mbc::azimuth(w) = static_cast<float>(std::atan2(rw(rec[1], b + 5), rw(rec[1], b + 4)));
      mbc::xslope(w) = rw(rec[1], b + 7);
      mbc::yslope(w) = rw(rec[1], b + 8);
      mbc::orient(w) = rw(rec[1], b + 9);
      mbc::length(w) = rw(rec[1], b + 10);
    }
    if (rec[3]) {
      const int b = (w - 1) * per(3);
      mbc::eff(w) = rw(rec[3], b + 1);
      mbc::noise(w) = rw(rec[3], b + 2);
    }
    // The stride may exceed the seven words kept: with the default 9, wire 2 starts at word 10 and
    // its last two words are passed over.
    if (rec[4])
      for (int k = 1; k <= 7; ++k) mbc::maps(w, k) = iw(rec[4], (w - 1) * per(4) + k);
    if (rec[5]) {
      mbc::velocity(w) = rw(rec[5], (w - 1) * per(5) + 1);
      mbc::t0(w) = rw(rec[5], (w - 1) * per(5) + 2);
    }
    if (rec[6])
      for (int k = 1; k <= 6; ++k) mbc::calf(w, k) = rw(rec[6], (w - 1) * per(6) + k);
    if (rec[7])
      for (int k = 1; k <= 7; ++k) mbc::calm(w, k) = rw(rec[7], (w - 1) * per(7) + k);
    if (rec[8])
      for (int k = 1; k <= 8; ++k) mbc::calc(w, k) = rw(rec[8], (w - 1) * per(8) + k);
    if (rec[10]) {
      // OKAY has a fixed stride of 3 words, not one from INFO, and the first is the status word:
      // wire 2 reads word 4.
      status_flags(w, iw(rec[10], (w - 1) * 3 + 1));
      if (debug() && mbc::ok(w, mbc::kWireBad))
        out(fortran::format(" FAULTS ON WIRE ", I(3, w), "   ZC:", fortran::L(1, mbc::ok(w, mbc::kCoarseBad) != 0),
                            " ZM:", fortran::L(1, mbc::ok(w, mbc::kMedBad) != 0),
                            " ZF:", fortran::L(1, mbc::ok(w, mbc::kFineBad) != 0)));
    }
  }
  if (rec[9]) {
    const int stride = std::clamp(MBVOLS.I(10), 0, 1 << 16);
    // The stride steps through the record in full even when it exceeds the 10 words kept per TPD.
    // With stride 10, TPD 2 starts at record word 11, which lands in word 2 of /MBTPDS/ because
    // the block runs over TPDs first.
    for (int t = 1; t <= std::min(MBVOLS.I(9), kMbTpds); ++t)
      for (int k = 1; k <= std::min(stride, kMbPairs); ++k) mbc::tpds(t, k) = iw(rec[9], (t - 1) * stride + k);
  }
  REPORT("MBCFIL", 3, Severity::info, fortran::format("New style constants loaded for ", I(3, nw), " wires"));
}

namespace mb {
// After a reset the next MBCFIL writes the INFO defaults again before it reads any record.
void reset_calib_state() { g_defaults_set = false; }
XTAVO_JOB_RESET(reset_calib_state, kProcessor)
}  // namespace mb

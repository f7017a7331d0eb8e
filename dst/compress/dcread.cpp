// The compressed-DST event reader: the header call chooses (and loads) the
// record's dictionary and restores header word 1; the data call reads the
// record's REVC structure and rebuilds the event tree, the QG blocks, the
// silicon and calorimeter banks, the Monte-Carlo truth and the dense data.
#include <algorithm>
#include <cstring>
#include <string>

#include "dst/compress/dc.hpp"
#include "dst/compress/record.hpp"
#include "dst/dst.hpp"
#include "fortran/format.hpp"
#include "fortran/fstring.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/fz.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::I;
namespace zb = zebra::bank;

bool trace(int level = 2) { return dc::debug_level() > level; }

// The error exit of the reader.
void fail(const std::string& text) {
  // Does not throw: callers leave with "return fail(...)", and -3 in IQUEST(1) is what DCREAD's
  // caller sees.
  REPORT("DCREAD", 3, Severity::error, text);
  IQUEST(1) = -3;
}

// A reference into CRO, so assigning to H(k) changes the record's header in place.
int32_t& H(int k) { return CRO.I(cro::header(k)); }

// With jb > 0 the bank stands alone and its address goes into cell; otherwise it hangs at link jb
// of sup. s is a local copy, so the caller's support address is not altered.
int book(int32_t& cell, int sup, int jb, const std::string& name, int nl, int ns, int nd, int iod) {
  int32_t s = sup;
  if (jb > 0) MZBOOK(ixevent(), cell, cell, 1, name, nl, ns, nd, iod, 0);
  else MZBOOK(ixevent(), cell, s, jb, name, nl, ns, nd, iod, 0);
  return cell;
}
// All links are structural here. The result is a plain number that Zebra does not correct, so it
// must be used before the next booking or stored in a link.
int book(int sup, int jb, const std::string& name, int nl, int nd, int iod) {
  int32_t l = 0;
  return book(l, sup, jb, name, nl, nl, nd, iod);
}

// Words in hexadecimal, eight a line, below a debug line.
void hex_trace(const int32_t* w, int n) {
  for (int i = 0; i < n; i += 8) {
    std::string l;
    for (int k = i; k < std::min(n, i + 8); ++k) l += fortran::format(fortran::X(1), fortran::Z(8, static_cast<uint32_t>(w[k])));
    fortran::uwrite_line(CRO.I(cro::kPrintUnit), l);
  }
}

void booking_trace(const std::string& name, int lsup, int jb, int nl, int nd) {
  if (trace())
    dc::debug_line(fortran::format("Booking bank ", fortran::A(4, name), " Lsup=", I(7, lsup), " Jb=", I(3, jb),
                                   " Ns/Nl/Nd", I(5, nl), I(5, nl), I(5, nd)));
}

// A stream read past its last word: the record is shorter than its
// dictionary implies.
bool overran(int nbuf, int32_t idxw, int32_t idxb) { return idxw > nbuf + 1 || (idxw == nbuf + 1 && idxb < 32); }
void too_short(const std::string& what) { fail("Compressed record shorter than its dictionary implies: " + what); }

// DTE is read for versions above 413, for 413 only from period 8 on in
// recorded data.
bool reads_dte(int version) {
  if (version > 413) return true;
  if (version < 413) return false;
  // For version 413 the value must be at least 8 and outside 1000 to 1007: 1003 is refused, 1008
  // accepted.
  const int e = CRO.I(cro::kExperiment);
  return e >= 8 && !(e >= 1000 && e <= 1007);
}

// The slot of a loaded dictionary for definition index v and identifier
// id, 0 when none.
int find_slot(int v, int id, int vax) {
  // The first match wins, so a dictionary loaded twice is used from its lower slot.
  for (int m = 1; m <= dc::loaded(); ++m)
    if (dc::dict_index(m) == v && dc::dict_ident(m) == id && dc::dict_format(m) == vax) return m;
  return 0;
}

// The header call.
void header_call() {
  // The slot number is how this call reaches the data call. It is cleared first and set only on
  // success, so after a failed header the data call refuses to go on.
  DCCOM.I(293) = 0;
  const uint32_t w1 = static_cast<uint32_t>(H(1));
  const dc::Control c = dc::Control::of(w1);
  // Kept because word 1 is overwritten below, while the data call still needs the dense-data
  // flags.
  dc::last_control() = c;
  DCCOM.I(300) = c.vax;
  if (c.vax) return fail("Can not handle Vax format on this machine");
  // No dictionary is asked for: the header stays as it is, without an error.
  if (c.index == 0) return;
  if (trace()) dc::debug_line(fortran::format(" Request directory", I(2, c.index)));
  if (trace(3)) {
    dc::debug_line("Record header words 1-16:");
    hex_trace(CRO.at(cro::kHeader), std::clamp(CRO.I(cro::kHeaderWords), 0, 16));
  }
  int m = find_slot(c.index, c.ident, c.vax);
  if (m == 0) {
    // Tried once per version: load_version marks the version as done even when no file could be
    // read, so later records fail at once instead of reopening the files.
    if (DCCDIR.I(1) != 0 && DCCDIR.I(72 + c.index) == 0) {
      dc::load_version(c.index, false);
      m = find_slot(c.index, c.ident, c.vax);
    }
    if (m == 0)
      return fail(fortran::format("No directory loaded for packing version", I(3, dc::known_version(c.index))));
  }
  if (trace()) dc::debug_line(fortran::format("Header current directory", I(2, m)));
  if (dc::top() == 0) return fail("No packing directory!");
  int v = dc::known_version(c.index);
  // Switches the definitions to this record's version before any group is decoded.
  DCDEFI(v);
  const int lma = zb::link(dc::top(), m);
  if (lma <= 0) return fail(fortran::format("No info for packing directory", I(2, m)));
  if (!c.header) {
    // Only the low 16 bits are kept; the control bits above them are already held in
    // last_control().
    H(1) = static_cast<int32_t>(w1 & 0xFFFFu);
    DCCOM.I(293) = m;
    return;
  }
  const int lhead = zb::link(lma, dc::kHead);
  if (lhead <= 0) return fail("No info on how to unpack the event Header DCBA");
  // HEDC keeps the record's header words; the coded words follow word 1.
  const int nuh = std::clamp(CRO.I(cro::kHeaderWords), 0, 64);
  // The copy from the previous record is dropped, and the link cleared, before a new one is booked
  // at the same place.
  if (DCOLNK.I(9) > 0) MZDROP(ixstor(), DCOLNK.I(9), " ");
  DCOLNK.I(9) = 0;
  book(DCOLNK.I(9), 0, 1, "HEDC", 0, 0, 64, 2);
  for (int k = 1; k <= nuh; ++k) IQ(DCOLNK.I(9) + k) = H(k);
  // The low half of word 1 is the number of header words to rebuild; the limit of 64 is the size
  // of words.
  const int n = static_cast<int>(static_cast<uint32_t>(H(1)) & 0xFFFFu);
  if (n > 64) return fail("Compressed header is messed up... consult expert");
  int32_t words[64] = {};
  // idxb counts the bits still free in word idxw: 32 is a word not yet begun.
  int32_t idxw = 1, idxb = 32;
  const int nbuf = nuh - 1;
  // Decoded as one block of n columns, from the copy in HEDC and into a local array, so that the
  // header stays untouched until the result has been checked.
  DCUPKI(dc::kHead, &IQ(DCOLNK.I(9) + 2), nbuf, idxw, idxb, lhead, words, 1, n, n);
  if (IQUEST(1) != 0) {
    IQUEST(1) = -3;
    return;
  }
  // With nbuf = 10, position 11/32 means ten words used exactly; 11/31 means a bit was taken from
  // a word that is not there.
  if (overran(nbuf, idxw, idxb)) return too_short("HEAD");
  // Word 58 stays the reader's count of the record's words.
  const int32_t count = H(58);
  // Words beyond n are cleared, so nothing is left of the coded header.
  for (int k = 1; k <= 64; ++k) H(k) = k <= n ? words[k - 1] : 0;
  H(58) = count;
  CRO.I(cro::kHeaderWords) = 64;
  DCCOM.I(293) = m;
}

// Where the decoders put the words of a group: the target bank, the first
// integer and real words and the strides.
struct Target {
  // Block b, quantity k goes to first + (b - 1) * stride + k - 1 in bank l. The address is plain,
  // so no bank may be booked between setting it and decoding.
  int l = 0;
  int ifirst = 0, istride = 0;
  int rfirst = 0, rstride = 0;
};

// The QGCS I/O characteristic: nint integer words, then floats.
void qgcs_io(int nint, int32_t* iod) { MZIOCH(iod, 4, std::to_string(nint) + "I -F"); }

// The data call.
void data_call(int lun) {
  // A reference to the link itself, so the bookings below update it.
  int32_t& lrev = RCLINK.I(lk::kREV);
  lrev = 0;
  if (trace()) dc::debug_line("Creating REV bank");
  if (QVPAR.I(1) != 0) MZBOOK(ixevent(), lrev, lrev, 1, "REV", 10, 10, 64, QVPAR.at(1), 0);
  else book(lrev, 0, 1, "REV", 10, 10, 64, 2);
  for (int k = 1; k <= 64; ++k) IQ(lrev + k) = H(k);
  RCLINK.I(lk::kDA) = book(lrev, -3, "DA", 23, 23, 2);
  RCLINK.I(lk::kEX) = book(lrev, -1, "EX", 3, 3, 2);
  RCLINK.I(lk::kUT) = book(lrev, -2, "UT", 1, 0, 2);
  // Set by the header call, which must therefore come first for each record.
  const int m = DCCOM.I(293);
  if (m <= 0) return fail("Program logics is messed up... consult expert");
  if (trace()) dc::debug_line(fortran::format("DST current directory is", I(4, m)));
  // 3. The record's structure.
  if (DCOLNK.I(3) > 0) MZDROP(ixstor(), DCOLNK.I(3), " ");
  DCOLNK.I(3) = 0;
  int32_t scratch[64];
  int nscr = 64;
  FZIN(lun, ixevent(), DCOLNK.I(3), 1, "A", nscr, scratch);
  if (IQUEST(1) != 0) {
    IQUEST(1) = -3;
    return;
  }
  if (DCOLNK.I(3) <= 0) return fail("No Compressed event bank");
  const int nrevc = zb::nd(DCOLNK.I(3));
  // A structure of one word is a valid record with no event in it: REV and its DA, EX and UT banks
  // remain, and there is no error.
  if (nrevc == 1) {
    IQUEST(1) = 0;
    return;
  }
  auto revc = [&](int k) { return k >= 1 && k <= zb::nd(DCOLNK.I(3)) ? IQ(DCOLNK.I(3) + k) : 0; };
  const dc::Copied n = dc::Copied::of(revc(1), revc(2), revc(3));
  // Four leading words plus the copied banks must fit, which bounds the copy loops below.
  if (nrevc < 4 + n.total()) return fail("No Compressed event bank");
  // 5. The Monte-Carlo banks.
  DCOLNK.I(11) = 0;
  RCLINK.I(lk::kMC) = 0;
  if (trace()) dc::debug_line(fortran::format(" Ndatmc=", I(3, n.mc), "  ,Ndatge=", I(3, n.ge)));
  // The copied banks start at word 5 in the order ce, si, sl, then mc, ge, em. With ce = 10, si =
  // 20 and sl = 0, the Monte-Carlo words begin at 35.
  int from = 5 + n.ce + n.si + n.sl;
  auto copy_in = [&](int l, int nw) {
    // The source goes through DCOLNK(3) because the booking just before may have moved the
    // structure. from advances with each call, so the calls must keep the stored order.
    for (int k = 1; k <= nw; ++k) IQ(l + k) = IQ(DCOLNK.I(3) + from - 1 + k);
    from += nw;
  };
  if (n.mc > 0) {
    RCLINK.I(lk::kMC) = book(RCLINK.I(lk::kEX), -2, "MC", 6, n.mc, 2);
    copy_in(RCLINK.I(lk::kMC), n.mc);
    if (n.ge > 0) {
      DCOLNK.I(11) = book(RCLINK.I(lk::kMC), -1, "GENE", 3, n.ge, 2);
      copy_in(DCOLNK.I(11), n.ge);
    }
    if (n.em > 0) {
      DCOLNK.I(13) = book(RCLINK.I(lk::kMC), -5, "QGEM", 0, n.em, 2);
      copy_in(DCOLNK.I(13), n.em);
      DCOLNK.I(13) = 0;
    }
  }
  // 6. The QG header.
  const int version = dc::known_version(dc::dict_index(m));
  if (trace()) dc::debug_line(" Recreating QG bank");
  RCLINK.I(lk::kQG) = book(lrev, -10, "QG", 13, 0, 2);
  // Word -5 is the bank's numeric identifier; here it carries the version.
  IQ(RCLINK.I(lk::kQG) - 5) = version;
  const int lds = zb::link(DCOLNK.I(3), 1);
  DCOLNK.I(5) = lds;
  if (lds <= 0) {
    // The event is kept with an empty QG bank, and only a warning is given.
    REPORT("DCREAD", 2, Severity::warning, "No compressed DST bank!");
    IQUEST(1) = 0;
    return;
  }
  const int nbuf = zb::nd(lds);
  int32_t idxw = 1, idxb = 32;
  if (trace(3)) {
    dc::debug_line(fortran::format("DCDS at", I(8, lds), "  pointer at", I(5, idxw), "/", I(2, idxb), "  length", I(6, nbuf)));
    hex_trace(&IQ(lds + 1), nbuf);
  }
  if (QGBDEF.I(qgb::kIoch) == 0) MZIOCH(QGBDEF.at(qgb::kIoch), 1, "*I-F");
  // 8. The groups.
  DCOLNK.I(10) = 0;
  DCCOM.I(450) = 0;
  DCCOM.I(466) = 0;
  bool dte_left = false;  // a DTE written but not read: its bits are left over
  // The groups follow each other without offsets, so they must be decoded in the order written;
  // bank 1 is the header, decoded by the header call.
  for (int j = 2; j <= 18; ++j) {
    const int g = dc::group_of_bank(j);
    if (g == dc::kDte && !reads_dte(version)) {
      // For version 413 the unread group stays in the stream, and the length test at the end must
      // allow for it.
      dte_left = version >= 413;
      continue;
    }
    const std::string name = dc::group_name(g);
    if (trace()) dc::debug_line(" Now recreating bank " + name);
    int32_t iseq = 0, nblk = 0, ni = 0, nr = 0;
    const int w0 = idxw, b0 = idxb;
    DCUPHD(&IQ(DCOLNK.I(5) + 1), nbuf, idxw, idxb, iseq, nblk, ni, nr, g);
    if (overran(nbuf, idxw, idxb)) return too_short(name);
    if (trace()) {
      fortran::uwrite_line(CRO.I(cro::kPrintUnit), "");
      dc::debug_line(fortran::format(" header for bank ", fortran::A(4, name), "  :", I(4, iseq), I(4, nblk), I(4, ni),
                                     I(4, nr), "  pointer at", I(5, w0), "/", I(2, b0)));
    }
    const int lgnrl = QGSFUN.I(qg::kGNRL);
    if (nblk == 0) {
      if (g == dc::kGnrl) {
        // No GNRL: no block counts either.
        for (int w = 18; w <= 32; ++w) QGSFUN.I(w) = 0;
      } else if (g == dc::kCvqg) {
        // Without calorimeter vector words, the nine words reserved for them at the end of QGCS
        // are cut off.
        if (DCOLNK.I(10) > 0 && zb::nd(DCOLNK.I(10)) >= 9) MZPUSH(ixstor(), DCOLNK.I(10), 0, -9, "I");
      } else if (g == dc::kCsqg && lgnrl > 0) {
        int32_t iod[4];
        qgcs_io(3, iod);
        int32_t s = lgnrl;
        // Twelve words: three counts and the nine that the next group, CVQG, may fill. With zero
        // blocks its start comes out as (4 + 24) * 0 + 4 = 4, and 4 + 8 just fits.
        MZBOOK(ixevent(), DCOLNK.I(10), s, -1, "QGCS", 0, 0, 12, iod, 0);
        IQ(DCOLNK.I(10) + 1) = 0, IQ(DCOLNK.I(10) + 2) = 4, IQ(DCOLNK.I(10) + 3) = 24;
      }
      continue;
    }
    if (nblk < 0) continue;
    // The header repeats the bank number; a mismatch shows that the stream position has gone
    // astray.
    if (iseq != j) return fail("Major inconsistency unpacking " + name);
    // Looked up again for each group, as bookings can move the dictionary banks.
    const int lma = zb::link(dc::top(), m);
    if (lma <= 0) return fail("No info for packing directory DCMA");
    const int lba = zb::link(lma, g);
    if (lba <= 0) return fail("No info on how to unpack " + name);
    // A block count beyond any record's, before it sizes a bank.
    if (nblk > 1023) return fail("Major inconsistency unpacking " + name);
    // The target bank.
    Target t;
    if (g == dc::kCsqg) {
      if (lgnrl <= 0) return fail("Major inconsistency unpacking " + name);
      int32_t iod[4];
      qgcs_io(ni * nblk + 3, iod);
      int32_t s = lgnrl;
      // Three counts, all integers, all reals, then nine words for CVQG. Two blocks with ni = 4
      // and nr = 24 need 68 words: integers from 4, reals from 12, CVQG from 60.
      const int nd = (ni + nr) * nblk + 12;
      booking_trace("QGCS", s, -1, 0, nd);
      MZBOOK(ixevent(), DCOLNK.I(10), s, -1, "QGCS", 0, 0, nd, iod, 0);
      t.l = DCOLNK.I(10);
      IQ(t.l + 1) = nblk, IQ(t.l + 2) = ni, IQ(t.l + 3) = nr;
      t.ifirst = 4, t.istride = ni, t.rfirst = ni * nblk + 4, t.rstride = nr;
    } else if (g == dc::kCvqg) {
      const int lcs = DCOLNK.I(10);
      if (lcs <= 0 || nr > 9) return fail("Major inconsistency unpacking " + name);
      const int64_t at = int64_t{IQ(lcs + 2) + IQ(lcs + 3)} * IQ(lcs + 1) + 4;
      // The start is worked out from the counts in QGCS, so the nine words are checked against the
      // bank before anything is written.
      if (at < 4 || at + 8 > zb::nd(lcs)) return fail("Major inconsistency unpacking " + name);
      t.l = lcs, t.rfirst = static_cast<int>(at), t.rstride = 9;
      t.ifirst = t.rfirst, t.istride = 9;
    } else if (g >= dc::kTree && g <= dc::kXtra) {
      if (DCOLNK.I(11) <= 0) return fail(" No GENE Bank. Very strange. Consult expert");
      static int32_t iotree = 0, iojets = 0;
      // The I/O formats are built on first use and kept for later events.
      if (iotree == 0) MZFORM("TREE", "/10I 12F", iotree);
      if (iojets == 0) MZFORM("JETS", "/3I 5F", iojets);
      const int nd = (ni + nr) * nblk;
      const int jb = g - dc::kTree + 1;
      booking_trace(name, DCOLNK.I(11), -jb, 0, nd);
      t.l = book(DCOLNK.I(11), -jb, name, 0, nd, g == dc::kTree ? iotree : g == dc::kJets ? iojets : 3);
      // Integers and reals alternate block by block here, so both use the stride ni + nr and the
      // reals start ni words later. In the QG banks all integers come first.
      t.ifirst = 1, t.istride = ni + nr, t.rfirst = 1 + ni, t.rstride = ni + nr;
    } else {
      // Up to group 11 the bank type is one less than the group number; from 12 on the two are
      // equal.
      const int type = g <= 11 ? g - 1 : g;
      const int nl = g == dc::kGnrl ? 4 : 0;
      const int nd = (ni + nr) * nblk + 1;
      booking_trace(name, RCLINK.I(lk::kQG), -type, nl, nd);
      t.l = book(RCLINK.I(lk::kQG), -type, qg::block_name(type), nl, nd, QGBDEF.I(qgb::kIoch));
      IQ(t.l - 5) = nblk;
      // Word 1 tells the *I-F format how many integers follow; the rest are floats.
      IQ(t.l + 1) = nblk * ni;
      QGSFUN.I(type) = t.l;
      t.ifirst = 2, t.istride = ni, t.rfirst = ni * nblk + 2, t.rstride = nr;
    }
    // Taken only after the target bank is booked, since booking can move DCDS and leave an earlier
    // pointer stale.
    const int32_t* stream = &IQ(DCOLNK.I(5) + 1);
    if (ni > 0) {
      // Integers before reals, as the two parts stand in the stream.
      DCUPKI(g, stream, nbuf, idxw, idxb, lba, &IQ(t.l + t.ifirst), nblk, ni, t.istride);
      if (IQUEST(1) != 0) return void(IQUEST(1) = -3);
    }
    if (nr > 0) {
      DCUPKR(g, stream, nbuf, idxw, idxb, lba, &Q(t.l + t.rfirst), nblk, nr, t.rstride);
      if (IQUEST(1) != 0) return void(IQUEST(1) = -3);
    }
    if (overran(nbuf, idxw, idxb)) return too_short(name);
    if (g == dc::kGnrl) {
      // The block counts of the other groups, from the GNRL words just read.
      auto count = [&](int grp) {
        const int p = dc::count_position(grp);
        // One word further on because of the leading count; a position beyond the integers present
        // gives 0.
        return p >= 1 && p <= ni ? IQ(t.l + 1 + p) : 0;
      };
      // Groups 3 to 11 go to QGSFUN words 18 to 26, group 12 to 28 and DTE to 29. The other words
      // up to 32 are cleared, so no count survives from the previous event.
      for (int grp = 3; grp <= 11; ++grp) QGSFUN.I(15 + grp) = count(grp);
      QGSFUN.I(28) = count(12);
      QGSFUN.I(29) = version >= 413 ? count(dc::kDte) : 0;
      for (int w : {27, 30, 31, 32}) QGSFUN.I(w) = 0;
      if (trace()) {
        std::string l = " After accessing GNRL blocks,number of blocks are:";
        dc::debug_line(l);
        std::string c;
        for (int w = 17; w <= 34; ++w) c += fortran::format(I(4, QGSFUN.I(w)));
        fortran::uwrite_line(CRO.I(cro::kPrintUnit), c);
      }
    }
  }
  // The groups end in the stream's last word (DCDS holds exactly the words
  // used): words left over mean a damaged group header read groups that are
  // there as absent. A DTE group of version 413 that is not read is the
  // stream's last group and may fill whole words.
  if (const int used = idxb == 32 ? idxw - 1 : idxw; used < nbuf && !dte_left)
    return fail("Compressed record longer than its dictionary implies: " + std::to_string(nbuf - used) + " of " +
                std::to_string(nbuf) + " words not read");
  // 9. Dense raw data.
  const dc::Control& c = dc::last_control();
  // Uncoded dense data are taken whenever present, coded ones only if DCCOM(453) is positive.
  if (c.dd_present && (!c.dd_coded || DCCOM.I(453) > 0)) {
    static const char* part[4] = {"", "Outer", "Inner", "Lumi"};
    static const char* bank[4] = {"", "DDOU", "DDCD", "DDLU"};
    // Down-link of the record's structure for each part: Outer 3, Inner 2, Lumi 4.
    static const int revc_link[4] = {0, 3, 2, 4};
    // Counted down because Zebra puts a new bank at the front of the chain on link 9; the chain
    // ends up as Outer, Inner, Lumi.
    for (int p = 3; p >= 1; --p) {
      const int lpart = zb::link(DCOLNK.I(3), revc_link[p]);
      int32_t& lrv = RCLINK.I(lk::kREV);
      if (lpart <= 0) {
        const int l = book(lrv, -9, bank[p], 1, 1, 1);
        // A missing part still gets a bank, of one word, so the chain has three members in all
        // cases.
        IQ(l + 1) = 1;
      } else if (c.dd_coded) {
        int32_t iw = 1, ib = 32, id = 0, nw = 0;
        DCGT4B(&IQ(lpart + 1), zb::nd(lpart), iw, ib, id, nw);
        // Each coded part opens with its own number, 19 to 21, and the count of words to rebuild.
        if (id != 18 + p) return fail(std::string("Major inconsistency unpacking ") + part[p] + " DD");
        int lba = 0;
        // An empty part needs no dictionary, so its absence is no error then.
        if (nw > 0) {
          const int lma = zb::link(dc::top(), m);
          if (lma <= 0) return fail("No info for packing directory DCMA");
          lba = zb::link(lma, 18 + p);
          if (lba <= 0) return fail(std::string("No info on how to unpack ") + part[p] + "DD");
        }
        const int l = book(lrv, -9, bank[p], 1, nw, 1);
        if (nw > 0) {
          // Read again after the booking, which may have moved the part.
          const int lp = zb::link(DCOLNK.I(3), revc_link[p]);
          const int np = zb::nd(lp);
          DCUPKD(fortran::fixed(part[p], 5), &IQ(lp + 1), np, iw, ib, lba, &IQ(l + 1), nw);
          if (IQUEST(1) != 0) return void(IQUEST(1) = -3);
          if (overran(np, iw, ib)) return too_short(std::string(part[p]) + " DD");
        }
      } else {
        const int nw = zb::nd(lpart);
        const int l = book(lrv, -9, bank[p], 1, nw, 1);
        const int lp = zb::link(DCOLNK.I(3), revc_link[p]);
        for (int k = 1; k <= nw; ++k) IQ(l + k) = IQ(lp + k);
      }
    }
    RCLINK.I(lk::kDD) = zb::link(RCLINK.I(lk::kREV), 9);
  }
  // 10. The banks copied word for word below GNRL.
  const int lg = QGSFUN.I(qg::kGNRL);
  // These banks hang below GNRL; without it their words are not restored.
  if (lg > 0) {
    int at = 5;
    const struct {
      const char* name;
      int n, jb;
    } copies[3] = {{"QGCE", n.ce, 2}, {"QGSI", n.si, 3}, {"QGSL", n.sl, 4}};
    for (const auto& x : copies) {
      if (x.n > 0) {
        const int l = book(QGSFUN.I(qg::kGNRL), -x.jb, x.name, 0, x.n, 1);
        if (trace(3))
          dc::debug_line(fortran::format("Creating ", fortran::A(4, x.name), " bank, hanging at", I(8, QGSFUN.I(qg::kGNRL)),
                                         "   with length", I(5, x.n)));
        for (int k = 1; k <= x.n; ++k) IQ(l + k) = IQ(DCOLNK.I(3) + at - 1 + k);
        if (x.jb == 3 && version > 408) IQ(l) |= 1;  // user status bit 1
      }
      // Advances past a bank whether or not it was booked, in the order described by the counts
      // ce, si, sl.
      at += x.n;
    }
  }
  if (trace()) DZSURV("Exiting DCREAD", ixstor(), RCLINK.I(lk::kREV));
  IQUEST(1) = 0;
}

}  // namespace

// The unit number selects the step: below 1 the header already in CRO is prepared, otherwise the
// event data are read from that unit. IQUEST(1) is 0 on success and -3 on failure.
void DCREAD(int lun) {
  if (trace()) dc::debug_line(fortran::format(" Calling DCREAD, LUN=", I(2, lun)));
  IQUEST(1) = 0;
  if (lun < 1) header_call();
  else data_call(lun);
}

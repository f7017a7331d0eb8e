// The FD calibration structure of a run: under FOC one side bank per side
// (FDCR, FDCL) with a header bank per sub-detector, filled from the
// calibration database, the constants that came with the data, the
// title-bank file or the built-in defaults, in that order.
#include <algorithm>
#include <string>
#include <vector>

#include "calib/qo/qo.hpp"
#include "forward/fd/fb.hpp"
#include "forward/fd/fd.hpp"
#include "forward/fd/fk.hpp"
#include "fortran/format.hpp"
#include "fortran/fstring.hpp"
#include "fortran/hollerith.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/rz.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

using fortran::A;
using fortran::I;
using fortran::Z;
using zebra::bank::down;
using zebra::bank::live;
using zebra::bank::nd;
using zebra::bank::ns;

constexpr const char* kHeaderNames[7] = {"", "FECS", "FLCS", "FTCS", "FBCS", "FKCS", "FFCS"};
constexpr int kHeaderLinks[7] = {0, 4, 4, 9, 4, 4, 4};
// The base of a sub-detector's block in /FDLINC/: word base + 2j + side is
// link j of that side's header (j = 0 the header).
constexpr int kBase[7] = {0, 3, 13, 23, 43, 53, 63};

bool first_call = true;
int previous_experiment = -1;
int required_mask = 0;
bool fk_defaulted = false;  // the FK sources were given their default

int level() { return CRO.I(cro::kDebug); }
int foc() { return RCLINK.I(lk::kFOC); }
int side_bank(int s) { return down(foc(), s); }
bool switched_on(int det) { return det >= 1 && det <= 6 && FDSW.I(det) != 0; }
int32_t& status(int l) { return IQ(l); }
bool bit(int32_t word, int k) { return (word >> (k - 1)) & 1; }
std::string name_of(int l) { return fortran::hollerith_text(IQ(l - 4)); }
std::string code3(int det) { return std::string(fd::code(det)) + " "; }

void book(int32_t& l, int sup, int jb, const char* id, int nl) {
  int32_t lsup = sup;
  MZBOOK(ixcons(), l, lsup, -jb, id, nl, nl, nl, 2, 0);
}

// The sub-detector default routines.
void default_of(int det, int side) {
  switch (det) {
    case fd::kFE: FECADF(side); break;
    case fd::kFL: FLCADF(side); break;
    case fd::kFT: FTCADF(side); break;
    case fd::kFB: FBCADF(side); break;
    case fd::kFK: FKCADF(side); break;
    default: FFCADF(side); break;
  }
}

bool complete() {
  const int r = side_bank(1), l = side_bank(2);
  if (!live(r) || !live(l)) return false;
  return (status(r) & status(l) & required_mask) == required_mask;
}

}  // namespace

namespace fd::detail {
void reset_calibration_state() {
  first_call = true, previous_experiment = -1, required_mask = 0;
  if (fk_defaulted) FDCAEN.I(fd::kFK) = 0;
  fk_defaulted = false;
}
XTAVO_JOB_RESET(reset_calibration_state, kProcessor)
}  // namespace fd::detail

void FDCREF(int det, int side, int j, int address) {
  if (det < 1 || det > 5) return;
  const int w = kBase[det] + 2 * j + side;
  if (w >= 1 && w <= kBase[det] + (det == fd::kFT ? 20 : 10)) FDLINC.I(w) = address;
}

std::string FDCCAB(int source) {
  static const char* const k[6] = {"VNCAL", "Constants record", "Default", "Title banks", "Dense data", "DD Update"};
  for (int b = 1; b <= 6; ++b)
    if (bit(source, b)) return fortran::fixed(k[b - 1], 20);
  return fortran::fixed("Dont know", 20);
}

void FDCMAK() {
  if (!live(foc())) RBKRCO();
  if (zebra::bank::nl(foc()) < 2) {
    MZPUSH(ixstor(), RCLINK.I(lk::kFOC), 2 - zebra::bank::nl(foc()), 0, "R");
    REPORT("FDCMAK", 1, Severity::info, "Called MZPUSH to add links to FOC bank");
  }
  FDLINC.I(1) = foc();
  int32_t& fk = FDCAEN.I(fd::kFK);
  if (fk == 0) {
    const int e = CRO.I(cro::kExperiment), run = CRO.I(cro::kRun);
    fk = e == 3 ? 48 : (e >= 1000 ? 4 : (run < 3000 ? 1 : 49));
    fk_defaulted = true;
  }
  REPORT("FDCMAK", 2, Severity::info, fortran::format(A("IBFDCA(NNFK) = "), Z(4, fk)));
  // Bookings may move the banks: addresses are kept in /FDLINC/.
  for (int s = 1; s <= 2; ++s) {
    int32_t& sb = FDLINC.I(1 + s);
    sb = side_bank(s);
    if (sb == 0) {
      book(sb, foc(), s, s == 1 ? "FDCR" : "FDCL", 6);
    } else {
      REPORT("FDCMAK", 2 + s, Severity::info, name_of(sb) + " bank exists already ");
      status(sb) &= ~0xFF;
    }
    for (int d = 1; d <= 6; ++d) {
      int32_t& h = FDLINC.I(kBase[d] + s);
      h = down(sb, d);
      if (h == 0) book(h, sb, d, kHeaderNames[d], kHeaderLinks[d]);
    }
  }
}

void FDCCLN() {
  if (!live(foc())) {
    REPORT("FDCCLN", 1, Severity::info, "No inline constants available");
    return;
  }
  for (int s = 1; s <= 2; ++s) {
    const int sb = FDLINC.I(1 + s) = side_bank(s);
    if (sb == 0) {
      REPORT("FDCCLN", 4, Severity::warning, fortran::format("No FD constants on side ", I(1, s)));
      continue;
    }
    if (zebra::bank::nl(sb) == 0) {
      REPORT("FDCCLN", 3, Severity::warning, fortran::format("Bad FDCS bank on side ", I(1, s)));
      continue;
    }
    std::string used, missing;
    for (int d = 1; d <= std::min(6, ns(sb)); ++d) {
      if (bit(status(sb), d) || !switched_on(d)) continue;
      const int h = down(sb, d);
      bool any = false;
      if (h != 0 && bit(status(h), 2)) {
        FDCREF(d, s, 0, h);
        for (int j = 1; j <= ns(h); ++j)
          if (const int p = down(h, j)) FDCREF(d, s, j, p), any = true;
      }
      if (any) {
        used += code3(d);
        status(sb) |= 1 << (d - 1);
        status(h) &= ~4;
      } else {
        missing += code3(d);
      }
    }
    if (!used.empty()) REPORT("FDCCLN", 10, Severity::info, "Using inline constants for " + used.substr(0, 20));
    if (!missing.empty()) REPORT("FDCCLN", 11, Severity::info, "No inline constants for " + missing.substr(0, 20));
  }
}

void FDCSUM(int right, int left) {
  FDLINC.I(74) = right, FDLINC.I(75) = left;
  const int heads[2] = {right, left};
  if (!live(right) && !live(left)) return;
  constexpr int kColumn = 66;
  std::string line;
  for (int h : heads)
    line += fortran::fixed(
        live(h) ? fortran::format(fortran::X(4), "Csum for ", fortran::T(15), A(4, name_of(h)), "(", I(2, IQ(h - 5)), ")") : "",
        kColumn);
  print_line(line, 1);
  const int nlinks = ns(live(right) ? right : left);
  for (int k = 1; k <= nlinks; ++k) {
    line.clear();
    bool any = false;
    for (int h : heads) {
      std::string col;
      if (const int b = live(h) ? down(h, k) : 0) {
        DZCHST("FDCSUM", ixstor(), b, "CL");
        const uint32_t c1 = static_cast<uint32_t>(IQUEST(1)), c2 = static_cast<uint32_t>(IQUEST(2));
        col = fortran::format(fortran::X(10), I(3, -k), fortran::X(2), A(4, name_of(b)), Z(10, c1), Z(10, c2));
        if (nd(h) > 10 + 2 * k) {
          int32_t& s1 = IQ(h + 9 + 2 * k);
          int32_t& s2 = IQ(h + 10 + 2 * k);
          if (s1 == 0) {
            s1 = static_cast<int32_t>(c1), s2 = static_cast<int32_t>(c2);
          } else if (static_cast<uint32_t>(s1) != c1 || static_cast<uint32_t>(s2) != c2) {
            col += fortran::format(Z(10, static_cast<uint32_t>(s1)), Z(10, static_cast<uint32_t>(s2)));
          }
        }
        any = true;
      }
      line += fortran::fixed(col, kColumn);
    }
    if (any) print_line(line);
  }
}

void FDCSL() {
  const int r = side_bank(1), l = side_bank(2);
  const int fkr = down(r, 5);
  FDLINC.I(54) = fkr;
  FDLINC.I(55) = live(fkr) && IQ(fkr - 5) == 3 ? fkr : down(l, 5);
  for (int s = 1; s <= 2; ++s) {
    const int sb = side_bank(s);
    const int fe = FDLINC.I(3 + s) = down(sb, 1);
    if (fe == 0) {
      REPORT("FDCSL", 1, Severity::warning, "No FE header bank ");
    } else {
      FDLINC.I(9 + s) = down(fe, 3), FDLINC.I(11 + s) = down(fe, 4);
    }
    FDLINC.I(13 + s) = down(sb, 2);
    FDLINC.I(23 + s) = down(sb, 3);
    FDLINC.I(43 + s) = down(sb, 4);
    const int fk = FDLINC.I(53 + s);
    if (fk == 0) {
      REPORT("FDCSL", 5, Severity::warning, "No FK header bank ");
    } else {
      FDLINC.I(59 + s) = down(fk, 3), FDLINC.I(61 + s) = down(fk, 4);
    }
    FDLINC.I(63 + s) = down(sb, 6);
  }
  if (level() > 1)
    for (int d = 1; d <= 6; ++d)
      if (switched_on(d)) FDCSUM(down(r, d), down(l, d));
}

void FDCADF() {
  for (int s = 1; s <= 2; ++s) {
    if (!live(side_bank(s))) continue;
    std::string list;
    for (int d = 1; d <= 6; ++d) {
      if (!switched_on(d) || bit(status(side_bank(s)), d)) continue;
      // The defaults book banks: the side bank is found again after them.
      default_of(d, s);
      const int sb = side_bank(s);
      status(sb) |= 1 << (d - 1);
      IQ(sb + d) |= 4;
      list += code3(d);
    }
    if (level() > 2 && !list.empty()) REPORT("FDCADF", s, Severity::info, "Default calibration for " + list);
  }
}

// An old-style structure at /FDCTMP/ word 3: its side banks carry headers
// whose payloads hang at the links their data words name. Returns the
// codes of the sub-detectors placed.
void FDCMOV(int& length, std::string& names) {
  length = 1, names = std::string(40, ' ');
  std::string placed;
  // The store may move banks during the moves: every address is read
  // again from /FDCTMP/ or the structure.
  for (int s = 1; s <= 2; ++s) {
    if ((FDCTMP.I(5) = side_bank(s)) == 0) {
      REPORT("FDCMOV", 1, Severity::warning, fortran::format("No FD Cal header for side", I(2, s)));
      break;
    }
    if (down(FDCTMP.I(3), s) == 0) continue;
    bool abandon = false;
    for (int d = 1; d <= 6 && !abandon; ++d) {
      if (!switched_on(d) || !bit(FDCAEN.I(d), 1)) continue;
      if ((FDCTMP.I(6) = down(down(FDCTMP.I(3), s), d)) == 0) continue;
      if (down(side_bank(s), d) == 0) {
        REPORT("FDCMOV", 2, Severity::warning,
               fortran::format("No Cal header for detector", I(2, d), " on side", I(2, s)));
        abandon = true;
        break;
      }
      FDCTMP.I(7) = down(side_bank(s), d);
      for (int j = 1; j <= ns(FDCTMP.I(6)); ++j) {
        if (down(FDCTMP.I(6), j) == 0) continue;
        const int jb = IQ(FDCTMP.I(6) + j);
        if (jb < 1 || jb > 50) {
          DZSHOW("FDCMOV", ixstor(), FDCTMP.I(6), "B", 0, 0, 0, 0);
          REPORT("FDCMOV", 99, Severity::fatal, "Invalid JBIAS in FD D/base ");
          abandon = true;
          break;
        }
        // The header grows by 4 links at a time until the target fits.
        while (ns(FDCTMP.I(7)) < jb) MZPUSH(ixstor(), FDCTMP.I(7), 4, 4, "R");
        if (int32_t old = down(FDCTMP.I(7), jb)) {
          if (level() > 4) REPORT("FDCMOV", 10 * d, Severity::info, fortran::format(A("Dropping bank at "), I(3, -jb)));
          MZDROP(ixstor(), old, "L");
        }
        FDCTMP.I(8) = down(FDCTMP.I(6), j);
        ZSHUNT(ixstor(), FDCTMP.I(8), FDCTMP.I(7), -jb, 1);
        FDCREF(d, s, jb, down(FDCTMP.I(7), jb));
      }
      if (abandon) break;
      const int h = FDCTMP.I(7);
      status(h) = (status(h) & ~0xFF) | 1;
      status(side_bank(s)) |= 1 << (d - 1);
      IQ(side_bank(s) + d) |= 1;
      if (placed.size() + 3 <= 39) placed += code3(d);
    }
    if (abandon) break;
  }
  names = fortran::fixed(placed, 40);
  length = 1 + static_cast<int>(placed.size());
  for (int w = 5; w <= 8; ++w) FDCTMP.I(w) = 0;
}

void fd::detail::each_title(int first, const std::function<void(int, const std::string&)>& f) {
  for (FDCTMP.I(9) = first; live(FDCTMP.I(9));) {
    const int b = FDCTMP.I(9);
    FDCTMP.I(9) = live(LQ(b)) ? LQ(b) : 0;
    f(b, fortran::hollerith_text(IQ(b - 4)));
  }
}

void FDTPUT() {
  const int det = FDTDET.I(1), link = FDTDET.I(2);
  // Each bank leaves the chain as it is placed.
  while (live(FDCTMP.I(3))) {
    const int b = FDCTMP.I(3);
    if (level() > 4) DZSHOW("FDTPUT", ixstor(), b, "BV", 0, 0, 0, 0);
    const int id = IQ(b - 5);
    if (id != 1 && id != 2 && !(id == 3 && det == fd::kFK)) {
      REPORT("FDTPUT", id, Severity::error, "Invalid side ");
      return;
    }
    const int s = id == 3 ? 1 : id;
    if (link < 1 || link > ns(side_bank(s))) return;
    if (int32_t old = down(side_bank(s), link)) MZDROP(ixstor(), old, " ");
    int32_t sup = side_bank(s);
    ZSHUNT(ixstor(), b, sup, -link, 0);
    for (int side : {s, id == 3 ? 2 : s}) {
      status(side_bank(side)) |= 1 << (det - 1);
      IQ(side_bank(side) + det) |= 8;
    }
  }
}

void FDTTL() {
  static constexpr int kDets[3] = {fd::kFE, fd::kFB, fd::kFK};
  for (int det : kDets) {
    FDTDET.I(1) = det, FDTDET.I(2) = det;
    const int bitv = 1 << (det - 1);
    if (!bit(FDCAEN.I(det), 4) || (status(side_bank(1)) & status(side_bank(2)) & bitv)) continue;
    for (int s = 1; s <= 2; ++s) {
      if (int32_t h = down(side_bank(s), det)) MZDROP(ixstor(), h, " ");
      for (int w = kBase[det] + s; w <= kBase[det] + (det == fd::kFT ? 20 : 10); w += 2) FDLINC.I(w) = 0;
    }
    const std::string code = code3(det);
    if (det == fd::kFE) FET2QO(code);
    if (det == fd::kFB) FBT2QO(code);
    if (det == fd::kFK) FKT2QO(code);
    // What the placing refused is not kept.
    if (FDCTMP.I(3) != 0) MZDROP(ixstor(), FDCTMP.I(3), "L");
    FDCTMP.I(3) = 0;
    // A file without this sub-detector's banks leaves it an empty header,
    // for the defaults and later sources to fill.
    for (int s = 1; s <= 2; ++s) {
      if (down(side_bank(s), det) != 0) continue;
      int32_t h = 0;
      book(h, side_bank(s), det, kHeaderNames[det], kHeaderLinks[det]);
      FDLINC.I(kBase[det] + s) = down(side_bank(s), det);
    }
    if (det == fd::kFK) {
      // One FK calibration for both sides: the left side gets its copy.
      const int r = down(side_bank(1), det);
      if (live(r) && IQ(r - 5) == 3) {
        if (int32_t old = down(side_bank(2), det)) MZDROP(ixstor(), old, " ");
        int32_t entry = down(side_bank(1), det), sup = side_bank(2);
        MZCOPY(ixcons(), entry, ixcons(), sup, -det, " ");
        status(side_bank(2)) |= bitv;
        for (int s = 1; s <= 2; ++s) IQ(side_bank(s) + det) |= 8 | 32;
      }
    }
  }
  if (level() >= 6) DZSNAP("FDTTL end", ixcons(), "LM");
  if (level() == 5) FDDBG("CT", "FDTTL end");
}

namespace {

// A link area, ten links a line.
void print_links(const char* name, const int32_t* words, int n) {
  for (int k = 0; k < n; k += 10) {
    std::string line = fortran::format(fortran::X(1), A(8, name), I(4, k + 1), A(":"));
    for (int j = k; j < std::min(n, k + 10); ++j) line += fortran::format(I(10, words[j]));
    print_line(line);
  }
}

}  // namespace

void FDDBG(const std::string& options, const std::string& title) {
  REPORT("FDDBG", 1, Severity::info, title);
  const bool all = options.find('*') != std::string::npos;
  auto has = [&](char c) { return all || options.find(c) != std::string::npos; };
  if (has('L')) print_links("/FDLINK/", FDLINK.at(fdl::kFdra), 60);
  if (options.find('C') != std::string::npos) {
    print_links("/FDLINC/", FDLINC.at(1), 76);
    if (level() > 4)
      for (int s = 1; s <= 2; ++s)
        if (live(side_bank(s))) DZSHOW("FDDBG", ixstor(), side_bank(s), "BSV", 0, 0, 0, 0);
  }
  if (options.find('T') != std::string::npos && live(FDTITL.I(1)))
    DZSHOW("FD title banks", ixstor(), FDTITL.I(1), "BL", 0, 0, 0, 0);
  // The tube chambers' two side banks, and their results of both sides.
  if (has('B'))
    for (int w : {3, 4})
      if (live(FBLINK.I(w))) DZSHOW("FDDBG", ixstor(), FBLINK.I(w), "B", 0, 0, 0, 0);
  if (has('P'))
    for (int w : {38, 39})
      if (live(FDLINK.I(w))) DZSHOW("FDDBG", ixstor(), FDLINK.I(w), "BSV", 0, 0, 0, 0);
}

namespace {

bool old_style(const std::string& name) {
  const std::string head = fortran::fixed(name, 4);
  return head == "FDSC" || head == "FDLC" || head == "FK  ";
}

void drop_retrieved() {
  if (FDCTMP.I(3) != 0) MZDROP(ixstor(), FDCTMP.I(3), "L");
  FDCTMP.I(3) = 0;
}

void read_record(const std::string& path, const int32_t* keys) {
  QOFLAG.I(qoflag::kReadLast) = 0;
  QOFLAG.I(qoflag::kError) = 0;
  QOGET(ixcons(), FDCTMP.I(3), 1, path, keys, "E");
}

std::string path_of(const std::string& dir, const std::string& name) {
  std::string p = dir + "/" + std::string(fortran::trim(name));
  return p.size() > 40 ? p.substr(0, 40) : p;
}

}  // namespace

void FDOPC1(const std::string& dir, const std::vector<std::string>& names, int count, const int32_t* keys, int& fresh) {
  for (int k = 1; k <= count; ++k) {
    const std::string& name = names[k - 1];
    if (!old_style(name)) continue;
    const std::string path = path_of(dir, name);
    read_record(path, keys);
    if (QOFLAG.I(qoflag::kReadLast) == 1) {
      int length = 1;
      std::string codes;
      // FKCMV1 gives a position of 1 and the list "FK" when it placed the
      // FK structure, FDCMOV the length used by its codes.
      const bool fk = fortran::fixed(name, 4) == "FK  ";
      if (fk)
        FKCMV1(length, codes);
      else
        FDCMOV(length, codes);
      drop_retrieved();
      if (fk ? length > 0 : length > 1) {
        REPORT("FDOPC1", k, Severity::info, "Retrieved " + codes.substr(0, fk ? 3 : length - 1) + " from " + path);
        fresh = 1;
      }
    } else if (QOFLAG.I(qoflag::kError) != 0) {
      REPORT("FDOPC1", k + 10, Severity::warning, "Error detected in QOGET: Dir " + fortran::fixed(name, 4));
    }
  }
}

void FDOPC2(const std::string& dir, const std::vector<std::string>& names, int count, const int32_t* keys, int& fresh) {
  for (int k = 1; k <= count; ++k) {
    const std::string& name = names[k - 1];
    if (level() > 3) REPORT("FDOPC2", 1, Severity::info, std::string(fortran::trim(name)));
    for (int d = 1; d <= 6; ++d) {
      if (fortran::fixed(name, 2) != fd::code(d)) continue;
      if (!bit(FDCAEN.I(d), 1)) {
        REPORT("FDOPC2", d + 10, Severity::info,
               std::string("VNCAL calibration for ") + fd::code(d) + " has been disabled ");
        continue;
      }
      const std::string path = path_of(dir, name);
      if (level() > 3) REPORT("FDOPC2", 2, Severity::info, "Call QOGET for " + path);
      read_record(path, keys);
      if (level() > 4 && FDCTMP.I(3)) DZSHOW("FDOPC2", ixstor(), FDCTMP.I(3), "BV", 0, 0, 0, 0);
      if (QOFLAG.I(qoflag::kReadLast) == 1) {
        if (FDCTMP.I(3) == 0) {
          REPORT("FDOPC2", k + 80, Severity::warning, "Wot, no data read from " + path);
          continue;
        }
        if (name_of(FDCTMP.I(3)) == "FDHD") {
          if (const int payload = down(FDCTMP.I(3), 1)) ZSHUNT(ixstor(), payload, FDCTMP.I(4), 1, 1);
          MZDROP(ixstor(), FDCTMP.I(3), "L");
          FDCTMP.I(3) = 0;
        } else {
          ZSHUNT(ixstor(), FDCTMP.I(3), FDCTMP.I(4), 1, 1);
          FDCTMP.I(3) = 0;
        }
        switch (d) {
          case fd::kFE: FECMOV(); break;
          case fd::kFB: FBCMOV(); break;
          case fd::kFK: FKCMV2(); break;
          default: REPORT("FDOPC2", 90, Severity::error, "Unexpected directory " + path); break;
        }
        drop_retrieved();
        if (FDCTMP.I(4) != 0) MZDROP(ixstor(), FDCTMP.I(4), "L"), FDCTMP.I(4) = 0;
        fresh = 1;
        if (level() > 2) REPORT("FDOPC2", d, Severity::info, std::string("Retrieved ") + fd::code(d) + " from " + path);
      } else if (QOFLAG.I(qoflag::kError) != 0) {
        REPORT("FDOPC2", k + 90, Severity::warning,
               fortran::format("Error ", I(4, QOFLAG.I(qoflag::kError)), " detected in QOGET: Dir ", A(4, fortran::fixed(name, 4))));
      }
    }
  }
}

void FDOPCA(int& fresh) {
  fresh = 0;
  const std::string top = fortran::fixed(RCHTOP[14], 4);
  if (top == "    ") {
    REPORT("FDOPCA", 2, Severity::warning, "No VNCAL database attached");
    return;
  }
  const std::string dir = "//" + top + "/FDOF";
  RZCDIR(std::string_view(dir), " ");
  if (IQUEST(1) != 0) {
    REPORT("FDOPCA", 3, Severity::warning, "Cannot find FD offline directory " + dir);
    return;
  }
  std::vector<std::string> names;
  int count = 0;
  RZRDIR(10, names, count);
  if (count <= 0) {
    REPORT("FDOPCA", 4, Severity::error, "No FD data directories under " + dir);
    return;
  }
  for (std::string& n : names) n = fortran::fixed(n, 16);
  if (level() > 3) {
    REPORT("FDOPCA", 5, Severity::info, "calling QOLIS for " + dir);
    QOLIS(dir, "LT");
  }
  const int32_t keys[7] = {CRO.I(cro::kExperiment), CRO.I(cro::kRun), CRO.I(cro::kEvent), 0, 0, 0, 1};
  if (level() > 2) {
    REPORT("FDOPCA", 8, Severity::info,
           fortran::format(A("IPV = "), I(6, keys[0]), I(6, keys[1]), I(6, keys[2]), I(6, keys[3]), I(6, keys[4]),
                           I(6, keys[5]), I(6, keys[6])));
  }
  const int e = CRO.I(cro::kExperiment);
  if (e == 4) {
    FDOPC1(dir, names, count, keys, fresh);
    FDOPC2(dir, names, count, keys, fresh);
  } else if (e < 7) {
    FDOPC2(dir, names, count, keys, fresh);
    FDOPC1(dir, names, count, keys, fresh);
  } else {
    FDOPC2(dir, names, count, keys, fresh);
  }
  if (level() > 4) FDDBG("C", "Exiting FDOPCA");
}

void FDCALR() {
  // The print level and the temporary links are restored however the
  // set-up ends (a fatal message abandons the event from inside it).
  struct Restore {
    int level = CRO.I(cro::kDebug);
    ~Restore() {
      FDCTMP.I(1) = 0;
      CRO.I(cro::kDebug) = level;
    }
  } restore;
  if (RCNTRL.I(rc::kDebugFirst) == 0) CRO.I(cro::kDebug) = RCNTRL.I(rc::kDebugLevel);
  if (level() > 4) MZLOGL(ixcons(), 2);
  const int e = CRO.I(cro::kExperiment);
  FDGSET(e);
  // Words 3-4 hold structures, 5-9 refer to banks of the structure.
  MZLINT(ixstor(), "/FDCTMP/", FDCTMP.I(1), FDCTMP.I(5), FDCTMP.I(9));
  if (RCLINK.I(lk::kDAC) == 0) {
    if (RCLINK.I(lk::kRCO) == 0) RBKRCO();
    if (RCLINK.I(lk::kDAC) == 0) {
      MZBOOK(ixcons(), RCLINK.I(lk::kDAC), RCLINK.I(lk::kRCO), -3, "DAC ", 23, 23, 23, 2, 0);
      REPORT("FDCALR", 1, Severity::warning, "Calibration bank DAC created by FD");
    }
  }
  const bool first = first_call;
  if (first) {
    if (level() > 2) REPORT("FDCALR", 0, Severity::none, "                    ====    FDET  CALIBRATION    ====    ");
    FDCMAK();
    required_mask = 0x7F;
    for (int d = 1; d <= 6; ++d)
      if (!switched_on(d) || d == fd::kFF) required_mask &= ~(1 << (d - 1));
  }
  int fresh = 0;
  FDOPCA(fresh);
  if (!complete()) {
    FDCCLN();
    if (!complete() && FDTLUN.I(fdm::kTitleUnit) != 0) FDTTL();
  }
  if (!complete() && first) FDCADF();
  const bool new_experiment = e != previous_experiment;
  if (first || fresh == 1 || new_experiment) {
    FDCSL();
    FESETC();
    FBSETC(first, fresh == 1, new_experiment);
    FKSETC(first, fresh == 1, new_experiment);
    if (level() > 4) DZSURV("FD calibration", ixstor(), foc());
  }
  if (level() > 4) MZLOGL(ixcons(), RCNTRL.I(rc::kZlogLevel));
  first_call = false;
  previous_experiment = e;
}

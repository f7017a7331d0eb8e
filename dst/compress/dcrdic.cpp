// The dictionary loader: one dictionary file read into a DCMA tree below
// DCOP in the constants division, a DCOD bank per coded quantity.
#include <cctype>
#include <cstdint>
#include <optional>
#include <vector>

#include "dst/compress/dc.hpp"
#include "fortran/format.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

using fortran::I;

// Texts carried by a Failure; DCRDIC reports them when it abandons the load.
const char* const kUnexpected = "Unexpected error while reading dictionary file";
const char* const kEndOfFile = "Unexpected end-of-file while reading dictionary file";
const char* const kWrongFormat = "Directory has a wrong format or contains wrong data";
const char* const kBadBank = "Invalid bank number in dictionnary; consult expert";
const char* const kInconsistent = "Major bank inconsistency. Consult expert";

// A numeric field of a formatted read, columns col .. col + w - 1 of the
// record (blanks ignored, an empty field 0, the record padded with blanks).
std::optional<int64_t> field(const std::string& line, int col, int w, int base) {
  // The start is compared with the line length first, since substr throws when it begins beyond
  // the end. A short line thus yields an empty field and the value 0.
  const std::string f = col - 1 < static_cast<int>(line.size()) ? line.substr(col - 1, w) : "";
  int64_t v = 0;
  bool neg = false, sign = false, digit = false;
  for (char c : f) {
    if (c == ' ') continue;
    // One sign, before the first digit and in decimal only; elsewhere it makes the field invalid.
    if ((c == '-' || c == '+') && !sign && !digit && base == 10) {
      sign = true, neg = c == '-';
      continue;
    }
    const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                  : base == 16 && std::isxdigit(static_cast<unsigned char>(c))
                      ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                      : -1;
    if (d < 0) return std::nullopt;
    digit = true;
    v = v * base + d;
    // Tested after every digit, so the 64-bit sum cannot overflow however wide the field. FFFFFFFF
    // in hexadecimal still passes.
    if (v > 0xFFFFFFFFLL) return std::nullopt;
  }
  // neg adds one to the limit: -2147483648 is accepted, 2147483648 is not.
  if (base == 10 && v > 0x7FFFFFFFLL + neg) return std::nullopt;
  return neg ? -v : v;
}

std::string text(const std::string& line, int col, int w) {
  std::string t = col - 1 < static_cast<int>(line.size()) ? line.substr(col - 1, w) : "";
  // Padded to the full width, so that comparisons with fixed-width literals such as the
  // 25-character title work on short lines too.
  t.resize(static_cast<size_t>(w), ' ');
  return t;
}

// The load's failure: the text of the error exit.
struct Failure {
  std::string text;
};

// Reads the file strictly forward and reports trouble by throwing Failure. next() accepts the end
// of the file, which is normal only between entries; record() and list() treat it as an error.
class Loader {
 public:
  explicit Loader(int lun) : lun_(lun) {}

  // One record; false at the end of the file.
  bool next(std::string& line) {
    const int rc = fortran::uread_line(lun_, line);
    if (rc == fortran::kIoEof) return false;
    if (rc != fortran::kIoOk) throw Failure{kUnexpected};
    return true;
  }
  std::string record() {
    std::string line;
    if (!next(line)) throw Failure{kEndOfFile};
    return line;
  }
  static int32_t number(const std::string& line, int col, int w, int base = 10) {
    const auto v = field(line, col, w, base);
    if (!v) throw Failure{kUnexpected};
    // Converted through unsigned so that an eight-digit hexadecimal word keeps its bit pattern:
    // FFFFFFFF becomes -1.
    return static_cast<int32_t>(static_cast<uint32_t>(*v));
  }
  // n values, per records of `per` fields of width `w` (the first `skip`
  // columns of each a blank).
  std::vector<int32_t> list(int n, int per, int w, int skip) {
    if (dc::debug_level() > 5)
      dc::debug_line(fortran::format(" Reading", I(6, n), " numbers in format Z", I(1, w - skip)));
    std::vector<int32_t> v;
    // A list begins on a new record and may leave its last one partly unused. With eight fields of
    // width 10 and two blanks, ten values take two records, and the second value sits in columns
    // 13 to 20.
    while (static_cast<int>(v.size()) < n) {
      const std::string line = record();
      for (int k = 0; k < per && static_cast<int>(v.size()) < n; ++k)
        v.push_back(number(line, 1 + k * w + skip, w - skip, 16));
    }
    return v;
  }

 private:
  int lun_;
};

// k must lie in 1 to 5. The words are padded to six characters.
const char* ordinal(int k) {
  static const char* names[5] = {"first ", "second", "third ", "fourth", "fifth "};
  return names[k - 1];
}

// A list of n entries an index of `bits` bits addresses (one more with a
// special entry of its own code).
bool addressable(int64_t n, int32_t bits, int32_t special) {
  // bits = -1 means no list, so n must be 0. Three bits address 8 entries, or 9 with a special
  // one, which needs no index. The limit of 31 keeps the count within a 32-bit range.
  if (n < 0 || bits < -1 || bits > 31) return false;
  return n <= (bits < 0 ? 0 : (int64_t{1} << bits) + special);
}

// Header errors are reported here and end in a plain return, before the dictionary is counted.
// Later errors throw Failure, and counted tells DCRDIC whether the count must be taken back.
void load(int lun, bool& counted) {
  Loader in(lun);
  if (dc::debug_level() > 4) dc::debug_line("Reading the file header");
  const std::string head = in.record();
  const std::string title = text(head, 1, 25), format = text(head, 53, 4);
  const int32_t index = Loader::number(head, 26, 4), qgv = Loader::number(head, 48, 4);
  const int32_t ident = Loader::number(head, 60, 3);
  if (dc::debug_level() > 5)
    dc::debug_line(fortran::format("Header: ", fortran::A(25, title), I(4, index), I(5, qgv), " ",
                                   fortran::A(4, format), I(3, ident)));
  if (title != " DC dictionary version   ")
    return REPORT("DCRDIC", 2, Severity::error, "Dictionary header is wrong. Probably smthg else");
  if (index < 1 || index > 18)
    return REPORT("DCRDIC", 3, Severity::error, "Illegal dictionnary version number. Consult expert");
  if (dc::known_version(index) != qgv)
    return REPORT("DCRDIC", 4, Severity::error, fortran::format("Illegal QG version number:", I(4, qgv)));
  // The slot is filled before loaded() is raised, so a header rejected on the way leaves nothing
  // that a search up to loaded() would find.
  const int k = dc::loaded() + 1;
  dc::defined_index() = index;
  dc::dict_index(k) = index;
  if (format == "VMS ") return REPORT("DCRDIC", 5, Severity::error, "Can not handle Vax format on this machine ");
  if (format != "UNIX") return REPORT("DCRDIC", 6, Severity::error, "Coding format has to be either VMS or UNIX");
  dc::dict_format(k) = 0;
  if (ident < 1 || ident > 31) return REPORT("DCRDIC", 7, Severity::error, "Dictionary identifier is wrong");
  dc::dict_ident(k) = ident;
  ++dc::loaded();
  counted = true;
  REPORT("DCRDIC", 8, Severity::info,
         fortran::format("Reading ", fortran::A(6, ordinal(k)), " dictionary (QG", I(3, qgv), " version", I(3, ident), ")"));
  // v is a separate variable, so qgv keeps the header's value for the tests below whatever DCDEFI
  // does with its argument.
  int v = qgv;
  DCDEFI(v);

  const std::string li = in.record(), lr = in.record();
  std::string ti = "integer", tr = "real";
  for (int g = 1; g <= dc::kGroups; ++g) {
    // Two records, integers and reals, with four columns per group: group 3 is in columns 9 to 12.
    const int32_t fi = Loader::number(li, 4 * g - 3, 4), fr = Loader::number(lr, 4 * g - 3, 4);
    ti += fortran::format(I(4, fi)), tr += fortran::format(I(4, fr));
    // Only a warning, and for groups after the twelfth only above version 413. The tree is sized
    // by dc::ni and dc::nr, not by the counts in the file.
    if ((g <= 12 || qgv > 413) && (fi != dc::ni(g) || fr != dc::nr(g)))
      REPORT("DCRDIC", 13, Severity::warning, "Invalid number of items in bank " + dc::group_name(g));
  }
  if (dc::debug_level() > 5) dc::debug_line(ti), dc::debug_line(tr);

  if (dc::top() == 0) throw Failure{kInconsistent};
  if (dc::debug_level() > 4) dc::debug_line("Booking DCMA top bank");
  int32_t lma = 0;
  MZBOOK(ixcons(), lma, DCOLNK.I(4), -k, "DCMA", dc::kAllGroups, dc::kAllGroups, 0, 2, 0);
  if (dc::debug_level() > 4) dc::debug_line("Booking all dictionary banks");
  for (int g = 1; g <= dc::kAllGroups; ++g) {
    // One link per quantity, integers first: with ni = 10, real quantity 3 hangs at link 13. The
    // groups past kGroups, for dense data, have a single link.
    const int n = g <= dc::kGroups ? dc::ni(g) + dc::nr(g) : 1;
    // Fetched through the tree in each round, because booking a bank can make Zebra move the
    // others.
    int32_t lba = 0, sup = LQ(dc::top() - k);
    MZBOOK(ixcons(), lba, sup, -g, "DCBA", n, n, 2, 2, 0);
    // The two counts are read back below to check quantity numbers and by DCPAKR to find where the
    // real links start.
    IQ(lba + 1) = g <= dc::kGroups ? dc::ni(g) : 1;
    IQ(lba + 2) = g <= dc::kGroups ? dc::nr(g) : 0;
  }

  std::string line;
  while (true) {
    if (dc::debug_level() > 4) dc::debug_line("Reading a new line");
    if (!in.next(line)) break;
    if (dc::debug_level() > 5) dc::debug_line("It was:"), dc::debug_line(line);
    // Blank lines and lines starting with * or ! separate entries and are skipped; lists are read
    // by in.list and never pass this test.
    if (line.find_first_not_of(' ') == std::string::npos || line[0] == '*' || line[0] == '!') continue;
    if (dc::debug_level() > 4) dc::debug_line("Decoding the previous line");
    const char kind = line.size() > 1 ? line[1] : ' ';
    const int32_t ib = Loader::number(line, 3, 4), q = Loader::number(line, 7, 4);
    const std::string qtitle = text(line, 17, 6);
    int32_t p[8];
    // Eight fields of six columns from column 23 on. Fields missing at the end of the line read as
    // 0.
    for (int j = 0; j < 8; ++j) p[j] = Loader::number(line, 23 + 6 * j, 6);
    if (dc::debug_level() > 5) {
      dc::debug_line(fortran::format("IB,IQUA:", I(6, ib), I(6, q)));
      std::string f = "FLAGS:";
      for (int j = 0; j < 6; ++j) f += fortran::format(I(6, p[j]));
      dc::debug_line(f);
    }
    int g = 0, jlink = 0, npar = 0;
    int64_t n1 = 0, n2 = 0;
    const int lma_now = LQ(dc::top() - k);
    if (kind == 'D') {
      if (ib < 1 || ib > 3) throw Failure{kBadBank};
      if (q != 1) throw Failure{kWrongFormat};
      // Six control words: index width, count and special flag for the words, then the same three
      // for the bytes.
      g = dc::kGroups + ib, jlink = 1, npar = 6, n1 = p[1], n2 = p[4];
      if (!addressable(n1, p[0], p[2] != 0) || !addressable(n2, p[3], p[5] != 0)) throw Failure{kWrongFormat};
      if (p[2] != 1 || p[5] != 0) REPORT("DCRDIC", 9, Severity::info, "Unsupported DD compression");
    } else if (kind == 'I' || kind == 'R') {
      if (ib < 1 || ib > 18) throw Failure{kBadBank};
      g = dc::group_of_bank(ib);
      const int lba = LQ(lma_now - g);
      const int ni = zebra::bank::iword(lba, 1), nr = zebra::bank::iword(lba, 2);
      if (kind == 'I') {
        if (q < 1 || q > ni) throw Failure{kWrongFormat};
        if (p[0] < 0 || p[0] > 32) throw Failure{"Invalid data in Integer DST directory; consult expert"};
        // p[3] is the table length and p[2] its index width, the order in which DCPAKI reads the
        // bank. An integer has one list, so n2 stays 0.
        n1 = p[3], jlink = q, npar = 4;
        if (!addressable(n1, p[2], 0)) throw Failure{kWrongFormat};
      } else {
        if (q < 1 || q > nr) throw Failure{kWrongFormat};
        if (p[4] < 0 || p[4] > 512) throw Failure{"Invalid data in Real DST directory; consult expert"};
        // The title must agree with the current definition, which stops a list from being attached
        // to the wrong quantity number.
        if (qtitle != dc::real_title(g, q))
          throw Failure{fortran::format("Error in quantity name; expected:", fortran::A(6, dc::real_title(g, q)),
                                        " found:", fortran::A(6, qtitle))};
        n1 = p[1], n2 = p[4], jlink = ni + q, npar = 5;
        if (!addressable(n1, p[0], p[2] != 0) || !addressable(n2, p[3], 0)) throw Failure{kWrongFormat};
      }
    } else {
      throw Failure{kWrongFormat};
    }
    // The lists are read before the bank is booked: a file that ends early
    // books nothing.
    const std::vector<int32_t> first = n1 > 0 ? in.list(static_cast<int>(n1), 8, 10, 2) : std::vector<int32_t>{};
    // Three hexadecimal digits per entry are enough here: nine bits for sign and exponent of a
    // real, eight for a byte.
    const std::vector<int32_t> second = n2 > 0 ? in.list(static_cast<int>(n2), 20, 4, 1) : std::vector<int32_t>{};
    int32_t lod = 0, sup = LQ(LQ(dc::top() - k) - g);
    // The link number is checked against the bank before Zebra is asked to book there.
    if (!zebra::bank::live(sup) || jlink > zebra::bank::ns(sup)) throw Failure{kInconsistent};
    // Control words, first list, second list, without gaps. The packers rely on npar being 4 for
    // integers, 5 for reals and 6 for dense data when they compute where the lists start.
    MZBOOK(ixcons(), lod, sup, -jlink, "DCOD", 0, 0, npar + static_cast<int>(n1 + n2), 2, 0);
    for (int j = 0; j < npar; ++j) IQ(lod + 1 + j) = p[j];
    for (size_t j = 0; j < first.size(); ++j) IQ(lod + npar + 1 + static_cast<int>(j)) = first[j];
    for (size_t j = 0; j < second.size(); ++j)
      IQ(lod + npar + static_cast<int>(n1) + 1 + static_cast<int>(j)) = second[j];
  }
  REPORT("DCRDIC", 10, Severity::info, "Dictionary loaded ok");
  if (dc::debug_level() > 4) DZSURV("  DCDEBUG --> ", ixstor(), LQ(dc::top() - k));
}

}  // namespace

namespace dc {

int top() { return zebra::bank::live(DCOLNK.I(4)) ? DCOLNK.I(4) : 0; }

// The link area is declared once, and the job reset clears the flag so that it is declared again
// for the next job.
bool g_dcolnk_declared = false;
void forget_dcolnk() { g_dcolnk_declared = false; }
XTAVO_JOB_RESET(forget_dcolnk, kDst)

void book_top() {
  if (!g_dcolnk_declared) {
    // Registering the area lets Zebra correct these links when it moves banks.
    MZLINK(ixstor(), "/DCOLNK/", DCOLNK.I(3), DCOLNK.I(3), DCOLNK.I(12));
    g_dcolnk_declared = true;
  }
  int32_t l = 0, sup = 0;
  MZBOOK(ixcons(), l, sup, 1, "DCOP", kMaxDicts, kMaxDicts, 0, 2, 0);
  DCOLNK.I(4) = l;
}

// Follows the tree from the top: dictionary k, group g, then down-link j, where reals come after
// the integers.
int code_bank(int k, int g, int j) {
  const int lma = zebra::bank::link(top(), k);
  return zebra::bank::link(zebra::bank::link(lma, g), j);
}

}  // namespace dc

void DCRDIC(int lun) {
  if (dc::loaded() >= dc::kMaxDicts) {
    REPORT("DCRDIC", 1, Severity::error, "Reached the maximum number of DC dictionaries");
  } else {
    bool counted = false;
    try {
      load(lun, counted);
    } catch (const Failure& f) {
      REPORT("DCRDIC", 11, Severity::warning, f.text);
      // Gives the slot back, so the next load uses the same k again.
      if (counted) --dc::loaded();
      REPORT("DCRDIC", 12, Severity::error, "Directory not loaded because of error(s)");
    }
  }
  // Reached after success, after a reported failure and when no slot is free, so the unit does not
  // stay open.
  fortran::uclose(lun);
}

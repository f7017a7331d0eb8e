// DC's event routine: the study statistics of every quantity and of the
// dense data, the ntuples of the groups, and the event prints.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dst/compress/dc.hpp"
#include "dst/compress/record.hpp"
#include "dst/compress/study.hpp"
#include "dst/dst.hpp"
#include "fortran/format.hpp"
#include "fortran/fstring.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

namespace zb = zebra::bank;
using fortran::A;
using fortran::I;
using fortran::X;
using fortran::Z;

void print(const std::string& line) { fortran::uwrite_line(CRO.I(cro::kPrintUnit), line); }
int32_t& H(int k) { return CRO.I(cro::header(k)); }

int version_of_study = 0;
bool linked = false;  // /DCLINK/ a link area of the store
void forget_dclink() { linked = false; }

// Study state of /DCSTUD/.
bool dst_study() { return DCSTUD.I(1) != 0; }
bool dense_study() { return DCSTUD.I(2) != 0; }
bool any_ntuple() { return DCSTUD.I(65) != 0; }

int32_t* data(int l) { return &IQ(l + 1); }

// A chain of n banks at down-link jb of the head, each after the previous;
// their addresses into cells first..first+n-1 of /DCLINK/.
void book_chain(int head, int jb, const char* name, int n, int nd, int cell0, int g_of_title) {
  int32_t sup = head;
  for (int t = 1; t <= n; ++t) {
    if (dc::debug_level() > 3 && g_of_title)
      dc::debug_line(fortran::format("creating bank ", name, " for quantity:", DCVTIT[t]));
    int32_t& cell = DCLINK.I(cell0 + t);
    if (t == 1) MZBOOK(ixstat(), cell, sup, -jb, name, 0, 0, nd, 2, 0);
    else MZBOOK(ixstat(), cell, sup, 0, name, 0, 0, nd, 2, 0);
    sup = cell;
  }
}

// A bank of the dense-data chain, printed and counted down.
void dump(const char* name, int l, int32_t& count, bool decimal) {
  if (count <= 0 || l <= 0 || zb::nd(l) <= 0) return;
  --count;
  const int n = zb::nd(l);
  print(fortran::format(" The ", name, " bank is", I(5, n), " words long; still", I(5, count), " to go"));
  for (int i = 0; i < n; i += 10) {
    std::string s;
    for (int k = i; k < std::min(n, i + 10); ++k)
      s += decimal ? fortran::format(I(9, IQ(l + 1 + k))) : fortran::format(X(1), Z(8, static_cast<uint32_t>(IQ(l + 1 + k))));
    print(s);
  }
}

void prints() {
  int32_t& groups = DCCOM.I(422);
  if (groups > 0) {
    --groups;
    for (int k = 0; k < DCCOM.I(442); ++k) {
      const std::string name = DCCOMC.substr(86 + 4 * k, 4);
      if (name == "HEAD") {
        print(" Event header:");
        for (int i = 1; i <= 64; i += 5) {
          std::string s;
          for (int j = i; j <= std::min(64, i + 4); ++j)
            s += fortran::format(X(3), A(4, dc::int_title(dc::kHead, j).substr(2, 4)), ":", Z(8, static_cast<uint32_t>(H(j))));
          print(s);
        }
      } else {
        QGPBLK(name, 0);
      }
    }
  }
  const int lg = QGSFUN.I(qg::kGNRL);
  const int lmc = RCLINK.I(lk::kMC);
  dump("QGCE", zb::nl(lg) >= 2 ? zb::link(lg, 2) : 0, DCCOM.I(448), false);
  dump("QGSI", zb::nl(lg) >= 3 ? zb::link(lg, 3) : 0, DCCOM.I(447), false);
  dump("QGSL", zb::nl(lg) >= 4 ? zb::link(lg, 4) : 0, DCCOM.I(464), false);
  dump("MC", lmc, DCCOM.I(470), false);
  dump("QGEM", zb::nl(lmc) > 4 ? zb::link(lmc, 5) : 0, DCCOM.I(471), false);
  dump("GENE", zb::link(lmc, 1), DCCOM.I(469), true);
  static const char* dd[3] = {"DDOU", "DDCD", "DDLU"};
  int part = zb::link(RCLINK.I(lk::kREV), 9);
  for (int k = 0; k < 3 && part > 0; ++k, part = LQ(part)) dump(dd[k], part, DCCOM.I(461 + k), false);
}

// The ntuple variables of group g.
std::vector<std::string> tags(int g) {
  std::vector<std::string> t;
  if (g == dc::kHead) {
    for (int j = 1; j <= dc::ni(g); ++j) t.push_back(std::string(fortran::trim(dc::int_title(g, j))));
    return t;
  }
  t = {"RUN", "EVENT", "ITEM"};
  for (int j = 1; j <= dc::ni(g); ++j) t.push_back(std::string(fortran::trim(dc::int_title(g, j))));
  for (int j = 1; j <= dc::nr(g); ++j) t.push_back(std::string(fortran::trim(dc::real_title(g, j))));
  return t;
}

// Counts of a block group: the bank's against the version's.
struct Check {
  std::string shorts;
  int last[4] = {0, 0, 0, 0};
  bool any = false;
  void add_short(const std::string& name, int nib, int mi, int nrb, int mr) {
    if (!shorts.empty()) shorts += " ";
    shorts += std::string(fortran::trim(name));
    if (shorts.size() > 60) shorts.resize(60);
    last[0] = nib, last[1] = mi, last[2] = nrb, last[3] = mr;
    any = true;
  }
};

bool too_long(int g, const std::string& name) {
  REPORT("DCANAL", 4, Severity::fatal, "Too long a bank: " + name);
  (void)g;
  return true;
}

}  // namespace
XTAVO_JOB_RESET(forget_dclink, kDst)

int32_t& dc::dense_words(int k) {
  static const int cell[3] = {1140, 1139, 1145};
  return DCLINK.I(cell[k - 1]);
}
int32_t& dc::dense_bytes(int k) {
  static const int cell[3] = {1142, 1141, 1144};
  return DCLINK.I(cell[k - 1]);
}
int dc::study_version() { return version_of_study; }
void dc::reset_study() {
  version_of_study = 0;
  // The heads carry their chains.
  for (int c : {3, 504, 1139, 1140, 1141, 1142, 1144, 1145})
    if (DCLINK.I(c) > 0 && zb::live(DCLINK.I(c))) MZDROP(ixstor(), DCLINK.I(c), " ");
  DCLINK.clear();
}
XTAVO_JOB_RESET(dc::reset_study, kDst)

void DCHFRQ(int32_t value, int32_t* table, int32_t* counts, int nmax, int32_t& ndist) {
  if (ndist <= 0) {
    table[0] = value, counts[0] = 1, ndist = 1;
    return;
  }
  const int k = DCLOCI(table, ndist, value);
  if (k > 0) {
    ++counts[k - 1];
    return;
  }
  if (ndist >= nmax) return;
  const int at = -k;  // entries below the value
  std::memmove(table + at + 1, table + at, sizeof(int32_t) * (ndist - at));
  std::memmove(counts + at + 1, counts + at, sizeof(int32_t) * (ndist - at));
  table[at] = value, counts[at] = 1;
  ++ndist;
}

void DCITOR(const int32_t* in, float* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = static_cast<float>(in[i]);
}

namespace {
// Each entry of quantities 1..nq of nt blocks: quantity i of block b is word
// i + (b-1)*stride from the first, 0 past the stride; add(title, value).
template <class Add>
void entries(int offset, int titles, const int32_t* first, int nt, int stride, int nq, Add add) {
  if (nt <= 0 || nq <= 0) return;
  for (int i = 1; i <= nq; ++i) {
    const int t = offset + i;
    if (t < 1 || t > titles) continue;
    for (int blk = 0; blk < nt; ++blk) add(t, i <= stride ? first[i - 1 + blk * stride] : 0);
  }
}
}  // namespace

void DCINAN(int g, const int32_t* first, int nt, int stride, int nq) {
  entries(dc::int_offset(g), dc::kIntTitles, first, nt, stride, nq, [](int t, int32_t x) {
    int32_t* v = data(dc::int_values(t));
    int32_t* b = data(dc::int_bits(t));
    if (v[513]++ == 0) v[514] = v[515] = x;
    else v[514] = std::min(v[514], x), v[515] = std::max(v[515], x);
    ++b[32];
    DCHFRQ(x, v, v + 257, dc::kIntValues, v[256]);
    if (x == INT32_MIN) {  // negative, and no magnitude in 31 bits
      ++b[31];
      return;
    }
    if (x < 0) ++b[31];
    const uint32_t m = static_cast<uint32_t>(x < 0 ? -x : x);
    for (int k = 0; k <= 30; ++k)
      if ((m >> k) & 1u) ++b[k];
  });
}

void DCREAN(int g, const int32_t* first, int nt, int stride, int nq) {
  entries(dc::real_offset(g), dc::kRealTitles, first, nt, stride, nq, [](int t, int32_t x) {
    int32_t* v = data(dc::real_values(t));
    int32_t* e = data(dc::real_exps(t));
    ++v[4097];
    DCHFRQ(x, v, v + 2049, dc::kRealValues, v[2048]);
    ++e[512];
    ++e[static_cast<uint32_t>(x) >> 23];
  });
}

void DCDDAN(const int32_t* first, int n, int32_t* words, int32_t* bytes) {
  words[dc::kWordTable - 1] += n;
  bytes[256] += 4 * n;
  for (int i = 0; i < n; ++i) {
    DCHFRQ(first[i], words, words + dc::kDenseWords + 1, dc::kDenseWords, words[dc::kDenseWords]);
    const auto w = static_cast<uint32_t>(first[i]);
    for (int s = 0; s < 32; s += 8) ++bytes[(w >> s) & 0xFFu];
  }
}

void DCSETB() {
  if (dst_study() || dense_study()) {
    if (!linked) {
      MZLINK(ixstor(), "/DCLINK/", DCLINK.I(3), DCLINK.I(1143), DCLINK.I(1145));
      linked = true;
    }
    if (dense_study()) {
      // Luminometer, inner, outer: the word tables, then the byte tables.
      static const char* wn[3] = {"DCDE", "DCWI", "DCWL"};
      static const char* bn[3] = {"DCBE", "DCBI", "DCBL"};
      for (int k = 3; k >= 1; --k)
        MZBOOK(ixstat(), dc::dense_words(k), dc::dense_words(k), 1, wn[k - 1], 0, 0, dc::kWordTable, 2, 0);
      for (int k = 3; k >= 1; --k)
        MZBOOK(ixstat(), dc::dense_bytes(k), dc::dense_bytes(k), 1, bn[k - 1], 0, 0, dc::kByteTable, 2, 0);
    }
    if (dst_study()) {
      MZBOOK(ixstat(), DCLINK.I(3), DCLINK.I(3), 1, "DCIN", 2, 2, 0, 2, 0);
      MZBOOK(ixstat(), DCLINK.I(504), DCLINK.I(504), 1, "DCFL", 2, 2, 0, 2, 0);
      book_chain(DCLINK.I(3), 1, "DCID", dc::kIntTitles, dc::kIntTable, 3, 1);
      book_chain(DCLINK.I(3), 2, "DCIB", dc::kIntTitles, dc::kBitTable, 253, 0);
      book_chain(DCLINK.I(504), 1, "DCRD", dc::kRealTitles, dc::kRealTable, 504, 0);
      book_chain(DCLINK.I(504), 2, "DCRE", dc::kRealTitles, dc::kExpTable, 821, 0);
    }
  }
  // The directory holds the ntuples only (//HISTO exists with a histogram file).
  if (!any_ntuple()) return;
  HCDIR("//HISTO", " ");
  HMDIR("DC", "S");
  for (int g = 1; g <= dc::kGroups; ++g)
    if (DCSTUD.I(26 + g)) HBOOKN(g, dc::group_name(g), static_cast<int>(tags(g).size()), "HISTO", 400, tags(g));
  HCDIR("//HISTO", " ");
}

void DCANAL() {
  DCEVAL(3);
  DCINAN(dc::kHead, CRO.at(cro::kHeader), 1, 64, 64);
  if (QGSFUN.I(16 + qg::kGNRL) <= 0) return;
  Check c;
  static const int order[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15, 16, 12, 13, 17, 18};
  for (int g : order) {
    const dc::Group x = dc::group_at(g);
    if (x.nt <= 0 || x.l <= 0) continue;
    const std::string name = dc::group_name(g);
    if (g <= dc::kDte) {
      const int k = g <= 11 ? g - 1 : g;
      const int mi = QGBDEF.I(qgb::kNint + k - 1), mr = g == dc::kDte ? 0 : QGBDEF.I(qgb::kNreal + k - 1);
      if (x.nib > mi || x.nrb > mr) {
        if (g <= 11) {  // GNRL .. ATRK
          const std::string n(fortran::trim(name));
          print(fortran::format(X(1), "N" + n + "I,MI" + n + ",NI" + n + ",N" + n + "R,MR" + n + ",MR" + n, I(6, x.nib),
                                I(6, mi), I(6, dc::ni(g)), I(6, x.nrb), I(6, mr), I(6, mr)));
        }
        too_long(g, name);
        return;
      }
      const bool also_real = g == 5 || g == 6 || g == 8;  // ECAL, TOF, MUON
      if (x.nib < mi || (also_real && x.nrb < mr)) c.add_short(name, x.nib, mi, x.nrb, mr);
      DCINAN(g, &IQ(x.l + x.ifirst), x.nt, x.nib, mi);
      if (g != dc::kDte) DCREAN(g, &IQ(x.l + x.rfirst), x.nt, x.nrb, mr);
    } else if (g <= dc::kXtra) {
      static const int fix[3][4] = {{1, 22, 10, 12}, {1, 8, 3, 5}, {0, 10, 0, 0}};
      const int* f = fix[g - dc::kTree];
      static const char* label[3] = {"Tree", "Jets", "Xtra"};
      if (dc::debug_level() > 2)
        dc::debug_line(fortran::format("Analysing ", label[g - dc::kTree], "   n:", I(4, x.nt), "   i:", I(2, x.nib),
                                       "   r:", I(2, x.nrb)));
      if (g == dc::kXtra) {
        DCREAN(g, &IQ(x.l + 1), 1, 10, x.nrb);
      } else {
        DCINAN(g, &IQ(x.l + f[0]), x.nt, f[1], f[2]);
        DCREAN(g, &IQ(x.l + f[0] + f[2]), x.nt, f[1], f[3]);
      }
    } else if (g == dc::kCsqg) {
      if (x.nib > 4 || x.nrb > 24) {
        REPORT("DCANAL", 1, Severity::error,
               fortran::format(" Ca va mal! NCSQGI,NICSQG,NCSQGR,NRCSQG", I(6, x.nib), I(6, 4), I(6, x.nrb), I(6, 24)));
        too_long(g, name);
        return;
      }
      if (x.nib < 4 || x.nrb < 24) c.add_short(name, x.nib, 4, x.nrb, 24);
      DCINAN(g, &IQ(x.l + 4), x.nt, x.nib, dc::ni(g));
      DCREAN(g, &IQ(x.l + 4 + x.nt * x.nib), x.nt, x.nrb, dc::nr(g));
    } else {
      DCREAN(g, &IQ(x.l + x.rfirst), 1, 9, 9);
    }
  }
  if (c.any) {
    REPORT("DCANAL", 2, Severity::warning, "Some DST banks are smaller than expected: " + c.shorts);
    REPORT("DCANAL", 3, Severity::warning,
           fortran::format("Lengths are:", I(6, c.last[0]), I(6, c.last[1]), I(6, c.last[2]), I(6, c.last[3])));
  }
}

void DCANAD() {
  int part = zb::link(RCLINK.I(lk::kREV), 9);
  for (int k = 1; k <= 3 && part > 0; ++k, part = LQ(part))
    if (zb::nd(part) >= 1) DCDDAN(&IQ(part + 1), zb::nd(part), data(dc::dense_words(k)), data(dc::dense_bytes(k)));
}

void DCNTUP() {
  DCEVAL(3);
  HCDIR("//HISTO/DC", " ");
  const int lrev = RCLINK.I(lk::kREV);
  float row[170];
  if (DCSTUD.I(27) && lrev > 0) {
    std::fill(row, row + 170, 0.f);
    DCITOR(&IQ(lrev + 1), row, std::min(dc::ni(dc::kHead), zb::nd(lrev)));
    HFN(dc::kHead, row);
  }
  for (int g = 2; g <= dc::kGroups; ++g) {
    if (!DCSTUD.I(26 + g) || (g == dc::kCvqg && DCCOM.I(421) != 0)) continue;
    const dc::Group x = dc::group_at(g);
    if (x.nt <= 0 || x.l <= 0) continue;
    const int ni = g == dc::kCvqg ? 0 : x.nib, nr = g == dc::kCvqg ? 9 : x.nrb;
    for (int b = 0; b < x.nt; ++b) {
      std::fill(row, row + 170, 0.f);
      row[0] = static_cast<float>(IQ(lrev + 3)), row[1] = static_cast<float>(IQ(lrev + 4)), row[2] = static_cast<float>(b + 1);
      const int n = std::min(ni, 167);
      DCITOR(&IQ(x.l + x.ifirst + b * x.istride), row + 3, n);
      for (int k = 0; k < std::min(nr, 167 - n); ++k) row[3 + n + k] = Q(x.l + x.rfirst + b * x.rstride + k);
      HFN(g, row);
    }
  }
}

void DCBAT() {
  if (dc::debug_level() > 0)
    dc::debug_line(fortran::format("Analysing evt", I(5, CRO.I(cro::kEventsRead)), "  ( Run", I(5, H(3)), "; event",
                                   I(8, H(4)), " )"));
  const bool study = dst_study() || dense_study() || any_ntuple();
  bool printing = false;
  for (int w : {422, 448, 469, 470, 471, 447, 464, 461, 462, 463}) printing = printing || DCCOM.I(w) >= 1;
  if (study || printing) {
    if (!study) QGFUNS();
    const int lqg = RCLINK.I(lk::kQG);
    int v = lqg > 0 ? IQ(lqg - 5) : 0;
    if (dc::debug_level() > 2) dc::debug_line(fortran::format("Enter DCBAT version", I(4, v)));
    DCDEFI(v);
    if (version_of_study == 0) {
      version_of_study = v;
      const std::string frame = fortran::format(fortran::T(12), "+", std::string(57, '-'), "+");
      print(frame);
      std::string l = fortran::format(fortran::T(12), "| DC analysis package. Assumes all events from QG", I(3, v));
      l.resize(69, ' ');
      print(l + "|");
      print(frame);
      DCSETB();
    } else if (v != version_of_study) {
      REPORT("DCBAT", 1, Severity::error,
             fortran::format("Started with QG version", I(4, version_of_study), "; can't change it to", I(4, v)));
      return;
    }
    DCALSI();
    prints();
    if (dst_study()) DCANAL();
    if (dense_study()) DCANAD();
    if (any_ntuple()) DCNTUP();
  }
  const int lrev = RCLINK.I(lk::kREV);
  if (DCCOM.I(474) > 0) {
    DZSURV("Exiting DCBAT", ixstor(), lrev);
    --DCCOM.I(474);
  }
  if (DCCOM.I(475) > 0) {
    DZSHOW("Exiting DCBAT", ixstor(), lrev, "LV", 0, 0, 0, 0);
    --DCCOM.I(475);
  }
}

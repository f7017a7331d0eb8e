// Column decoding of compressed-DST records: the head of a coded dense-data
// part, a group header, the integer and real columns of a group and the
// words of a dense-data part, each moving the caller's bit pointer.
#include <cstring>

#include "dst/compress/bits.hpp"
#include "dst/compress/dc.hpp"
#include "dst/dst.hpp"
#include "fortran/format.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::I;

bool trace() { return dc::debug_level() > 2; }
void print(const std::string& l) { fortran::uwrite_line(CRO.I(cro::kPrintUnit), l); }
const std::string kPrefix = "  DCDEBUG --> ";

// The coding words of quantity k below base (data word j of its DCOD).
struct Code {
  int l = 0;
  int32_t w(int j) const { return IQ(l + j); }
};
bool code_of(int base, int k, Code& c) {
  if (base < 1) return false;
  c.l = zebra::bank::down(base, k);
  return zebra::bank::live(c.l);
}
// A DCOD word beyond the bank reads 0: a damaged dictionary decodes wrongly, not outside.
int32_t dword(const Code& c, int j) { return j >= 1 && j <= zebra::bank::nd(c.l) ? c.w(j) : 0; }

std::string pointer(int32_t w, int32_t b) { return fortran::format(I(6, w), I(6, b)); }

}  // namespace

void DCGT4B(const int32_t* ibuf, int nbuf, int32_t& idxw, int32_t& idxb, int32_t& id, int32_t& n) {
  dc::BitReader in(ibuf, nbuf, idxw, idxb);
  id = static_cast<int32_t>(in.get(5));
  n = static_cast<int32_t>(in.get(24));
}

void DCUPHD(const int32_t* ibuf, int nbuf, int32_t& idxw, int32_t& idxb, int32_t& iseq, int32_t& nblk, int32_t& ni,
            int32_t& nr, int igrp) {
  dc::BitReader in(ibuf, nbuf, idxw, idxb);
  iseq = ni = nr = 0;
  const uint32_t exist = in.get(1);
  if (trace()) print(kPrefix + fortran::format(" DCUPHD(", fortran::A(4, dc::group_name(igrp)), ")  ", "Exist Bit", ":", I(5, static_cast<int>(exist))));
  if (!exist) {
    nblk = 0;
    return;
  }
  if (igrp == dc::kGnrl || igrp == dc::kCvqg) nblk = 1;
  else if (igrp == dc::kXtra) nblk = 1, QGSFUN.I(32) = 1;
  else if (igrp >= 3 && igrp <= 11) nblk = QGSFUN.I(15 + igrp);
  else if (igrp == 12 || igrp == 13) nblk = QGSFUN.I(16 + igrp);
  const uint32_t sid = in.get(6);
  if (trace()) print(kPrefix + fortran::format(" DCUPHD(", fortran::A(4, dc::group_name(igrp)), ")  ", "Bank SID", ":", I(5, static_cast<int>(sid))));
  iseq = static_cast<int32_t>(sid & 31);
  if (sid >= 32 && igrp >= 1 && igrp <= dc::kGroups) {
    ni = dc::ni(igrp), nr = dc::nr(igrp);
  } else {
    ni = static_cast<int32_t>(in.get(7));
    nr = static_cast<int32_t>(in.get(7));
  }
  if (igrp == dc::kTree) nblk = QGSFUN.I(30) = static_cast<int32_t>(in.get(10));
  else if (igrp == dc::kJets) nblk = QGSFUN.I(31) = static_cast<int32_t>(in.get(8));
  else if (igrp == dc::kCsqg) nblk = DCCOM.I(450) = static_cast<int32_t>(in.get(8));
  else if (igrp == dc::kCvqg) DCCOM.I(466) = 1;
}

void DCUPKI(int igrp, const int32_t* ibuf, int nbuf, int32_t& idxw, int32_t& idxb, int lbase, int32_t* iout, int nl,
            int nc, int nc0) {
  IQUEST(1) = 0;
  if (nl <= 0) return;
  dc::BitReader in(ibuf, nbuf, idxw, idxb);
  const std::string gname = dc::group_name(igrp);
  if (trace())
    print(""), print(kPrefix + fortran::format(" Call DCUPKI(", fortran::A(4, gname), ") IDXW IDXB NL NC NC0 :", I(6, idxw),
                                               I(6, idxb), I(6, nl), I(6, nc), I(6, nc0)));
  if (igrp == dc::kGnrl) {
    DCCOM.I(420) = static_cast<int32_t>(in.get(1));
    if (trace()) print(kPrefix + fortran::format(" GNRLOK:", fortran::L(2, DCCOM.I(420) != 0)));
  }
  for (int k = 1; k <= nc; ++k) {
    Code c;
    if (!code_of(lbase, k, c)) {
      REPORT("DCUPKI", 1, Severity::error,
             "No packing information for " + gname + "/" + (igrp >= 1 && igrp <= dc::kGroups && k <= 250 ? dc::int_title(igrp, k) : "??????"));
      IQUEST(1) = -5;
      return;
    }
    const int w1 = dword(c, 1), w2 = dword(c, 2), w3 = dword(c, 3), w4 = dword(c, 4);
    const int kase = (w1 != 32 ? 1 : 0) + (w4 > 0 ? 2 : 0);
    const int h = igrp == dc::kGnrl && k <= 88 ? dc::header_ref(k) : 0;
    if (trace())
      print(""), print(kPrefix + fortran::format("Unpacking ", fortran::A(4, gname), "/",
                                                 fortran::A(6, igrp <= dc::kGroups ? dc::int_title(igrp, k) : ""), " case",
                                                 I(2, kase), "  bitc bits bestbi", I(3, w1), I(3, w2), I(3, w3)));
    // The reading of each value: 0 mixed (a code per value), else the one code.
    int mode = 0;
    if (nl > 1) mode = static_cast<int>(in.get(kase == 3 ? 2 : kase == 0 ? 0 : 1));
    for (int b = 1; b <= nl; ++b) {
      int32_t& out = iout[(b - 1) * nc0 + k - 1];
      if (h > 0) {
        if (DCCOM.I(420) != 0 || in.get(1) == 1) {
          out = CRO.I(cro::header(h));
          continue;
        }
      }
      // The value's code: 'R', 'B' or 'T'.
      char v = 'R';
      switch (kase) {
        case 0: v = 'R'; break;
        case 1: v = mode == 1 ? 'B' : (in.get(1) ? 'B' : 'R'); break;
        case 2: v = mode == 1 ? 'T' : (in.get(1) ? 'T' : 'R'); break;
        default:
          if (mode == 1) v = 'B';
          else if (mode == 2) v = 'T';
          else if (mode == 3) v = in.get(1) ? 'B' : 'T';
          else {
            const uint32_t x = in.get(2);
            v = x == 0 ? 'R' : x == 1 ? 'B' : 'T';
          }
      }
      if (v == 'R') {
        out = static_cast<int32_t>(in.get(32));
      } else if (v == 'B') {
        const uint32_t f = in.get(w1);
        if (w2 == 1 && w1 >= 1 && ((f >> (w1 - 1)) & 1u)) out = -static_cast<int32_t>(f & dc::mask(w1 - 1));
        else out = static_cast<int32_t>(f);
      } else {
        out = dword(c, 5 + static_cast<int>(in.get(w3)));
      }
    }
  }
  if (trace()) print(kPrefix + "exit DCUPKI; pointer at" + pointer(idxw, idxb));
}

void DCUPKR(int igrp, const int32_t* ibuf, int nbuf, int32_t& idxw, int32_t& idxb, int lbase, float* rout, int nl, int nc,
            int nc0) {
  IQUEST(1) = 0;
  if (nl <= 0) return;
  dc::BitReader in(ibuf, nbuf, idxw, idxb);
  const std::string gname = dc::group_name(igrp);
  if (trace())
    print(""), print(""),
        print(kPrefix + fortran::format(" Call DCUPKR(", fortran::A(4, gname), ") IDXW IDXB NL NC NC0 :", I(6, idxw),
                                        I(6, idxb), I(6, nl), I(6, nc), I(6, nc0)));
  for (int k = 1; k <= nc; ++k) {
    Code c;
    const std::string qname = igrp >= 1 && igrp <= dc::kGroups ? dc::real_title(igrp, k) : "??????";
    // Real quantity k is down-link NI(g) + k of the group's DCBA.
    if (!code_of(lbase, zebra::bank::iword(lbase, 1) + k, c)) {
      REPORT("DCUPKR", 2, Severity::error, "No packing information for " + gname + "/" + qname);
      IQUEST(1) = -5;
      return;
    }
    const int w1 = dword(c, 1), w2 = dword(c, 2), w3 = dword(c, 3), w4 = dword(c, 4), w5 = dword(c, 5);
    if (w5 < 0 || w5 > 512) {
      REPORT("DCUPKR", 1, Severity::error, "Major cross check inconsistency");
      IQUEST(1) = -5;
      return;
    }
    const int nb = w2 - (w3 != 0 ? 1 : 0);
    const int kase = nb <= 0 ? 1 : 3;
    if (trace())
      print(""), print(kPrefix + fortran::format("Unpacking ", fortran::A(4, gname), "/", fortran::A(6, qname),
                                                 " bestbi ndbest bestb2 nebest", I(3, w1), I(6, w2), I(2, w3), I(4, w5),
                                                 " special", fortran::L(2, w3 != 0), "  case", I(2, kase)));
    int mode = -1;  // -1: the mixed code per value
    if (nl > 1) {
      const int hdr = static_cast<int>(in.get(kase == 1 ? 1 : 3));
      mode = hdr == 0 ? -1 : hdr;
    }
    for (int b = 1; b <= nl; ++b) {
      char v;
      if (kase == 1) {
        v = mode == 1 ? 'E' : (in.get(1) ? 'E' : 'R');
      } else {
        switch (mode) {
          case 1: v = in.get(1) ? 'E' : 'B'; break;
          case 2: v = in.get(1) ? 'S' : 'B'; break;
          case 3: v = in.get(1) ? 'S' : 'E'; break;
          case 4: v = 'B'; break;
          case 5: v = 'E'; break;
          case 6: v = 'R'; break;
          case 7: v = 'S'; break;
          default: {
            const uint32_t x = in.get(2);
            v = x == 0 ? 'R' : x == 1 ? 'E' : x == 2 ? 'B' : 'S';
          }
        }
      }
      uint32_t bits = 0;
      if (v == 'R') {
        bits = in.get(32);
      } else if (v == 'E') {
        const int e = static_cast<int>(in.get(w4));
        const uint32_t m = in.get(23);
        bits = (static_cast<uint32_t>(dword(c, 6 + w2 + e)) << 23) | m;
      } else if (v == 'B') {
        bits = static_cast<uint32_t>(dword(c, 6 + static_cast<int>(in.get(w1)) + (w3 != 0 ? 1 : 0)));
      } else {
        bits = static_cast<uint32_t>(dword(c, 6));
      }
      std::memcpy(&rout[(b - 1) * nc0 + k - 1], &bits, 4);
    }
  }
  if (trace()) print(kPrefix + "exit DCUPKR; pointer at" + pointer(idxw, idxb));
}

void DCUPKD(const std::string& name, const int32_t* ibuf, int nbuf, int32_t& idxw, int32_t& idxb, int lbase,
            int32_t* iout, int n) {
  IQUEST(1) = 0;
  Code c;
  if (!code_of(lbase, 1, c)) {
    REPORT("DCUPKD", 1, Severity::error, "No information for packing DD " + name);
    IQUEST(1) = -5;
    return;
  }
  dc::BitReader in(ibuf, nbuf, idxw, idxb);
  const int w1 = dword(c, 1), nw = dword(c, 2), w4 = dword(c, 4), nb = dword(c, 5);
  for (int k = 0; k < n; ++k) {
    int32_t& out = iout[k];
    if (nb == 0) {
      if (!in.get(1)) out = static_cast<int32_t>(in.get(32));
      else out = in.get(1) ? dword(c, 7) : dword(c, 8 + static_cast<int>(in.get(w1)));
      continue;
    }
    const uint32_t code = in.get(2);
    if (code == 3) {
      out = dword(c, 7);
    } else if (code == 2) {
      out = dword(c, 8 + static_cast<int>(in.get(w1)));
    } else {
      // Four bytes, the most significant first; the first byte's flag is the code's low bit.
      uint32_t word = 0;
      for (int j = 0; j < 4; ++j) {
        const uint32_t flag = j == 0 ? (code & 1u) : in.get(1);
        const uint32_t byte = flag ? static_cast<uint32_t>(dword(c, 7 + nw + static_cast<int>(in.get(w4)))) & 0xFFu
                                   : in.get(8);
        word = (word << 8) | byte;
      }
      out = static_cast<int32_t>(word);
    }
  }
}

// Sensitive detectors: the JSET structure (set banks, detector banks, hit
// descriptions and aliases).
#include <algorithm>

#include "geant/detail/internal.hpp"

using fortran::format;
using geant::detail::message;
using geant::detail::name_word;

namespace {

using geant::detail::ixcons;

// Words needed to pack fields of the given widths (a width of 0 takes a word).
int packed_words(int n, const int* bits, int stride = 1) {
  int k = 32, nw = 0;
  for (int i = 0; i < n; ++i) {
    int b = bits[i * stride];
    if (b < 0 || b >= 32) b = 0;
    if (b == 0) {
      ++nw;
      k = 32;
    } else {
      k += b;
      if (k > 32) {
        ++nw;
        k = b;
      }
    }
  }
  return nw;
}

// Index of name h among the data words of bank l, 0 if absent.
int find_in(int l, int32_t h) {
  if (l <= 0) return 0;
  for (int i = 1; i <= IQ(l - 1); ++i)
    if (IQ(l + i) == h) return i;
  return 0;
}

// Adds name h as data word and link slot to bank `ref` (grows by one).
int add_entry(int32_t& ref, int32_t h) {
  int n = IQ(ref - 1) + 1;
  MZPUSH(ixstor(), ref, 1, 1, "I");
  IQ(ref + n) = h;
  return n;
}

void set_att(int ivo, int k, int val) {
  int jvo = geant::detail::volume_bank(ivo);
  if (jvo <= 0) return;
  int npar = geant::word_int(Q(jvo + 5));
  Q(jvo + 7 + npar + k) = static_cast<float>(val);
}

}  // namespace

void GSDET(std::string_view IUSET, std::string_view IUDET, int NV, const std::string* NAMESV,
           const int* NBITSV, int IDTYPE, int NWHI, int NWDI, int& ISET, int& IDET) {
  ISET = IDET = 0;
  const std::string sname = fortran::fixed(std::string(IUSET), 4);
  const std::string dname = fortran::fixed(std::string(IUDET), 4);
  const int ivo = geant::detail::find_volume(dname);
  if (ivo == 0) {
    message(format(" ***** GSDET ERROR for detector ", fortran::A(dname), " of set ",
                   fortran::A(sname), " : no such volume"));
    return;
  }
  if (NV < 0 || NV > 15) {
    message(format(" ***** GSDET ERROR for detector ", fortran::A(dname), " : NV =", fortran::I(4, NV),
                   " > 15"));
    return;
  }
  const int32_t hs = name_word(sname), hd = name_word(dname);
  if (GCLINK.JSET <= 0) MZBOOK(ixcons(), GCLINK.JSET, GCLINK.JSET, 1, "SETS", 0, 0, 0, 5, 0);
  if (GCLINK.JSET <= 0) return;
  int iset = find_in(GCLINK.JSET, hs);
  if (iset == 0) {
    iset = add_entry(GCLINK.JSET, hs);
    int32_t js = 0;
    MZBOOK(ixcons(), js, GCLINK.JSET, -iset, "SETS", 0, 0, 0, 5, 0);
    if (js <= 0) return;
  }
  int32_t js = LQ(GCLINK.JSET - iset);
  if (find_in(js, hd) != 0) {
    message(format(" ***** GSDET ERROR : detector ", fortran::A(dname), " already in set ",
                   fortran::A(sname)));
    return;
  }
  int idet = add_entry(js, hd);
  LQ(GCLINK.JSET - iset) = js;
  int32_t ioch = 0;
  MZFORM("SEJD", "10I / 1H 1I", ioch);
  int32_t jd = 0;
  MZBOOK(ixcons(), jd, js, -idet, "SEJD", 4, 4, 10 + 2 * NV, ioch, 0);
  if (jd <= 0) return;
  IQ(jd - 5) = 10 * iset + idet;
  IQ(jd + 1) = packed_words(NV, NBITSV);
  IQ(jd + 2) = NV;
  IQ(jd + 7) = NWHI;
  IQ(jd + 8) = NWDI;
  for (int i = 1; i <= NV; ++i) {
    IQ(jd + 2 * i + 9) = name_word(NAMESV[i - 1]);
    int b = NBITSV[i - 1];
    IQ(jd + 2 * i + 10) = (b < 0 || b >= 32) ? 0 : b;
  }
  set_att(ivo, 6, iset);
  set_att(ivo, 7, idet);
  set_att(ivo, 8, IDTYPE);
  ISET = iset;
  IDET = idet;
}

namespace {
// Set and detector bank of a (set, detector) pair; false with a message.
bool locate(const char* routine, std::string_view IUSET, std::string_view IUDET, int& iset,
            int& idet, int& jd) {
  const std::string sname = fortran::fixed(std::string(IUSET), 4);
  const std::string dname = fortran::fixed(std::string(IUDET), 4);
  iset = find_in(GCLINK.JSET, name_word(sname));
  int js = iset ? LQ(GCLINK.JSET - iset) : 0;
  idet = find_in(js, name_word(dname));
  jd = idet ? LQ(js - idet) : 0;
  if (jd > 0) return true;
  message(format(" ***** ", fortran::A(routine), " ERROR : detector ", fortran::A(dname),
                 " of set ", fortran::A(sname), " not defined"));
  return false;
}
}  // namespace

void GSDETH(std::string_view IUSET, std::string_view IUDET, int NH, const std::string* NAMESH,
            const int* NBITSH, const float* ORIG, const float* FACT) {
  int iset, idet, jd;
  if (!locate("GSDETH", IUSET, IUDET, iset, idet, jd)) return;
  if (NH < 1) {
    message(" ***** GSDETH ERROR : no hit elements");
    return;
  }
  if (LQ(jd - 1) > 0) {
    int32_t old = LQ(jd - 1);
    MZDROP(ixstor(), old, " ");
    jd = LQ(LQ(GCLINK.JSET - iset) - idet);
  }
  int32_t ioch = 0;
  MZFORM("SJDH", "/ 1H 1I 2F", ioch);
  int32_t jh = 0;
  MZBOOK(ixcons(), jh, jd, -1, "SJDH", 0, 0, 4 * NH, ioch, 0);
  if (jh <= 0) return;
  for (int i = 1; i <= NH; ++i) {
    int b = NBITSH[i - 1];
    IQ(jh + 4 * i - 3) = name_word(NAMESH[i - 1]);
    IQ(jh + 4 * i - 2) = (b < 0 || b >= 32) ? 0 : b;
    Q(jh + 4 * i - 1) = ORIG[i - 1];
    Q(jh + 4 * i) = FACT[i - 1] <= 0 ? 1.0f : FACT[i - 1];
  }
  jd = LQ(LQ(GCLINK.JSET - iset) - idet);
  std::vector<int> bits(NBITSH, NBITSH + NH);
  IQ(jd + 3) = packed_words(NH, bits.data());
  IQ(jd + 4) = NH;
}

void GSDETA(std::string_view IUSET, std::string_view IUDET, std::string_view IUALI, int NWHI,
            int NWDI, int& IALI) {
  int iset, idet, jd;
  if (!locate("GSDETA", IUSET, IUDET, iset, idet, jd)) return;
  const std::string aname = fortran::fixed(std::string(IUALI), 4);
  int32_t js = LQ(GCLINK.JSET - iset);
  if (find_in(js, name_word(aname)) != 0) {
    message(format(" ***** GSDETA ERROR : alias ", fortran::A(aname), " already defined"));
    IALI = 0;
    return;
  }
  const int nd = IQ(jd - 1);
  std::vector<int32_t> words(&IQ(jd + 1), &IQ(jd + 1) + nd);
  int ia = add_entry(js, name_word(aname));
  LQ(GCLINK.JSET - iset) = js;
  int32_t ioch = 0;
  MZFORM("SEJD", "10I / 1H 1I", ioch);
  int32_t ja = 0;
  MZBOOK(ixcons(), ja, js, -ia, "SEJD", 4, 4, nd, ioch, 0);
  if (ja <= 0) return;
  IQ(ja - 5) = 10 * iset + ia;
  for (int k = 0; k < nd; ++k) IQ(ja + 1 + k) = words[k];
  IQ(ja + 7) = NWHI;
  IQ(ja + 8) = NWDI;
  IQ(ja + 10) = idet;
  IALI = ia;
}

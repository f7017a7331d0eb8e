// Booking of the central-track bank tree: one CTTS per CJ track, in CJ
// order, with its hit, residual, extrapolation and identification banks.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/central/ct/detail/store.hpp"
#include "tracking/central/cz/cz.hpp"
#include "tracking/cv/cv.hpp"
#include "zebra/zebra.hpp"

using namespace ct::detail;
namespace f = fortran;

namespace {

constexpr int kI = 2, kF = 3;

struct Io {
  int32_t ts[8] = {}, tx[8] = {}, ti[8] = {};
  bool built = false;
} io;

void build_io() {
  if (io.built) return;
  // "10I -F" and " 2I -F" as the format (I2,'I -F') writes them.
  MZIOCH(io.ts, 8, f::format(f::I(2, 10), "I -F"));
  MZIOCH(io.tx, 8, f::format(f::I(2, 2), "I -F"));
  MZIOCH(io.ti, 8, "10I-F");
  io.built = true;
}

// Book a bank under the bank held in /CTLINK/ word `sup` and keep it in word `keep`.
void book_under(int sup, int jb, const char* name, int nl, int ndata, int iod, int nzero, int keep) {
  int32_t l = 0;
  MZBOOK(ixevent(), l, CTLINK.I(sup), jb, name, nl, nl, ndata, iod, nzero);
  CTLINK.I(keep) = l;
}
void book_under(int sup, int jb, const char* name, int nl, int ndata, const int32_t* iod, int nzero, int keep) {
  int32_t l = 0;
  MZBOOK(ixevent(), l, CTLINK.I(sup), jb, name, nl, nl, ndata, iod, nzero);
  CTLINK.I(keep) = l;
}

void book_work(int word, const char* name, int ndata, int nzero) {
  int32_t dummy = 0;
  MZBOOK(ixevent(), CTLTMP.I(word), dummy, 2, name, 0, 0, ndata, word == ct::kCHIT ? kI : kF, nzero);
}

int32_t* chit(int i) { return &IQ(CTLTMP.I(ct::kCHIT) + i); }
float* cxyz(int i) { return &Q(CTLTMP.I(ct::kCXYZ) + 3 * (i - 1) + 1); }
float* ccov(int i) { return &Q(CTLTMP.I(ct::kCCOV) + 9 * (i - 1) + 1); }
float* cer1(int i) { return &Q(CTLTMP.I(ct::kCER1) + i); }
float* cer2(int i) { return &Q(CTLTMP.I(ct::kCER2) + i); }

// The match record at link -kj of the match bank in /CTLTMP/ word w.
int match_record(int w, int kj) { return lq(CTLTMP.I(w), kj); }

void punt(int k, int code, const std::string& text) {
  REPORT("CTBKFT", code, Severity::warning, text);
  CTPUNT(k);
}

// Books the hit, residual, extrapolation and identification banks of the
// track in /CTLINK/ word 3 (the CTTS), when they are not there yet.
void book_track_banks() {
  const int lts = CTLINK.I(ct::kLCTTS);
  if (lq(lts, ctts::kLinkTH) <= 0) {
    book_under(ct::kLCTTS, -ctts::kLinkTH, "CTTH", 3, ct::kMaxHits, kI, 0, ct::kLCTTH);
    book_under(ct::kLCTTH, -ctth::kLinkX, "CTHX", 0, ct::kMaxHits, kF, 0, ct::kLCTHX);
    book_under(ct::kLCTTH, -ctth::kLinkY, "CTHY", 0, ct::kMaxHits, kF, 0, ct::kLCTHY);
    book_under(ct::kLCTTH, -ctth::kLinkZ, "CTHZ", 0, ct::kMaxHits, kF, 0, ct::kLCTHZ);
  }
  if (lq(CTLINK.I(ct::kLCTTS), ctts::kLinkTR) <= 0) {
    book_under(ct::kLCTTS, -ctts::kLinkTR, "CTTR", 2, 0, kI, 0, ct::kLCTTR);
    // Cleared, so that a residual never left unwritten reads as zero.
    book_under(ct::kLCTTR, -cttr::kLinkRphi, "CTR1", 0, ct::kMaxHits, kF, 0, ct::kLCTR1);
    book_under(ct::kLCTTR, -cttr::kLinkSz, "CTR2", 0, ct::kMaxHits, kF, 0, ct::kLCTR2);
  }
  if (lq(CTLINK.I(ct::kLCTTS), ctts::kLinkTX) <= 0) {
    book_under(ct::kLCTTS, -ctts::kLinkTX, "CTTX", 1, cttx::kWords, io.tx, 0, ct::kLCTTX);
    book_under(ct::kLCTTX, -cttx::kLinkErrors, "CTXE", 0, ctxe::kWords, kF, 0, ct::kLCTXE);
  }
  if (lq(CTLINK.I(ct::kLCTTS), ctts::kLinkTI) <= 0) {
    int32_t l = 0;
    MZBOOK(ixevent(), l, CTLINK.I(ct::kLCTTS), -ctts::kLinkTI, "CTTI", 5, 5, ctti::kMuonWeights + 2, io.ti, 0);
  }
}

}  // namespace

namespace ct::detail {
void book_hit_banks() {
  build_io();
  book_track_banks();
}

// Shortens the six hit banks of the current track to nhit + 2 words.
void shorten_hit_banks(int nhit) {
  if (nhit > ct::kMaxHits - 1) return;
  const int ix = ixstor();
  for (int w : {ct::kLCTTH, ct::kLCTR1, ct::kLCTR2, ct::kLCTHX, ct::kLCTHY, ct::kLCTHZ}) {
    if (CTLINK.I(w) > 0 && nd(CTLINK.I(w)) == ct::kMaxHits) MZPUSH(ix, CTLINK.I(w), 0, nhit - 398, "I");
  }
}

// Copies the work banks into the hit banks, marking the measurements the
// fit left out.
void store_hits(int nhit) {
  const int lth = CTLINK.I(ct::kLCTTH);
  for (int i = 1; i <= nhit; ++i) {
    int32_t c = *chit(i);
    int32_t m = std::abs(c);
    if (*cer1(i) == 0 && m < 100000000) m += 100000000;
    if (*cer2(i) == 0 && m % 100000000 < 10000000) m += 10000000;
    IQ(lth + i) = c < 0 ? -m : m;
    Q(CTLINK.I(ct::kLCTHX) + i) = cxyz(i)[0];
    Q(CTLINK.I(ct::kLCTHY) + i) = cxyz(i)[1];
    Q(CTLINK.I(ct::kLCTHZ) + i) = cxyz(i)[2];
  }
}
}  // namespace ct::detail

void CTBKFT() {
  build_io();
  const int ltmpr = CTLTMP.I(ct::kTMPR);
  const int n = ns(ltmpr);
  if (ltmpr > 0 && n > 0) {
    float sys[2][9];
    for (int j = 0; j < 9; ++j) sys[0][j] = CTOCS.R(10 + j), sys[1][j] = CTOCS.R(19 + j);
    const int ix = ixstor();
    if (ct_bank() > 0) {
      int32_t l = ct_bank();
      MZDROP(ix, l, " ");
    }
    int32_t lct = 0;
    MZBOOK(ixevent(), lct, RCLINK.I(lk::kCD), -4, "CT  ", n, n, n + 1, kI, 0);
    RCLINK.I(lk::kCT) = lct;
    IQ(lct + 1) = 0;
    int k = 0;
    book_work(ct::kCHIT, "CHIT", ct::kMaxHits, 0);
    book_work(ct::kCXYZ, "CXYZ", 3 * ct::kMaxHits, 0);
    book_work(ct::kCCOV, "CCOV", 9 * ct::kMaxHits, 0);
    book_work(ct::kCER1, "CER1", ct::kMaxHits, -1);
    book_work(ct::kCER2, "CER2", ct::kMaxHits, -1);
    book_work(ct::kCOUT, "COUT", 22, -1);
    CTCVJM();
    const bool use_cv = CTLUSE.I(ct::kUseCV) != 0 && CTLUSE.I(ct::kFinCV) != 0;
    // The CV wire geometry is derived once for all tracks (nothing in the
    // loop changes the calibration), again after a call that failed.
    bool geometry = false;
    for (int kj = 1; kj <= n; ++kj) {
      ++k;
      int32_t lts = 0;
      MZBOOK(ixevent(), lts, RCLINK.I(lk::kCT), -k, "CTTS", ctts::kLinks, ctts::kLinks, ctts::kWords,
             io.ts, -1);
      CTLINK.I(ct::kLCTTS) = lts;
      for (int w = ct::kLCTTH; w <= ct::kLCTXE; ++w) CTLINK.I(w) = 0;
      IQ(RCLINK.I(lk::kCT) + 1) += 1;
      // Words 2 and 8-48 are written below or by the fit; start them clean.
      for (int w = 1; w <= ctts::kWords; ++w) IQ(lts + w) = 0;

      int nv, nw, nj, nz, iv, iw, iz, isv, isw, spare, isz, ierr;
      CTGMAT(kj, nv, nw, nj, nz, iv, iw, iz, isv, isw, spare, isz, ierr);
      if (ierr != 0) {
        punt(k, 7, " Failure from CTGMAT - something is screwed up");
        continue;
      }
      int nhit = nv + nw + nj + nz;
      if (nhit < 6 || nhit > ct::kMaxHits) {
        punt(k, 1, f::format(" Too few/many points.   Fit abandoned: NHIT = ", f::I(4, nhit)));
        continue;
      }
      book_track_banks();

      int o = 0;
      if (use_cv && CTLMAC.I(ctuse::kAddJv) != 0 && isv == -1) {
        int iok = 0;
        CTVAGH(kj, iv, o, chit(1), cxyz(1), ccov(1), iok);
        if (iok == 0 || o != nv) {
          REPORT("CTBKFT", 4, Severity::warning, f::format(" Hits from CTVADD not found for KJ =", f::I(3, kj)));
          // The added hits are lost: fit the track with the hits it still has.
          o = 0;
          nhit -= nv;
          nv = 0;
          if (nhit < 6) {
            punt(k, 1, f::format(" Too few/many points.   Fit abandoned: NHIT = ", f::I(4, nhit)));
            continue;
          }
        }
        iv = 0;
      }
      CTHITL(iv, isv, iw, isw, kj, spare, iz, isz, chit(o + 1), ct::kMaxHits - o);
      int iok = 0;
      CTGETH(nhit - o, chit(o + 1), 2, cxyz(o + 1), ccov(o + 1), iok);
      if (iok == 0) {
        punt(k, 1, " Coordinates not found. Fit abandoned.");
        continue;
      }
      if (nv + nw > 0) {
        if (nv > 0) {
          int st = 0;
          if (!geometry) {
            CVCASW();
            geometry = cv::wire_geometry_built();
          }
          ct::detail::cv2t(kj, nv, chit(1), cxyz(1), st);
          if (st < 0) {
            REPORT("CTBKFT", 8, Severity::warning, f::format(" Failure from CTCV2T =", f::I(9, st)));
            for (int i = 1; i <= nv; ++i) ccov(i)[0] = ccov(i)[4] = ccov(i)[8] = 0;
          }
        }
        float par[5], cov[15];
        int e = 0;
        CJFPTP(kj, par, cov, e);
        int ok = 0;
        CTUPVH(nv + nw, chit(1), par, cxyz(1), ok);
        if (!ok) {
          punt(k, 5, f::format(" Problem in CTUPVH for KJ =", f::I(3, kj)));
          continue;
        }
      }
      const int lrec = lq(ltmpr > 0 ? CTLTMP.I(ct::kTMPR) : 0, kj);
      if (lrec > 0) {
        int ok = 0;
        CTUPJH(nj, chit(nv + nw + 1), rw(lrec, 1), cxyz(nv + nw + 1), ccov(nv + nw + 1), ok);
        if (!ok) {
          punt(k, 9, f::format(" Problem in CTUPJH for KJ =", f::I(3, kj)));
          continue;
        }
      }
      const float fracdp = CTFCUT.R(ctfcut::kFracdp);
      for (int i = 1; i <= nhit; ++i) *cer1(i) = *cer2(i) = 0;
      {
        const int r = std::min(ct::kMaxHits, static_cast<int>((nj - 6) * fracdp));
        float rxy[ct::kMaxHits] = {}, rzs[ct::kMaxHits] = {};
        int nres = 0, e = 1;
        CJGETR(kj, ct::kMaxHits, nres, rxy, rzs, e);
        if (e == 0 && nres == nj) {
          float e1[ct::kMaxHits], e2[ct::kMaxHits];
          for (int i = 0; i < nj; ++i) {
            const float* c = ccov(nv + nw + 1 + i);
            e1[i] = std::sqrt(std::max(0.f, c[0] + c[4]));
            e2[i] = std::sqrt(std::max(0.f, c[8]));
            *cer1(nv + nw + 1 + i) = e1[i];
            *cer2(nv + nw + 1 + i) = e2[i];
          }
          int dxy = 0, dzs = 0;
          CTDRPH(nj, rxy, rzs, cxyz(nv + nw + 1), ccov(nv + nw + 1), e1, e2, r, r, dxy, dzs);
        }
      }
      lts = CTLINK.I(ct::kLCTTS);
      int code = 0;
      if (nv > 0) code += isv == 1 ? 1 : (isv == -1 ? 3 : 2);
      if (nw > 0) code += isw == 1 ? 10 : 20;
      if (nj > 0) code += 100;
      if (nz > 0) code += isz == 1 ? 1000 : 2000;
      IQ(lts + ctts::kCode) = code;
      IQ(lts + ctts::kSub) = (isv > 0 ? iv : 0) + 100 * iw + 10000 * kj + 1000000 * iz;
      for (int j = 0; j < 3; ++j) {
        Q(lts + ctts::kQualCV + j) = ct::kNoMatch;
        const int lr = match_record(ct::kJVML + j, kj);
        if (lr > 0 && nd(lr) >= 3) Q(lts + ctts::kQualCV + j) = Q(lr + 3);
      }
      int ifail = 0;
      CTFIT1(k, nhit, chit(1), cxyz(1), ccov(1), cer1(1), cer2(1), ifail);
      if (ifail != 0) {
        punt(k, 3, f::format(" Fit failed. Fit abandoned. NHIT=", f::I(3, nhit), " NJ=", f::I(3, k)));
        continue;
      }
      {
        const int r = std::min(ct::kMaxHits, static_cast<int>((nhit - 6) * fracdp));
        float rxy[ct::kMaxHits], rzs[ct::kMaxHits];
        for (int i = 0; i < nhit; ++i) rxy[i] = Q(CTLINK.I(ct::kLCTR1) + 1 + i), rzs[i] = Q(CTLINK.I(ct::kLCTR2) + 1 + i);
        int dxy = 0, dzs = 0, dxy2 = 0, dzs2 = 0;
        CTDRPH(nhit - nz, rxy, rzs, cxyz(1), ccov(1), cer1(1), cer2(1), r, 0, dxy, dzs);
        CTDRPH(nhit, rxy, rzs, cxyz(1), ccov(1), cer1(1), cer2(1), 0, r, dxy2, dzs2);
        if (dxy > 0) {
          CTFIT1(k, nhit, chit(1), cxyz(1), ccov(1), cer1(1), cer2(1), ifail);
          if (ifail != 0) {
            punt(k, 3, f::format(" Fit failed. Fit abandoned. NHIT=", f::I(3, nhit), " NJ=", f::I(3, k)));
            continue;
          }
        }
      }
      store_hits(nhit);
      lts = CTLINK.I(ct::kLCTTS);
      int32_t pattern[5] = {};
      CTHPAT(1, k, 0, pattern);
      IQ(lts + ctts::kPattern) = pattern[0];
      if (nint(CTFCUT.R(ctfcut::kSelfit)) == 4) {
        static const int kWordsOf[9] = {16, 17, 18, 19, 20, 21, 25, 29, 30};
        const float* s = ct::detail::many_later_axial_hits(pattern[0]) ? sys[1] : sys[0];
        for (int j = 0; j < 9; ++j) Q(lts + kWordsOf[j]) += s[j];
      }
      CTFTTX(k);
      lts = CTLINK.I(ct::kLCTTS);
      int done = 0;
      QGADMS(rw(lts, ctts::kHelix), rw(lts, ctts::kCov), nv > 0 ? 1249 : 2017, done);
      shorten_hit_banks(nhit);
    }
  }
  const int lct = ct_bank();
  if (lct > 0) {
    for (int j = 1; j <= ns(lct); ++j) {
      const int lts = LQ(lct - j);
      if (lts <= 0) continue;
      CTLINK.I(ct::kLCTTS) = lts;
      static const int kFrom[5] = {14, 15, 25, 29, 30};
      for (int w = 0; w < 5; ++w) Q(lts + ctts::kZfit + w) = Q(lts + kFrom[w]);
    }
  }
}

void CTGMAT(int kj, int& nv, int& nw, int& nj, int& nz, int& iv, int& iw, int& iz, int& isv, int& isw, int& spare,
            int& isz, int& ierr) {
  nv = nw = nj = nz = iv = iw = iz = spare = 0;
  isv = isw = isz = 1;
  ierr = -1;
  if (CTLUSE.I(ct::kUseCV) && CTLUSE.I(ct::kFinCV)) {
    const int l = match_record(ct::kJVML, kj);
    if (l > 0 && nd(l) >= 4) iv = IQ(l + 1), isv = IQ(l + 2), nv = IQ(l + 4);
  }
  if (CTLUSE.I(ct::kUseCW) && CTLUSE.I(ct::kFinCW)) {
    const int l = match_record(ct::kJWML, kj);
    if (l > 0 && nd(l) >= 4) iw = IQ(l + 1), isw = IQ(l + 2), nw = IQ(l + 4);
  }
  const int lt = cj_track(kj);
  if (lt <= 0 || nd(lt) < 6) return;
  nj = nint(Q(lt + 6));
  if (CTLUSE.I(ct::kUseCZ) && CTLUSE.I(ct::kFinCZ)) {
    const int l = match_record(ct::kJZML, kj);
    if (l > 0 && nd(l) >= 4) {
      iz = IQ(l + 1);
      isz = IQ(l + 2);
      int ok = 0;
      CZGSNZ(iz, 3 - 2 * isz, nz, ok);
      if (!ok || nz != IQ(l + 4)) return;
    }
  }
  // Counts that no hit list can hold are refused here rather than later.
  if (nv < 0 || nw < 0 || nj < 0 || nz < 0) return;
  ierr = 0;
}

void CTHITL(int iv, int isv, int iw, int isw, int kj, int /*spare*/, int iz, int isz, int32_t* codes, int nmax) {
  int d = 0;
  auto overflow = [] { REPORT("CTHITL", 1, Severity::warning, " Too many points.  Hit list overflow"); };
  static std::vector<int32_t> buf(100000);
  for (int pass = 0; pass < 2; ++pass) {
    const int t = pass == 0 ? iv : iw;
    const int s = pass == 0 ? isv : isw;
    if (t <= 0) continue;
    int m = 0;
    const int id = (t + 1000 * (pass + 1)) * (s > 1 ? -1 : 1);
    CVHITL(id, m, buf.data());
    if (m > nmax - d) return overflow();
    for (int i = 0; i < m; ++i) codes[d + i] = ct::hit_code(buf[i], ct::kCV);
    d += m;
  }
  if (kj > 0) {
    int m = 0;
    CJHITL(kj, nmax - d, m, codes + d);
    if (m > nmax - d) return overflow();
    for (int i = 0; i < m; ++i) codes[d + i] = ct::hit_code(codes[d + i], ct::kCJ);
    d += m;
  }
  if (iz != 0 && RCLINK.I(lk::kCZ) > 0) {
    int m = 0, ok = 0;
    int32_t list[6] = {};
    CZHITL(iz, 3 - 2 * isz, m, list, ok);
    if (ok && m > 0) {
      if (m > 6) {
        REPORT("CTHITL", 2, Severity::warning, f::format(" Too many Z hits = ", f::I(8, m)));
        return;
      }
      if (m > nmax - d) return overflow();
      for (int i = 0; i < m; ++i) codes[d + i] = ct::hit_code(list[i], ct::kCZ);
    }
  }
}

void CTHPAT(int mode, int itrk, int iopt, int32_t* pattern) {
  const int words = mode == 2 ? 5 : 1;
  for (int j = 0; j < words; ++j) pattern[j] = 0;
  const int lct = ct_bank();
  if (lct <= 0 || itrk < 1 || itrk > ns(lct)) return;
  const int lts = LQ(lct - itrk);
  const int lth = lq(lts, 1);
  if (lth <= 0 || nd(lts) < ctts::kNhit) return;
  const int nhit = std::min(IQ(lts + ctts::kNhit), nd(lth));
  if (nhit <= 0) return;
  std::vector<int32_t> codes(iw(lth, 1), iw(lth, 1) + nhit);
  CTHPA2(mode, nhit, codes.data(), iopt, pattern);
}

void CTHPA2(int mode, int nhit, const int32_t* codes, int iopt, int32_t* pattern) {
  auto setbit = [](int32_t& w, int b) {
    if (b >= 1 && b <= 32) w = static_cast<int32_t>(static_cast<uint32_t>(w) | (1u << (b - 1)));
  };
  int nax = 0, nst = 0;
  const int lcv = lq(RCLINK.I(lk::kCV), 1);
  for (int i = 0; i < nhit; ++i) {
    const int32_t c = codes[i];
    if (ct::hit_detector(c) > mode) break;
    if (iopt == 0 ? !ct::hit_in_xy(c) : !ct::hit_in_z(c)) continue;
    const int a = std::abs(c);
    if (mode == 1) {
      if (ct::hit_detector(c) != ct::kCV) continue;
      const int s = (a % 1000000) / 10000, w = (a % 10000) / 100;
      const int lsec = lq(lcv, s);
      const int lhit = lq(lsec, w);
      if (lhit <= 0 || nd(lhit) < 3) continue;
      const int word = IQ(lhit + 3);
      const int b = (word % 10000) / 100, m = word % 100;
      if (s <= 36) {
        setbit(pattern[0], b);
        if (m > 1) ++nax;
      } else {
        setbit(pattern[0], b + 12);
        if (m > 1) ++nst;
      }
    } else if (mode == 2) {
      if (ct::hit_detector(c) != ct::kCJ) continue;
      const int s = (a % 1000000) / 10000;
      const int ldg = lq(lq(RCLINK.I(lk::kDA), 2), 3);
      const int lsec = lq(ldg, s);
      if (lsec <= 0) break;
      const int lwire = lq(lsec, 3);
      const int pt = a % 10000;
      if (pt < 1 || pt > nd(lwire)) continue;
      const int v = IQ(lwire + pt);
      if (v < 1 || v > 160) continue;
      setbit(pattern[(v - 1) / 32], (v - 1) % 32 + 1);
    }
  }
  if (mode == 1) {
    uint32_t p = static_cast<uint32_t>(pattern[0]);
    p = (p & ~(0xFu << 18)) | ((static_cast<uint32_t>(nax) & 0xFu) << 18);
    p = (p & ~(0x7u << 22)) | ((static_cast<uint32_t>(nst) & 0x7u) << 22);
    pattern[0] = static_cast<int32_t>(p);
  }
}

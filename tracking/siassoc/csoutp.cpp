// The CS output stage: the silicon refits written into the CT banks or the
// DST CTRK blocks (optionally beside the versions without silicon), and the
// DST association bank QGCS.
#include <cmath>
#include <map>
#include <string>

#include "dst/dst.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/event_banks.hpp"
#include "framework/framework.hpp"
#include "kernlib/kernlib.hpp"
#include "libs/qw.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/siassoc/detail/csprint.hpp"
#include "tracking/siassoc/detail/csstate.hpp"
#include "tracking/siassoc/siassoc.hpp"
#include "tracking/silicon/silicon.hpp"
#include "tracking/vertex/cx/cx.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using cs::print::digit_sum;
using cs::print::xyz;
using fortran::F;
using fortran::I;
using fortran::X;
using zebra::bank::iword;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;
using zebra::bank::nl;

// CS temporary links of the output stage and their bits in the final check.
constexpr int kKeptCT = 15, kKeptCX = 16, kKeptGnrl = 11, kKeptCtrk = 12, kKeptVrtx = 13, kKeptAtrk = 14;

int cs_bank() {
  const int cd = RCLINK.I(lk::kCD);
  return nl(cd) >= 9 ? link(cd, 9) : 0;
}
bool constrained(int fitcode) { return fitcode % 32 >= 16; }
bool dst_input() { return csff_i(csff::kInput, 1) == 2; }

// The second-fit bank of track i (its CSCT at CS link 3), 0 when none.
int second_fit(int cs, int i) {
  const int ct = cs::find(link(cs, 3), i);
  return ct ? link(ct, 2) : 0;
}

void refresh(int word, int l, int j) {
  const int v = link(l, j);
  RCLINK.I(word) = live(v) ? v : 0;
}

// Moves the chain at link from of bank a to the head of link to of bank b.
void move_chain(int32_t& a, int from, int32_t& b, int to) {
  const int l = link(a, from);
  if (live(l)) ZSHUNT(ixstor(), l, b, -to, 1);
}

// Copies the structure at link from of bank a to link to of CS.
void copy_to_cs(int a, int from, int to) {
  int32_t e = link(a, from);
  if (live(e)) MZCOPY(ixevent(), e, ixevent(), RCLINK.I(lk::kCS), -to, " ");
}

void reverse(int32_t& l, int j) {
  if (live(link(l, j))) ZTOPSY(ixstor(), LQ(l - j));
}

// A bank shorter than n words grows to n.
void grow(int32_t& l, int n, int itrk, bool say) {
  if (!live(l) || nd(l) >= n) return;
  const int by = n - nd(l);
  MZPUSH(ixstor(), l, 0, by, "R");
  if (say)
    REPORT("CSCTUP", 8, Severity::info,
           fortran::format("CTTH bank pushed by", I(3, by), " words for track", I(4, itrk)));
}

// Momentum, charge, P and PT of a helix with the CT field.
struct Kinematics {
  float p[3] = {}, q = 0, mom = 0, pt = 0;
  explicit Kinematics(const float* helix) {
    float x[3];
    int ierr = 0;
    QWOTOP(helix, x, p, q, CTOCR.R(ctocr::kField), ierr);
    pt = std::hypot(p[0], p[1]);
    mom = std::sqrt(pt * pt + p[2] * p[2]);
  }
};

// CT track i takes the refit of fit bank cf.
void update_ct(int i, int32_t& cf) {
  const bool say = cs::debug();
  int32_t& ts = CTLINK.I(ct::kLCTTS);
  ts = link(RCLINK.I(lk::kCT), i);
  if (!live(ts)) return;
  const Kinematics k(&Q(cf + 70));
  IQ(ts + ctts::kCode) += 100000 * digit_sum(IQ(cf + 10)) + 10000 * digit_sum(IQ(cf + 9));
  for (int w = 3; w <= 7; ++w) IQ(ts + w) = IQ(cf + w);
  IQ(ts + ctts::kFit) %= 16;
  for (int w = 0; w < 20; ++w) Q(ts + ctts::kHelix + w) = Q(cf + 70 + w);
  Q(ts + ctts::kPx) = k.p[0], Q(ts + ctts::kPy) = k.p[1], Q(ts + ctts::kPz) = k.p[2];
  Q(ts + ctts::kE) = std::sqrt(k.mom * k.mom + 0.011025f);
  Q(ts + ctts::kP) = k.mom, Q(ts + ctts::kPt) = k.pt, Q(ts + ctts::kCharge) = k.q;
  int z = ctts::kZfit;
  for (int w : {14, 15, 25, 29, 30}) Q(ts + z++) = Q(ts + w);

  const int n = IQ(cf + 4);
  // The hit codes, then the r-phi and z residuals, each grown to the refit's count.
  auto copy = [&](int32_t& to, int from_link, bool integer) {
    grow(to, n, i, say && integer);
    const int from = link(cf, from_link);
    if (!live(to) || !live(from)) return;
    const int m = std::min(nd(from), nd(to));
    for (int w = 1; w <= m; ++w) IQ(to + w) = IQ(from + w);
  };
  int32_t& th = CTLINK.I(ct::kLCTTH);
  th = link(ts, ctts::kLinkTH);
  copy(th, 15, true);
  int32_t& tr = CTLINK.I(ct::kLCTTR);
  tr = link(ts, ctts::kLinkTR);
  int32_t& r1 = CTLINK.I(ct::kLCTR1);
  int32_t& r2 = CTLINK.I(ct::kLCTR2);
  r1 = link(tr, cttr::kLinkRphi);
  copy(r1, 1, false);
  r2 = link(tr, cttr::kLinkSz);
  copy(r2, 6, false);
  th = tr = r1 = r2 = ts = 0;
  CTFTTX(i);
  IQ(RCLINK.I(lk::kCS) + 3) += 1;
}

// CTRK block i takes the refit of fit bank cf.
void update_ctrk(int i, int cf) {
  int32_t iw[22];
  float rw[79];
  int ni = 0, nr = 0;
  QGFBLK("CTRK", i, 22, iw, ni, 79, rw, nr);
  if (ni <= 0 || nr <= 0)
    return REPORT("CSCTUP", 20, Severity::error, fortran::format("Error calling QGFBLK for track", I(3, i)));
  const Kinematics k(&Q(cf + 70));
  auto put = [&](int pos, float v) {
    if (pos >= 1 && pos <= 79) rw[pos - 1] = v;
  };
  const QGCRPABlock& r = QGCRPA;
  put(r.JCPX, k.p[0]), put(r.JCPY, k.p[1]), put(r.JCPZ, k.p[2]), put(r.JCQ, k.q);
  const int32_t helix[5] = {r.JCKAPP, r.JCPHI0, r.JCD0, r.JCTLAM, r.JCZ0};
  for (int w = 0; w < 5; ++w) put(helix[w], Q(cf + 70 + w));
  const int32_t cov[15] = {r.JCEM11, r.JCEM21, r.JCEM22, r.JCEM31, r.JCEM32, r.JCEM33, r.JCEM41, r.JCEM42,
                           r.JCEM43, r.JCEM44, r.JCEM51, r.JCEM52, r.JCEM53, r.JCEM54, r.JCEM55};
  for (int w = 0; w < 15; ++w) put(cov[w], Q(cf + 75 + w));
  put(r.JCP, k.mom);
  const int rr = link(cf, 2);
  if (live(rr) && nd(rr) >= 1) put(r.JCR1, Q(rr + 1));
  if (QGCIPA.JCFTYP >= 1 && QGCIPA.JCFTYP <= 22) iw[QGCIPA.JCFTYP - 1] = IQ(cf + 3) % 16;
  int niout = 0, nrout = 0;
  QGSBLK("CTRK", i, ni, iw, niout, nr, rw, nrout);
  if (niout <= 0 || nrout <= 0)
    return REPORT("CSCTUP", 21, Severity::error, fortran::format("Error calling QGSBLK for track", I(3, i)));
  IQ(RCLINK.I(lk::kCS) + 4) += 1;
}

// The I/O characteristic of a QGCS bank of n tracks.
int32_t qgcs_io(int n) {
  static std::map<int, int32_t> made;
  auto it = made.find(n);
  if (it != made.end()) return it->second;
  int32_t io = 0;
  MZFORM("QGCS", fortran::format(I(3, 3 + 4 * n), "I -F"), io);
  return made[n] = io;
}

}  // namespace

void CSCTUP() {
  const bool say = cs::debug();
  if (say) REPORT("CSCTUP", 5, Severity::info, "CSCTUP called; update tracks");
  if (!live(cs_bank())) return REPORT("CSCTUP", 1, Severity::error, "No CS bank found");
  int source = CSCXUS.input;
  CXINCH(source);
  int ntrk = 0;
  CXNTRK(ntrk);
  if (ntrk <= 0) return;
  const bool dst = dst_input();
  for (int i = 1; i <= ntrk; ++i) {
    int32_t& cf = CSLINC.I(cslk::kCscf);
    cf = second_fit(RCLINK.I(lk::kCS), i);
    if (!live(cf) || IQ(cf + 8) < 1) continue;
    if (dst) update_ctrk(i, cf);
    else update_ct(i, cf);
    cf = 0;
  }
  if (!say) return;
  const int cs = RCLINK.I(lk::kCS);
  const bool kept = csff_i(csff::kOutput, 1) == 2;
  if (!dst) {
    REPORT("CSCTUP", 10, Severity::info,
           fortran::format(I(3, IQ(cs + 3)), " out of", I(3, ntrk), " CT tracks updated with silicon fits"));
    if (kept) REPORT("CSCTUP", 12, Severity::info, "Non-SI fits saved in duplicate CT data structure");
  } else {
    REPORT("CSCTUP", 11, Severity::info,
           fortran::format(I(3, IQ(cs + 4)), " out of", I(3, ntrk), " CTRK DST blocks updated with silicon fits"));
    if (kept) REPORT("CSCTUP", 13, Severity::info, "Non-SI trks,vtx saved in duplicate CTRK,GNRL blocks");
  }
}

void CSCSQG() {
  const bool say = cs::debug();
  if (!live(cs_bank())) return REPORT("CSCSQG", 1, Severity::error, "No CS bank found");
  int32_t& cs = RCLINK.I(lk::kCS);
  cs = cs_bank();
  // The DST's silicon words are made of the hits as they are.
  si::SteadyHits steady;

  // Counting pass.
  int ncf = 0, nxy = 0, nz = 0, nsi = 0, isi = 0;
  for (int ct : zebra::bank::chain(link(cs, 3))) {
    const int cf = link(ct, 2);
    if (!live(cf)) continue;
    ++ncf;
    const bool x = IQ(cf + 9) > 0, z = IQ(cf + 10) > 0;
    nxy += x, nz += z;
    if (x || z) ++nsi, isi = IQ(cf + 2) / 1000000;
  }
  if (say)
    REPORT("CSCSQG", 21, Severity::info,
           fortran::format("Found", I(3, ncf), " CS tracks,", I(3, nsi), " with SI hits (including", I(3, nxy),
                           " with xy hits,", I(3, nz), " with z hits)"));

  // The silicon primary vertex: the first bank of the chain, by decreasing key.
  float vtx[3] = {}, vcov[6] = {};
  if (live(link(cs, 4))) {
    ZSORTI(ixstor(), LQ(cs - 4), 1);
    ZTOPSY(ixstor(), LQ(cs - 4));
    const int vx = link(cs, 4);
    for (int k = 0; k < 3; ++k) vtx[k] = Q(vx + 5 + k);
    for (int k = 0; k < 6; ++k) vcov[k] = Q(vx + 8 + k);
    if (say && vtx[0] != 0)
      REPORT("CSCSQG", 22, Severity::info,
             fortran::format("Found ISI=", I(2, IQ(vx + 1)), " pvtx with", I(3, IQ(vx + 2)), I(3, IQ(vx + 3)),
                             I(3, IQ(vx + 4)), " tracks at  ") + xyz(vtx));
  }
  if (say && vtx[0] == 0) REPORT("CSCSQG", 23, Severity::info, "No SI primary vertex found");

  // Every constrained fit must have been constrained to this vertex.
  int ncon = 0;
  for (int ct : zebra::bank::chain(link(cs, 3))) {
    const int cf = link(ct, 2);
    if (!live(cf) || !constrained(IQ(cf + 3))) continue;
    if (VDIST(&Q(cf + 90), vtx, 3) > 0.0001f)
      return REPORT("CSCSQG", 26, Severity::error,
                    fortran::format("Track", I(3, IQ(ct + 1)), " constrained to") + xyz(&Q(cf + 90)) + " instead of" +
                        xyz(vtx));
    ++ncon;
  }
  if (say)
    REPORT("CSCSQG", 27, Severity::info,
           fortran::format("Found", I(3, ncon), " CS tracks constrained to vertex at") + xyz(vtx));

  const int n = nsi > 0 ? ncf : 0;
  int32_t& qgcs = CSLINC.I(cslk::kQgcs);
  if (live(link(cs, 1))) {
    MZDROP(ixstor(), LQ(cs - 1), "L");
    REPORT("CSCSQG", 2, Severity::warning, "Existing CSQG bank dropped");
  }
  qgcs = 0;
  MZBOOK(ixevent(), qgcs, cs, -1, "QGCS", 0, 0, 12 + 28 * n, qgcs_io(n), 0);
  IQ(qgcs + 1) = n, IQ(qgcs + 2) = 4, IQ(qgcs + 3) = 24;
  if (n == 0) {
    qgcs = 0;
    return REPORT("CSCSQG", 8, Severity::warning, "No tracks output to CSQG bank");
  }

  // Real j of a track: the CTRK position of the same quantity (1 to 20).
  const QGCRPABlock& r = QGCRPA;
  const int32_t cpos[20] = {r.JCPX,   r.JCPY,   r.JCPZ,   r.JCQ,    r.JCKAPP, r.JCPHI0, r.JCD0,
                            r.JCTLAM, r.JCZ0,   10,       11,       r.JCEM11, r.JCEM21, r.JCEM22,
                            r.JCEM31, r.JCEM32, r.JCEM33, r.JCEM44, r.JCEM54, r.JCEM55};
  auto pos = [&](int j) { return cpos[j - 1] >= 1 && cpos[j - 1] <= 20 ? cpos[j - 1] : j; };

  int k = 0, sx = 0, sz = 0, sn = 0, cx = 0, cz = 0, cn = 0;
  for (int i = 1; i <= IQ(cs + 1); ++i) {
    const int ct = cs::find(link(cs, 3), i);
    if (!ct || !live(link(ct, 2))) continue;
    if (++k > n) continue;
    int32_t& cf = CSLINC.I(cslk::kCscf);
    cf = link(ct, 2);
    const int nx = digit_sum(IQ(cf + 9)), nzh = digit_sum(IQ(cf + 10));
    float helix[5], cov[15];
    for (int w = 0; w < 5; ++w) helix[w] = Q(cf + 11 + w);
    for (int w = 0; w < 15; ++w) cov[w] = Q(cf + 16 + w);
    int fitcode = IQ(cf + 3);
    const bool con = constrained(fitcode);
    if (nzh > 0) {
      helix[3] = Q(cf + 41), helix[4] = Q(cf + 42);
      cov[9] = Q(cf + 43), cov[13] = Q(cf + 44), cov[14] = Q(cf + 45);
      if (con) fitcode -= 16;
    }
    if (nx > 0) sx++, cx += con;
    if (nzh > 0) sz++, cz += con;
    if (nx == 0 && nzh == 0) sn++, cn += con;

    int hx[2] = {}, hz[2] = {};
    for (int b = 1; b <= 2; ++b) {
      int t = i, ierr = 0;
      CSGASS(isi, b, t, hx[b - 1], 1, 1, ierr);
      int ez = 0;
      t = i;
      if (ierr == 0) CSGASS(isi, b, t, hz[b - 1], 2, 1, ez);
      if (ierr != 0 || ez != 0) {
        REPORT("CSCSQG", 6, Severity::error,
               fortran::format("Problem finding SI hits for track", I(4, i), ", barrel", I(2, b), ", ISI=", I(1, isi)));
        hx[b - 1] = hz[b - 1] = 0;
      }
      const int digit = b == 1 ? 1 : 10;
      if ((IQ(cf + 9) / digit) % 10 == 0) hx[b - 1] = 0;
      if ((IQ(cf + 10) / digit) % 10 == 0) hz[b - 1] = 0;
    }
    const int fx = (hx[0] != 0) + (hx[1] != 0), fz = (hz[0] != 0) + (hz[1] != 0);
    if (fx != nx || fz != nzh)
      REPORT("CSCSQG", 7, Severity::error,
             fortran::format("SI hits error for track", I(3, i), ": ", I(3, nx), I(3, nzh), X(2), I(8, hx[0]),
                             I(8, hx[1]), I(8, hz[0]), I(8, hz[1])));

    int packed[2] = {}, isidet = 0;
    float local[2][2] = {};
    for (int b = 0; b < 2; ++b) {
      if (hx[b] == 0 && hz[b] == 0) continue;
      float xloc[3], xglob[3], err[9];
      int ierr = 0;
      CSGETH(i, hx[b], hz[b], xloc, xglob, err, isidet, ierr);
      if (ierr != 0)
        REPORT("CSCSQG", ierr > 0 ? 5 : 15, ierr > 0 ? Severity::error : Severity::warning,
               fortran::format("CSGETH returns IERR=", I(2, ierr), " for track", I(4, i), ", hits", I(8, hx[b]),
                               I(8, hz[b])));
      local[b][0] = xloc[0], local[b][1] = xloc[2];
      const int l = hz[b] > 0 ? hz[b] / 1000 : hx[b] / 1000;
      const int d = hz[b] > 0 ? (hz[b] / 100) % 10 : isidet;
      packed[b] = 100000 * (hz[b] % 100) + 1000 * (l % 100) + 100 * d + hx[b] % 100;
    }

    const Kinematics kin(helix);
    const int iw = qgcs + 4 * k, rw = qgcs + 3 + 4 * n + 24 * (k - 1);
    IQ(iw) = i, IQ(iw + 1) = packed[0], IQ(iw + 2) = packed[1], IQ(iw + 3) = fitcode;
    const float quantity[20] = {kin.p[0], kin.p[1], kin.p[2], kin.q,  helix[0], helix[1], helix[2],
                                helix[3], helix[4], 0,        0,      cov[0],   cov[1],   cov[2],
                                cov[3],   cov[4],   cov[5],   cov[9], cov[13],  cov[14]};
    for (int j = 1; j <= 20; ++j) Q(rw + pos(j)) = quantity[j - 1];
    Q(rw + 21) = local[0][0], Q(rw + 22) = local[0][1], Q(rw + 23) = local[1][0], Q(rw + 24) = local[1][1];
    cf = 0;
  }
  if (k != n) {
    REPORT("CSCSQG", 31, Severity::error,
           fortran::format("Output", I(3, k), " tracks to CSQG bank when", I(3, n), " expected"));
    MZDROP(ixstor(), LQ(cs - 1), "L");
    qgcs = 0;
    return;
  }
  const int v = qgcs + 12 + 28 * n - 9;
  for (int w = 0; w < 3; ++w) Q(v + 1 + w) = vtx[w];
  for (int w = 0; w < 6; ++w) Q(v + 4 + w) = vcov[w];
  IQ(cs + 5) = n;
  qgcs = 0;
  if (!say) return;
  REPORT("CSCSQG", 41, Severity::info,
         fortran::format("Output", I(3, n), "/", I(3, IQ(cs + 1)), " tracks to CSQG bank: ", I(3, sx), " (", I(2, cx),
                         ") SI(x),", I(3, sz), " (", I(2, cz), ") SI(z),", I(3, sn), " (", I(2, cn), ") non-SI"));
  REPORT("CSCSQG", 42, Severity::info, "CSQG p.vtx :" + xyz(vtx) + "  +/-" + cs::print::errors(vcov));
}

void CSOUTP() {
  if (CRO.I(cro::kDebug) > 1 || CSDBUG.I(1) > 0) REPORT("CSOUTP", 1, Severity::info, "CSOUTP called");
  const bool dst = dst_input();
  int32_t& cd = RCLINK.I(lk::kCD);
  int32_t& cs = RCLINK.I(lk::kCS);
  if (!live(cs_bank())) return;
  cs = cs_bank();
  if (!dst) {
    refresh(lk::kCT, cd, 4);
    if (!live(RCLINK.I(lk::kCT))) return;
  } else {
    refresh(lk::kQG, RCLINK.I(lk::kREV), 10);
    const int qg = RCLINK.I(lk::kQG);
    if (!live(qg) || !live(link(qg, qg::kGNRL)) || !live(link(qg, qg::kCTRK))) return;
  }
  int32_t& qg = RCLINK.I(lk::kQG);
  const bool keep = csff_i(csff::kOutput, 1) == 2;
  if (keep && !dst) {
    copy_to_cs(cd, 4, kKeptCT);
    move_chain(cd, 7, cs, kKeptCX);
    refresh(lk::kCT, cd, 4), refresh(lk::kCX, cd, 7);
    SBIT1(IQ(RCLINK.I(lk::kCT)), 1);
  } else if (keep) {
    copy_to_cs(qg, qg::kGNRL, kKeptGnrl);
    copy_to_cs(qg, qg::kCTRK, kKeptCtrk);
    QGFUNS();
    // XXX1 is set before the vertex chains move, so that a failure leaves
    // the event's VRTX and ATRK blocks where they are.
    int oki = 0, okr = 0;
    QGSWRD("GNRL", 1, QGGIPA.JGXXX1, 1, oki, 0, 0.0f, okr);
    if (oki != 1) return REPORT("CSOUTP", 18, Severity::error, "Error calling QGSWRD");
    move_chain(qg, qg::kVRTX, cs, kKeptVrtx);
    move_chain(qg, qg::kATRK, cs, kKeptAtrk);
    QGFUNS();
  }

  if (csff_i(csff::kOutput, 1) != 0) CSCTUP();
  if (csff_i(csff::kOutput, 2) != 0) CSCXUP();
  if (csff_i(csff::kOutput, 3) == 1) CSSIUP();
  if (csff_i(csff::kOutput, 4) == 1) CSCSQG();

  if (keep && !dst) {
    move_chain(cs, kKeptCT, cd, 4);
    move_chain(cs, kKeptCX, cd, 7);
    reverse(cd, 4), reverse(cd, 7);
    refresh(lk::kCT, cd, 4), refresh(lk::kCX, cd, 7);
  } else if (keep) {
    for (auto [from, to] : {std::pair{kKeptGnrl, qg::kGNRL}, {kKeptCtrk, qg::kCTRK}, {kKeptVrtx, qg::kVRTX},
                            {kKeptAtrk, qg::kATRK}}) {
      move_chain(cs, from, qg, to);
      reverse(qg, to);
    }
    QGFUNS();
  }

  int ierr = 0, bit = 1;
  for (int j : {kKeptCT, kKeptCX, kKeptGnrl, kKeptCtrk, kKeptVrtx, kKeptAtrk}) {
    if (link(cs, j) != 0) ierr += bit;
    bit *= 2;
  }
  if (ierr != 0)
    REPORT("CSOUTP", 3, Severity::error, fortran::format("Temorary links non-zero: IERR=", I(2, ierr)));
}

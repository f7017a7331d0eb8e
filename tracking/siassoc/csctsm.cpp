// The simulation's truth behind silicon hits and track crossings, and the
// central-detector hits of the CS tracks replaced by their true positions
// smeared with chosen resolutions (or generated at chosen radii).
#include <algorithm>
#include <cmath>
#include <vector>

#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "geant/geant.hpp"
#include "kernlib/kernlib.hpp"
#include "libs/qw.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/siassoc/detail/csstate.hpp"
#include "tracking/siassoc/siassoc.hpp"
#include "tracking/silicon/silicon.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::F;
using fortran::I;
using zebra::bank::down;
using zebra::bank::iword;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nl;
using zebra::bank::ns;
using zebra::bank::rword;

bool debug(int word) { return CRO.I(cro::kDebug) > 1 || CSDBUG.I(word) > 0; }

int chea() { return down(down(RCLINK.I(lk::kEX), 2), 4); }
// The CS truth bank at link 21 of CHEA, 0 when CHEA has no such link.
int cs_truth() {
  const int c = chea();
  return live(c) && ns(c) > 20 && live(link(c, 21)) ? link(c, 21) : 0;
}
// The header of the crossing chains, one link per simulated track.
int crossing_header() {
  const int t = cs_truth();
  return nl(t) >= 2 ? link(t, 2) : 0;
}
int int_word(int l, int k) { return zebra::bank::int_part(rword(l, k)); }
float momentum(int l) { return std::sqrt(std::pow(Q(l + 5), 2.0f) + std::pow(Q(l + 6), 2.0f) + std::pow(Q(l + 7), 2.0f)); }

}  // namespace

void CSBPCH() {
  CSLINC.I(cslk::kMcTruth) = 0;
  const int truth = cs_truth();
  if (!truth) return;
  CSLINC.I(cslk::kMcTruth) = truth;
  const int32_t hdr = crossing_header();
  if (!live(hdr)) {
    if (debug(10)) REPORT("CSBPCH", 5, Severity::info, "No CS cheat information found");
    return;
  }
  int nrec = 0, ntrk = 0, nmulti = 0;
  for (int k = 1; k <= nl(hdr); ++k) {
    const int h = crossing_header();
    if (!live(link(h, k))) continue;
    ++ntrk;
    // By word 10, then 16 where equal: the two stable sorts leave a chain
    // already in that order as it is.
    if (!cs::in_order(LQ(h - k), 10, 16, [](int) {})) {
      ZSORT(ixstor(), LQ(h - k), 16);
      ZSORT(ixstor(), LQ(h - k), 10);
    }
    int first = link(crossing_header(), k);
    int mult = int_word(first, 10), igtrak = int_word(first, 11);
    float p = momentum(first), z = Q(first + 4), rad_change = 0;
    bool multi = false;
    for (int l : zebra::bank::chain(first)) {
      ++nrec;
      const int m = int_word(l, 10), g = int_word(l, 11);
      if (g != igtrak)
        REPORT("CSBPCH", 1, Severity::error, fortran::format("CSBP screwup: IGTRAK,IGTRKS=", I(6, g), I(6, igtrak)));
      if (m != mult) {
        if (!multi) ++nmulti;
        multi = true;
        if (CRO.I(cro::kDebug) > 0)
          print_line(fortran::format(" Track", I(5, g), ", two NTMULTs found:", I(6, m), I(6, mult), ", mom=",
                                     F(7, 3, momentum(l)), F(7, 3, p), " GeV", ", rad=", F(6, 1, Q(l + 16)),
                                     F(6, 1, rad_change), " cm", ", z=", F(6, 1, Q(l + 4)), F(6, 1, z), " cm"));
        rad_change = Q(l + 16);
      }
      mult = m, igtrak = g, p = momentum(l), z = Q(l + 4);
    }
  }
  if (!debug(10)) return;
  REPORT("CSBPCH", 3, Severity::info,
         fortran::format("Found", I(5, nrec), " CSBP banks from", I(4, ntrk), " KINE tracks"));
  if (nmulti > 0)
    REPORT("CSBPCH", 4, Severity::warning, fortran::format("Found", I(5, nmulti), " KINE tracks with two or more NTMULTs"));
}

void CSBPIP(int itrk, float r, float& phi, float& z, int& ierr) {
  phi = z = 0, ierr = 1;
  const int hdr = crossing_header();
  if (!live(hdr)) return;
  const int head = itrk >= 1 && itrk <= nl(hdr) ? link(hdr, itrk) : 0;
  if (!live(head)) return REPORT("CSBPIP", 1, Severity::warning, fortran::format("No CSBP banks found for track", I(3, itrk)));
  int below = 0, above = 0;
  for (int l : zebra::bank::chain(head)) {
    const float rl = Q(l + 16);
    if (rl < r && (!below || rl > Q(below + 16))) below = l;
    if (rl >= r && (!above || rl < Q(above + 16))) above = l;
  }
  const float r1 = below ? Q(below + 16) : 0.0f, r2 = above ? Q(above + 16) : 0.0f;
  if (below && above) {
    const int exact = r2 - r < 0.001f ? above : r - r1 < 0.001f ? below : 0;
    if (exact) {
      phi = Q(exact + 17), z = Q(exact + 4), ierr = 0;
      return;
    }
    const int method = csff_i(csff::kSmear, 7);
    if (method == 0) {
      const float t = (r - r1) / (r2 - r1), p1 = Q(below + 17), p2 = Q(above + 17);
      // The sines are interpolated, so the azimuth may cross +-pi; a pair of
      // records from either side of a turning track stays within asin's range.
      const float s = std::clamp(std::sin(p1) + t * (std::sin(p2) - std::sin(p1)), -1.0f, 1.0f);
      phi = std::asin(s);
      if (std::cos(p1) < 0) phi = fortran::pi<float> - phi;
      z = Q(below + 4) + t * (Q(above + 4) - Q(below + 4));
      ierr = 0;
      return;
    }
    if (method == 1) {
      // The helix through the nearer record: made at the record's point,
      // then referred to the origin.
      const int l = r - r1 <= r2 - r ? below : above;
      const float origin[3] = {0, 0, 0};
      float local[5], helix[5], cov[15] = {}, xout[6];
      int e = 0, icode = 0;
      QWPTOO(origin, &Q(l + 5), Q(l + 18), CTOCR.R(ctocr::kField), local, e);
      QWMOVE(local[0], local[1], local[2], local[3], local[4], cov, -Q(l + 2), -Q(l + 3), -Q(l + 4), 0, helix[0],
             helix[1], helix[2], helix[3], helix[4], cov);
      if (e == 0) QWEXRD(r * r, 1000.0f, helix, xout, icode);
      if (e == 0 && icode == 1) {
        phi = std::atan2(xout[1], xout[0]), z = xout[2], ierr = 0;
        return;
      }
    }
  }
  REPORT("CSBPIP", 2, Severity::warning,
         fortran::format("Error for track", I(3, itrk), " at radius", F(7, 2, r), ": r1,r2=", F(9, 3, r1), F(9, 3, r2)));
}

void CSTTRU(int ihit, int& icheat, int& kine, int& itrk, int& iwrong) {
  icheat = kine = itrk = iwrong = -1;
  const int simc = SILINK.I(silk::kSimc), si = down(RCLINK.I(lk::kCD), 8);
  if (!live(simc) || !live(SILINK.I(silk::kSige)) || !live(si)) return;
  if (!cs::find(link(si, 1), ihit))
    return REPORT("CSTTRU", 1, Severity::error, fortran::format("SI hit", I(7, ihit), " not found"));
  int iclus = 0, nch = 0;
  int32_t list[100] = {};
  SIHASS(ihit, 100, iclus, nch, list);
  int sich = 0;
  if (nch > 0) {
    sich = zebra::bank::chain_find(link(SILINK.I(silk::kSimc), 1),
                                   [c = float(list[0])](int l) { return rword(l, 15) == c; });
    if (!sich) return REPORT("CSTTRU", 2, Severity::error, fortran::format("SI cheat hit", I(7, list[0]), " not found"));
  }
  iwrong = 0, icheat = nch > 0 ? list[0] : 0, kine = 0, itrk = 0;
  if (icheat == 0 || nch == 0) return;
  if (ihit > 100999 && iword(sich, 3) != (ihit % 1000) / 100) iwrong = 1;
  kine = iword(sich, 1);
  if (kine > 0) {
    const int ct = zebra::bank::chain_find(link(RCLINK.I(lk::kCS), 3), [kine](int l) { return iword(l, 7) == kine; });
    if (ct) itrk = IQ(ct + 1);
  }
}

namespace {

// Kinds of central hits: 1 CV axial, 2 CV stereo, 3 CJ, 4 CZ (0 none).
int kind(int code) {
  const int c = std::abs(code), digit = (c % 10000000) / 1000000;
  if (digit == 2) return 3;
  if (digit == 3) return 4;
  if (digit == 1) return c % 1000000 < 370000 ? 1 : 2;
  return 0;
}

// Books the generated hits of every track: n[k] of kind k + 1 (a count of
// 1 stands at the first radius; a negative count generates none).
void generate(const int* n) {
  struct Kind {
    int code;
    float first, span;
  } kinds[4] = {{1010000, 10.1f, 6.0f}, {1370000, 18.8f, 2.6000004f}, {2000000, 26.0f, 155.0f}, {3000000, 188.8f, 2.699997f}};
  std::vector<std::pair<int, float>> hits;
  for (int k = 0; k < 4; ++k)
    for (int j = 1; j <= n[k]; ++j)
      hits.push_back({kinds[k].code + j, kinds[k].first + (n[k] > 1 ? float(j - 1) * kinds[k].span / float(n[k] - 1) : 0.0f)});
  std::vector<int> tracks;
  for (int ct : zebra::bank::chain(link(RCLINK.I(lk::kCS), 3))) tracks.push_back(IQ(ct + 1));
  for (int t : tracks) {
    int32_t& ct = CSLINC.I(cslk::kCsct);
    ct = cs::find(link(RCLINK.I(lk::kCS), 3), t);
    if (live(link(ct, 3))) MZDROP(ixstor(), LQ(ct - 3), "L");
    for (auto h = hits.rbegin(); h != hits.rend(); ++h) {
      int32_t l = 0;
      MZBOOK(ixevent(), l, ct, -3, "CSTT", 0, 0, 19, CSZBIO.I(cszb::kCstt), 0);
      IQ(l + 1) = h->first, Q(l + 5) = h->second;
    }
    IQ(ct + 3) = int(hits.size()), IQ(ct + 4) = 100 * n[1] + n[0], IQ(ct + 5) = n[2], IQ(ct + 6) = n[3];
    ct = 0;
  }
  if (debug(3))
    REPORT("CSCTSM", 41, Severity::info,
           fortran::format("Generated ", I(4, n[0]), I(4, n[1]), I(4, n[2]), I(4, n[3]), " CV,CW,CJ,CZ hits for",
                           I(4, int(tracks.size())), " tracks"));
}

}  // namespace

void CSCTSM() {
  int w[4];
  for (int k = 0; k < 4; ++k) w[k] = csff_i(csff::kSmear, 2 + k);
  if (!w[0] && !w[1] && !w[2] && !w[3]) return;
  const bool say = debug(3);
  if (say) REPORT("CSCTSM", 4, Severity::info, "CSCTSM called: smear track hits");
  if (csff_i(csff::kInput, 1) == 2) return REPORT("CSCTSM", 5, Severity::warning, "DST mode in use: smearing not possible");
  if (!live(CSLINC.I(cslk::kMcTruth))) return REPORT("CSCTSM", 11, Severity::error, "No CS cheat info available");
  if (say && live(link(link(chea(), 2), 3)))
    REPORT("CSCTSM", 12, Severity::info, "CJ cheat info will be used to smear CJ hits");
  if (w[0] + w[1] + w[2] + w[3] > 0) {
    const int n[4] = {std::max(w[0], 0), std::max(w[1], 0), std::max(w[2], 0), std::max(w[3], 0)};
    generate(n);
  }

  const float cut = csff_r(csff::kSmear, 6);
  int nsmeared = 0, ncj1 = 0, ncj2 = 0, ncj3 = 0;
  for (int ct : zebra::bank::chain(link(RCLINK.I(lk::kCS), 3))) {
    if (IQ(ct) & 1) continue;
    const int itrk = IQ(ct + 1), igtrak = IQ(ct + 7);
    int nerr = 0, nsm = 0;
    for (int l = link(ct, 3); live(l);) {
      const int next = LQ(l);
      const int k = kind(IQ(l + 1));
      if (k == 0 || w[k - 1] == 0) {
        l = next;
        continue;
      }
      const float r = Q(l + 5);
      float phi = 0, z = 0;
      int ierr = 1;
      if (k == 3 && w[2] < 0) {
        int ktrk = 0, iok = 0;
        float x = 0, y = 0, zz = 0;
        CSCJMC(std::abs(IQ(l + 1)), ktrk, x, y, zz, iok);
        if (ktrk > 0) ncj1 += 1, ncj2 += ktrk != igtrak;
        if (iok == 1) ++ncj3, phi = std::atan2(y, x), z = zz, ierr = 0;
        else CSBPIP(ktrk > 0 ? ktrk : igtrak, r, phi, z, ierr);
      } else {
        CSBPIP(igtrak, r, phi, z, ierr);
      }
      if (ierr != 0) {
        IQ(ct + 3) -= 1;
        if (k == 1) IQ(ct + 4) -= 1;
        else if (k == 2) IQ(ct + 4) -= 100;
        else if (k == 3) IQ(ct + 5) -= 1;
        else IQ(ct + 6) -= 1;
        int32_t d = l;
        MZDROP(ixstor(), d, " ");
        ++nerr;
        l = next;
        continue;
      }
      float g1 = 0, g2 = 0;
      do GRANOR(g1, g2);
      while (cut > 0 && (std::fabs(g1) > cut || std::fabs(g2) > cut));
      const float sig = csff_r(csff::kRes, k), sigz = csff_r(csff::kRes, 4 + k);
      const float p = phi + g1 * sig / r, s = std::sin(p), c = std::cos(p), s2 = sig * sig;
      Q(l + 2) = r * c, Q(l + 3) = r * s, Q(l + 4) = z + g2 * sigz;
      const float e[9] = {s * s * s2, -s * c * s2, 0, -s * c * s2, c * c * s2, 0, 0, 0, sigz * sigz};
      for (int j = 0; j < 9; ++j) Q(l + 6 + j) = e[j];
      Q(l + 15) = g1, Q(l + 16) = g2, Q(l + 17) = r, Q(l + 18) = phi, Q(l + 19) = z;
      ++nsm;
      l = next;
    }
    if (nsm > 0) {
      ++nsmeared;
      SBIT1(IQ(ct), 1);
      Q(ct + 19) = float(nsm);
    }
    if (nerr > 0)
      REPORT("CSCTSM", 2, Severity::warning,
             fortran::format("Track", I(3, itrk), " (IGTRAK ", I(4, igtrak), ") gave", I(3, nerr), " errors"));
  }
  if (!say) return;
  REPORT("CSCTSM", 1, Severity::info, fortran::format(I(3, nsmeared), " tracks smeared"));
  REPORT("CSCTSM", 3, Severity::info, fortran::format("NCJ1,NCJ2,NCJ3=", I(10, ncj1), I(10, ncj2), I(10, ncj3)));
}

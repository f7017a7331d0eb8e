// Fine clusters: a coarse cluster with several local energy maxima is cut
// into one fine cluster per maximum; the others are copied as they are.
#include <vector>

#include "calorimetry/em/ee/detail/eeutil.hpp"
#include "fortran/format.hpp"
#include "hbook/hbook.hpp"

namespace {

using namespace ee::detail;

// A new fine cluster at the head of the EEFH chain pointing back to the
// coarse cluster at /EELINK/ word 17; its block list of nb triples booked.
int book_fine(int nb) {
  int32_t& fine = EELINK.I(eel::kWork + 4 - 1);   // working link 26
  // The address is held in a link word while the block list is booked, because that booking can
  // move the new cluster; the return value is read after it.
  fine = ee::detail::book(ixevent(), EELINK.I(eel::kEEFH), 1, eebank::kEECL);
  LQ(fine - 8) = EELINK.I(eel::kEECL);
  EELINK.I(eel::kEEBL) = ee::detail::book(ixevent(), fine, 2, eebank::kEEBL, 3 * nb);
  return fine;
}

// The coarse cluster copied whole: its words and block list.
void copy_coarse() {
  const int nb = IQ(EELINK.I(eel::kEECL) + 2);
  const int nbl = nd(alive(down(EELINK.I(eel::kEECL), 2)));
  const int fine = book_fine(std::max(0, nbl / 3));
  // All addresses are read again here, as the two bookings in book_fine may have moved the coarse
  // cluster and its list.
  const int coarse = EELINK.I(eel::kEECL), bl = alive(down(coarse, 2)), fbl = EELINK.I(eel::kEEBL);
  // Copying through IQ moves the bits unchanged, so integer and float words both survive. The copy
  // keeps the coarse cluster's number in word 1.
  for (int k = 1; k <= nd(coarse) && k <= nd(fine); ++k) IQ(fine + k) = IQ(coarse + k);
  for (int k = 1; k <= nd(fbl) && k <= nd(bl); ++k) IQ(fbl + k) = IQ(bl + k);
  (void)nb;
}

}  // namespace

// Sorts triples of code, energy and error by falling energy, moving each triple whole: energies 1,
// 3, 2 become 3, 2, 1. EESPLC relies on this order when it looks for maxima.
void EEORD(float* list, int n) {
  for (int i = 0; i < n; ++i) {
    int best = i;
    float most = -99999.0f;
    for (int j = i; j < n; ++j)
      if (list[3 * j + 1] > most) most = list[3 * j + 1], best = j;
    if (best != i)
      for (int w = 0; w < 3; ++w) std::swap(list[3 * i + w], list[3 * best + w]);
  }
}

// Searches the coarse clusters and returns the first that holds the block, or 0 for both results.
// The address in lclus holds only until banks next move.
void EEC4B(int code, int& number, int& lclus) {
  number = 0, lclus = 0;
  const int head = alive(down(ee::detail::ee_top(), 3));
  for (int l : zebra::bank::chain(down(head, 1))) {
    const int bl = alive(down(l, 2));
    for (int k = 0; 3 * k + 1 <= nd(bl); ++k)
      if (code_of(Q(bl + 3 * k + 1)) == code) {
        number = IQ(l + 1), lclus = l;
        return;
      }
  }
}

void EESPLC() {
  int32_t& top = RCLINK.I(lk::kEE);
  if (ee::detail::ee_top() == 0) return;
  if (alive(down(top, 4)) != 0) REPORT("EESPLC", 1, Severity::error, "EE fine clusters already exist");
  EELINK.I(eel::kEECH) = alive(down(top, 3));
  if (EELINK.I(eel::kEECH) == 0) return REPORT("EESPLC", 2, Severity::error, "No EECH bank found");
  int32_t& fh = EELINK.I(eel::kEEFH);
  fh = ee::detail::book(ixevent(), top, 4, eebank::kEEFH);
  ee::detail::stamp_header(fh, &Q(EELINK.I(eel::kEECH) + 7));
  Q(fh + 1) = Q(EELINK.I(eel::kEECH) + 1);
  // The loop runs on a word of the link area because the bookings inside it can move the coarse
  // cluster; a plain address would go stale before the step to the next one.
  for (EELINK.I(eel::kEECL) = alive(down(EELINK.I(eel::kEECH), 1)); EELINK.I(eel::kEECL) != 0;
       EELINK.I(eel::kEECL) = alive(LQ(EELINK.I(eel::kEECL)))) {
    const int coarse = EELINK.I(eel::kEECL), bl = alive(down(coarse, 2));
    const int nb = std::min(IQ(coarse + 2), nd(bl) / 3), ndead = std::clamp(IQ(coarse + 3), 0, nb);
    if (nb > 1) EEORD(&Q(bl + 1), nb);
    const int n = nb - ndead;
    if (nb <= 2) {
      copy_coarse();
      continue;
    }
    std::vector<int> fine(nb, 0);
    int k = 0;
    for (int i = 0; i < n; ++i) {
      if (fine[i] != 0) continue;
      const int ci = code_of(Q(bl + 3 * i + 1));
      std::vector<int> near;
      int m = -1;
      for (int j = 0; j < nb; ++j) {
        if (j == i || !EECNTC(ci, code_of(Q(bl + 3 * j + 1)), 1)) continue;
        near.push_back(j);
        // On equal energies the later neighbour in the list wins.
        if (m < 0 || Q(bl + 3 * j + 2) >= Q(bl + 3 * m + 2)) m = j;
      }
      // Blocks come in falling energy. One starts a new cluster when it has no neighbour, or its
      // strongest neighbour is unlabelled or weaker; otherwise it joins that neighbour. For
      // energies 5, 1, 3 in a row, 5 opens cluster 1 and labels the 1 between them; 3 then sees
      // only that weaker block and opens cluster 2.
      if (m < 0 || fine[m] == 0 || Q(bl + 3 * m + 2) < Q(bl + 3 * i + 2)) fine[i] = ++k;
      else fine[i] = fine[m];
      for (int j : near)
        if (fine[j] == 0) fine[j] = fine[i];
    }
    if (k <= 1) {
      copy_coarse();
      continue;
    }
    const int first_new = zebra::bank::int_part(Q(EELINK.I(eel::kEEFH) + 1) + 0.1f);
    for (int f = 1; f <= k; ++f) {
      int count = 0;
      for (int j = 0; j < nb; ++j) count += fine[j] == f;
      const int cl = book_fine(count);
      // The first piece keeps the coarse number and the others continue after the header's count.
      // With 7 clusters and a cut into three, the new ones become 8 and 9, and the count rises by
      // k - 1 = 2 to 9.
      IQ(cl + 1) = f == 1 ? IQ(EELINK.I(eel::kEECL) + 1) : first_new - 1 + f;
      IQ(cl + 2) = count;
      const int src = down(EELINK.I(eel::kEECL), 2), dst = EELINK.I(eel::kEEBL);
      int t = 0, dead = 0;
      float sum = 0.0f;
      for (int j = 0; j < nb; ++j) {
        if (fine[j] != f) continue;
        // Blocks are taken in list order, so those counted as dead, from index n on, stay last in
        // each piece; EEPRNT sets its flags by that order.
        for (int w = 1; w <= 3; ++w) Q(dst + 3 * t + w) = Q(src + 3 * j + w);
        sum += Q(src + 3 * j + 2);
        dead += j >= n;
        ++t;
      }
      Q(cl + 5) = sum;
      IQ(cl + 3) = dead;
      const int keep = EELINK.I(eel::kEECL);
      // EEPOSC works on the cluster in this link word, so the piece is put there for the call,
      // with words 2, 3 and 5 already filled as it needs them. The coarse cluster must be back
      // before the next piece reads its blocks and number.
      EELINK.I(eel::kEECL) = cl;
      EEPOSC();
      EELINK.I(eel::kEECL) = keep;
    }
    Q(EELINK.I(eel::kEEFH) + 1) += static_cast<float>(k - 1);
  }
  EELINK.I(eel::kWork + 3) = 0;
  if (ee::detail::debug_level() > 0)
    REPORT("EESPLC", 4, Severity::info,
           fortran::format("No. of fine EE clusters found =",
                           fortran::I(3, zebra::bank::int_part(Q(EELINK.I(eel::kEEFH) + 1)))));
  float total = 0.0f;
  for (int l : zebra::bank::chain(down(EELINK.I(eel::kEEFH), 1))) total += Q(l + 7);
  Q(EELINK.I(eel::kEEFH) + 2) = total;
  const int ev = CRO.I(cro::kEvent), eng = alive(down(top, 2));
  if (eei(eef::kHi, 1) >= 2 && ev >= eei(eef::kHi, 2) && ev <= eei(eef::kHi, 3) && eng != 0) {
    hbook::enter_directory("EE");
    for (int id : {13012, 13022}) HRESET(id, " ");
    const int ndigi = std::min(zebra::bank::int_part(Q(eng + 1)), (nd(eng) - 1) / 3);
    for (int i = 0; i < ndigi; ++i) {
      const int code = code_of(Q(eng + 3 * i + 2)), e = code / 10000;
      if (e != 1 && e != 2) continue;
      int number = 0, l = 0;
      EEC4B(code, number, l);
      // The weight is the coarse cluster's number, 0 for a block in none, so the plot is a map of
      // numbers. The 0.001 keeps whole coordinates off the bin edges; 13002 + 10 * e gives 13012
      // or 13022, the two plots reset above.
      HF2(13002 + 10 * e, static_cast<float>(code % 100) + 0.001f, static_cast<float>(code % 10000 / 100) + 0.001f,
          static_cast<float>(number));
    }
    for (int id : {13012, 13022}) HPRINT(id);
  }
}

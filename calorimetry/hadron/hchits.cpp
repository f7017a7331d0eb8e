// The HIT step of HB and HE: tower hits (and the second-amplitude variant)
// from HTRA, strip hits per layer from HSRA; the strip-word decoders of the
// hits and of the strip clustering; the miswired barrel cables.
#include <cmath>
#include <string>
#include <vector>

#include "calorimetry/hadron/hc.hpp"
#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using zebra::bank::iword;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;

using hc::pi;
float positive_phi(float phi) { return phi < 0 ? phi + 2 * pi() : phi; }

struct Twin {
  const char* routine;
  int top_word;   // /RCLINK/
  const char* hh, *th, *h1, *sh;
  int layers, side, first_part, last_part, hot_word;
  void (*unps)(int32_t, float*, int& layer, int& ierr);
};

void hb_unps(int32_t w, float* hit, int& layer, int& ierr) {
  int half = 0, strip = 0;
  HBUNPS(w, half, layer, strip, hit, ierr);
}
void he_unps(int32_t w, float* hit, int& layer, int& ierr) {
  int quad = 0, side = 0, strip = 0;
  HEUNPS(w, quad, side, layer, strip, hit, ierr);
}

const Twin kHB{"HBRHIT", lk::kHB, "HBHH", "HBTH", "HB1H", "HBSH", 9, 1, 1, 24, 4, hb_unps};
const Twin kHE{"HERHIT", lk::kHE, "HEHH", "HETH", "HE1H", "HESH", 8, 2, 25, 32, 5, he_unps};

std::string name_of(int l) { return fortran::hollerith_text(IQ(l - 4)); }

int32_t book(int32_t& sup, int jb, const char* name, int nl, int ndata, int io) {
  int32_t l = 0;
  MZBOOK(ixevent(), l, sup, -jb, name, nl, nl, ndata, io, 0);
  return l;
}

void towers(const Twin& t) {
  const int hh = link(RCLINK.I(t.top_word), 1);
  const int htra = link(RCLINK.I(lk::kDA), 9);
  if (!live(htra)) return REPORT(t.routine, 1, Severity::warning, "HT raw data bank missing");
  if (name_of(htra) != "HTRA")
    return REPORT(t.routine, 2, Severity::warning, "Error in IQIDH(LHTRA) : " + name_of(htra));
  const int rd = link(htra, 1);
  if (!live(link(rd, 1)) || !live(link(rd, 2))) return;
  const int n = nd(link(rd, 1));
  const bool second = live(link(rd, 3));
  int32_t sup = hh;
  book(sup, 1, t.th, 0, 8 * n, 3);
  if (second) {
    sup = link(RCLINK.I(t.top_word), 1);
    book(sup, 2, t.h1, 0, 8 * n, 3);
  }
  const int head = link(RCLINK.I(t.top_word), 1);
  const int th = link(head, 1), h1 = second ? link(head, 2) : 0;
  const int ea = link(link(link(RCLINK.I(lk::kDA), 9), 1), 1);
  const int et = link(link(link(RCLINK.I(lk::kDA), 9), 1), 2);
  const int e1 = second ? link(link(link(RCLINK.I(lk::kDA), 9), 1), 3) : 0;
  int kept = 0;
  for (int i = 1; i <= n; ++i) {
    int side = 0, hw = 0, tower = 0, low = 0, ierr = 0;
    float geom[8] = {};
    HTUNPT(IQ(ea + i), side, hw, tower, low, geom, ierr);
    if (ierr != 0 || side != t.side) continue;
    float adc = 0, e = 0;
    HTCALE(iword(et, i), hw, tower, adc, e);
    if (!(e > 0) || !(adc > 0)) continue;
    geom[4] = adc, geom[5] = e;
    const int o = 8 * kept;
    for (int k = 0; k < 8; ++k) Q(th + o + k + 1) = geom[k];
    if (h1 != 0) {
      const float a2 = static_cast<float>(iword(e1, i));
      for (int k = 0; k < 8; ++k) Q(h1 + o + k + 1) = geom[k];
      Q(h1 + o + 5) = a2;
      Q(h1 + o + 6) = e * (a2 / adc) / 3.8f;
    }
    ++kept;
  }
  for (int j = 1; j <= (second ? 2 : 1); ++j) {
    int32_t l = link(link(RCLINK.I(t.top_word), 1), j);
    if (nd(l) > 8 * kept) MZPUSH(ixstor(), l, 0, 8 * kept - nd(l), "I");
  }
  const int head2 = link(RCLINK.I(t.top_word), 1);
  IQ(head2 + 1) = kept;
  IQ(head2 + 2) = second ? kept : 0;
}

void strips(const Twin& t) {
  const int hsra = link(RCLINK.I(lk::kDA), 10);
  if (!live(hsra)) return REPORT(t.routine, 3, Severity::warning, "HS raw data bank missing");
  if (name_of(hsra) != "HSRA")
    return REPORT(t.routine, 4, Severity::warning, "Error in IQIDH(LHSRA) : " + name_of(hsra));
  const int32_t status = iword(hsra, 4);
  if (status < 0 && (status & 1) == 0)
    return REPORT(t.routine, 5, Severity::warning,
                  fortran::format("Global error bit on: IQ(LHSRA+4)=", fortran::Z(8, static_cast<uint32_t>(status)), ",skipping event"));
  const int container = link(hsra, 2);
  if (!live(container)) return;
  // The hits by layer, in the order of the parts and of their words.
  std::vector<std::vector<float>> hits(static_cast<size_t>(t.layers));
  const int hot = HSCLNK.I(t.hot_word);
  for (int p = t.first_part; p <= t.last_part; ++p) {
    const int words = link(link(container, p), 1);
    for (int i = 1; i <= nd(words); ++i) {
      const int32_t w = IQ(words + i);
      if (HSHOTS(w, hot)) continue;
      float hit[6] = {};
      int layer = 0, ierr = 0;
      t.unps(w, hit, layer, ierr);
      if (ierr != 0 || layer < 1 || layer > t.layers) continue;
      hits[static_cast<size_t>(layer - 1)].insert(hits[static_cast<size_t>(layer - 1)].end(), hit, hit + 6);
    }
  }
  for (int l = 1; l <= t.layers; ++l) {
    const std::vector<float>& v = hits[static_cast<size_t>(l - 1)];
    int32_t sup = link(RCLINK.I(t.top_word), 1);
    const int b = book(sup, 2 + l, t.sh, 0, static_cast<int>(v.size()), 3);
    for (size_t k = 0; k < v.size(); ++k) Q(b + 1 + static_cast<int>(k)) = v[k];
    IQ(link(RCLINK.I(t.top_word), 1) + 2 + l) = static_cast<int>(v.size() / 6);
  }
}

void rhit(const Twin& t) {
  int32_t top = RCLINK.I(t.top_word);
  if (!live(top) || live(link(top, 1))) return;
  const int nh = t.layers + 2;
  book(top, 1, t.hh, nh, nh, 2);
  towers(t);
  strips(t);
}

// The event's experiment and run from the event header.
void experiment_and_run(int& x, int& r) {
  x = hc::header_word(2), r = hc::header_word(3);
}

// A barrel strip number after the miswiring table, for real data.
int rewired(int half, int wedge, int layer, int strip) {
  int x = 0, r = 0;
  experiment_and_run(x, r);
  if (x >= 1000) return strip;
  const int list = HBMISW.I(half + 2 * (wedge - 1) + 48 * (layer - 1));
  if (list < 1 || list > 4) return strip;
  const int first = HBMISW.I(432 + list), count = HBMISW.I(436 + list);
  for (int k = first; k < first + count && k <= 134; ++k) {
    const int o = 440 + 4 * (k - 1);
    if (HBMISW.I(o + 1) == strip && r >= HBMISW.I(o + 3) && r <= HBMISW.I(o + 4)) return HBMISW.I(o + 2);
  }
  return strip;
}

// Fields of a strip word.
struct Fields {
  int detector, half, wedge, quad, segment, layer, strip;
};
Fields split(int32_t w) {
  return {w / (1 << 29), (w % (1 << 29)) / (1 << 27), (w % (1 << 27)) / (1 << 21), (w % (1 << 27)) / (1 << 24),
          (w % (1 << 24)) / (1 << 21), (w % (1 << 21)) / (1 << 16), w % (1 << 16)};
}

bool barrel_ok(const Fields& f) {
  return f.half >= 1 && f.half <= 2 && f.wedge >= 1 && f.wedge <= 24 && f.layer >= 1 && f.layer <= 9;
}
bool endcap_ok(const Fields& f) {
  return f.half >= 1 && f.half <= 2 && f.segment >= 1 && f.segment <= 6 && f.layer >= 1 && f.layer <= 8;
}

float layer_radius(int layer) { return 336.0f + 12.5f * static_cast<float>(layer - 1); }
float layer_z(int layer, int side) {
  const float z = 426.5f + 13.5f * static_cast<float>(layer - 1);
  return side == 1 ? -z : z;
}

void raw_error(const char* routine, int32_t w) {
  REPORT(routine, 2, Severity::error, hc::raw_error("Raw data error: IHSEA=", w));
}

}  // namespace

int hc::header_word(int k) {
  const int rev = RCLINK.I(lk::kREV);
  if (live(rev) && nd(rev) >= k) return IQ(rev + k);
  return CRO.I(cro::header(k));
}

std::string hc::raw_error(const std::string& text, int32_t word) {
  if (word > -10000000 && word < 100000000) return fortran::format(text, fortran::I(8, word));
  return text + std::to_string(word);
}

void HBRHIT() { rhit(kHB); }
void HERHIT() { rhit(kHE); }

void HBUNPS(int32_t ihsea, int& ihalf, int& layer, int& istrip, float* hit, int& ierr) {
  ierr = 1;
  if (ihsea == -1) return REPORT("HBUNPS", 1, Severity::warning, "Phantom HB strip found");
  const Fields f = split(ihsea);
  ihalf = f.half, layer = f.layer, istrip = f.strip;
  if ((f.detector != 1 && f.detector != 2) || !barrel_ok(f)) return raw_error("HBUNPS", ihsea);
  if (f.detector == 2) {
    ierr = 2;
    return;
  }
  istrip = rewired(f.half, f.wedge, f.layer, f.strip);
  float xs = 0;
  int module = 0;
  HBSFXL(f.wedge, f.layer, istrip, xs, module);
  const float r = layer_radius(f.layer);
  const float phiw = (static_cast<float>(f.wedge) - 0.5f) * pi() / 12;
  const float x = r * std::cos(phiw) - xs * std::sin(phiw), y = r * std::sin(phiw) + xs * std::cos(phiw);
  const float phi = positive_phi(std::atan2(y, x)), rho = std::sqrt(x * x + y * y);
  float z1 = 0, z2 = 0;
  HBGETZ(f.half, f.wedge, f.layer, istrip, z1, z2);
  const float h[6] = {std::atan2(r, z1), std::atan2(r, z2), phi, phi, rho, rho};
  for (int k = 0; k < 6; ++k) hit[k] = h[k];
  ierr = 0;
}

void HEUNPS(int32_t ihsea, int& iquad, int& iside, int& layer, int& istrip, float* hit, int& ierr) {
  ierr = 1;
  if (ihsea == -1) return REPORT("HEUNPS", 1, Severity::warning, "Phantom HE strip found");
  const Fields f = split(ihsea);
  iquad = f.quad, iside = f.half, layer = f.layer, istrip = f.strip;
  if (f.detector != 1 && f.detector != 2) return raw_error("HEUNPS", ihsea);
  if (f.detector == 1) {
    ierr = 2;
    return;
  }
  if (!endcap_ok(f)) return raw_error("HEUNPS", ihsea);
  const int n = f.strip + 48 * (f.segment - 1);
  float y = 0, x1 = 0, x2 = 0;
  HESFYM(f.quad, n, y);
  HEGETX(1, f.layer, n, x1, x2);
  if (f.quad == 2 || f.quad == 3) x1 = -x1, x2 = -x2;
  const float z = layer_z(f.layer, f.half);
  const float r1 = std::sqrt(x1 * x1 + y * y), r2 = std::sqrt(x2 * x2 + y * y);
  const float h[6] = {std::atan2(r1, z), std::atan2(r2, z), positive_phi(std::atan2(y, x1)),
                      positive_phi(std::atan2(y, x2)), r1, r2};
  for (int k = 0; k < 6; ++k) hit[k] = h[k];
  ierr = 0;
}

void HBUNPX(int32_t ihsea, int& iwedge, int& ihalf, int& layer, int& istrip, float& x, float& r) {
  istrip = 0;
  if (ihsea == -1) return REPORT("HBUNPX", 1, Severity::warning, "Phantom HB strip found");
  const Fields f = split(ihsea);
  iwedge = f.wedge, ihalf = f.half, layer = f.layer;
  if (f.detector != 1 || !barrel_ok(f)) return raw_error("HBUNPX", ihsea);
  istrip = f.strip;
  int module = 0;
  HBSFXL(f.wedge, f.layer, f.strip, x, module);
  r = layer_radius(f.layer);
}

void HEUNPX(int32_t ihsea, int& iquad, int& iside, int& layer, int& istrip, float& y, float& z) {
  istrip = 0;
  if (ihsea == -1) return REPORT("HEUNPX", 1, Severity::warning, "Phantom HE strip found");
  const Fields f = split(ihsea);
  iquad = f.quad, iside = f.half, layer = f.layer;
  if (f.detector != 2 || !endcap_ok(f)) return raw_error("HEUNPX", ihsea);
  istrip = f.strip + 48 * (f.segment - 1);
  HESFYM(f.quad, istrip, y);
  if (y < 0) istrip = -istrip;
  z = layer_z(f.layer, f.half);
}

void HBMWIN() {
  HBMISW.clear();
  struct Range {
    int read, meant, n, first_run, last_run;
  };
  struct List {
    int half, wedge, layer;
    std::vector<Range> ranges;
  };
  const List lists[4] = {
      {1, 8, 5, {{70, 77, 7, 1000, 1974}, {77, 70, 7, 1000, 1974}}},
      {1, 9, 8, {{71, 94, 7, 1000, 1974}, {94, 71, 7, 1000, 1974}, {78, 86, 8, 1000, 1974}, {86, 78, 8, 1000, 1974}}},
      {1, 11, 1,
       {{41, 73, 8, 1000, 1974}, {49, 65, 8, 1000, 1974}, {65, 49, 8, 1000, 1974}, {74, 42, 8, 1000, 1974},
        {57, 73, 8, 1975, 999999}, {73, 57, 8, 1975, 999999}}},
      {2, 18, 2, {{63, 70, 7, 1000, 999999}, {70, 63, 7, 1000, 999999}, {1, 8, 7, 1975, 999999}, {8, 1, 7, 1975, 999999}}},
  };
  int entry = 0;
  for (int k = 0; k < 4; ++k) {
    const List& l = lists[k];
    HBMISW.I(l.half + 2 * (l.wedge - 1) + 48 * (l.layer - 1)) = k + 1;
    HBMISW.I(433 + k) = entry + 1;
    for (const Range& r : l.ranges)
      for (int i = 0; i < r.n; ++i) {
        const int o = 440 + 4 * entry++;
        HBMISW.I(o + 1) = r.read + i, HBMISW.I(o + 2) = r.meant + i;
        HBMISW.I(o + 3) = r.first_run, HBMISW.I(o + 4) = r.last_run;
      }
    HBMISW.I(437 + k) = entry + 1 - HBMISW.I(433 + k);
  }
}

// PCLID on arbitrary definition rows (block LICCRF of a column-wise ntuple)
// and arbitrary reference and correlation histograms, then PCLIS on a few
// events and PCLIP. The bytes shape a definition near a sound one (all
// zeros give one) and may then overwrite any word of the row; histograms
// may be missing, too fine, of one channel, negative or of any edges. No
// input may crash or hang, and no likelihood may be other than a number.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/blocks.hpp"
#include "fuzz/bytes.hpp"
#include "fuzz/job.hpp"
#include "hbook/hbook.hpp"
#include "physics/wpairs/pc/pc.hpp"

namespace {

std::string sink;

class Bytes : public xtavo_fuzz::InputBytes {
 public:
  using InputBytes::InputBytes;
  float real() { return fortran::as_real(small_real()); }
  // Mostly a small real, sometimes any bit pattern.
  float any_real() { return u8() < 240 ? real() : fortran::as_real(i32()); }
};

const char* const kPool[] = {"A", "B", "C", "D", "S", "ECUT", "undefined", "Q"};
const std::vector<std::string> kNames{"A", "B", "C", "D", "S", "ECUT"};

std::string slot(Bytes& in) {
  const uint8_t b = in.u8();
  std::string s = kPool[b % 8];
  s.resize(31, ' ');
  return s + ((b & 0x10) ? 'F' : ' ');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  xtavo_fuzz::once(xtavo_test::Start::Stores, sink, [] {});
  sink.clear();
  hbook::reset_all();
  HLIMIT(-200000);
  Bytes in(data, size);
  PCLII(25000);

  // The definition row.
  const uint8_t layout = in.u8();
  const int version = layout < 100 ? 2500 : layout < 200 ? 2499 : in.i32();
  const bool cur = version >= 2500;
  int dims[5] = {20, 50, 50, 5, 5};
  if (!cur) dims[0] = 10;
  if (cur)
    for (int& d : dims)
      if (in.u8() >= 200) d = int8_t(in.u8());
  const int nfil = 1 + in.u8() % 3, ncut = in.u8() % 3, nlik = 1 + in.u8() % 4, nspl = in.u8() % 3;
  std::vector<int> ndivs(static_cast<size_t>(nspl));
  int nreg = 1;
  for (int& d : ndivs) nreg *= 1 + (d = in.u8() % 4);
  if (in.u8() >= 230) nreg = int8_t(in.u8());
  const int regs = std::max(1, std::min(nreg, 25));
  std::vector<int32_t> w{version};
  if (cur) w.insert(w.end(), dims, dims + 5);
  w.insert(w.end(), {10000, 100, int(in.u8() % 3), nfil, ncut, 0, nlik, nspl, 0, nreg});
  const int nfilmx = dims[0], ncutmx = dims[1], nlikmx = dims[2], nsplmx = dims[3], ndivmx = dims[4];
  auto pad = [&](size_t to) {
    if (w.size() < to && to < 2000) w.resize(to, 0);
  };
  size_t at = w.size();
  for (int f = 0; f < nfil; ++f) w.push_back(in.u8() % 4);
  pad(at += size_t(std::max(0, nfilmx)));
  for (int c = 0; c < ncut; ++c) w.push_back(fortran::as_int(in.real() - 1.0f));
  pad(at += size_t(std::max(0, ncutmx)));
  for (int c = 0; c < ncut; ++c) w.push_back(fortran::as_int(std::fabs(in.real()) + 1.0f));
  pad(at += size_t(std::max(0, ncutmx)));
  for (int d : ndivs) w.push_back(d);
  pad(at += size_t(std::max(0, nsplmx)));
  const int slots = std::max(0, nsplmx) * std::max(0, ndivmx);
  std::vector<int32_t> bnd(size_t(slots), 0);
  for (int s = 0; s < nspl && s < std::max(0, nsplmx); ++s)
    for (int r = 0; r < ndivs[size_t(s)] && r < ndivmx; ++r)
      bnd[size_t(s + nsplmx * r)] = fortran::as_int(float(r) + 0.5f * in.u8() / 255.0f);
  w.insert(w.end(), bnd.begin(), bnd.end());
  at += size_t(slots);
  for (int g = 0; g < regs; ++g) w.push_back(fortran::as_int(in.u8() / 256.0f));
  pad(at += size_t(slots));
  for (int g = 0; g < regs; ++g) w.push_back(in.u8() < 240 ? 1 + int(in.u8() % nfil) : in.i32());
  pad(at += size_t(slots));
  for (int g = 0; g < regs; ++g) w.push_back(fortran::as_int(in.any_real()));
  pad(at += size_t(slots));
  const int nw = in.u8() < 240 ? regs * nfil : int(in.u16() % 600);
  w.push_back(nw);
  for (int k = 0; k < nw && k < 600; ++k) w.push_back(fortran::as_int(in.u8() < 240 ? 1.0f : in.any_real()));
  for (int k = 0, m = in.u8() % 4; k < m; ++k) {
    const size_t pos = in.u16() % 800;
    pad(pos + 1);
    if (pos < w.size()) w[pos] = in.i32();
  }
  std::string names;
  const int nnames = std::max(0, ncutmx) + std::max(0, nlikmx) + std::max(0, nsplmx);
  for (int k = 0; k < nnames && k < 120; ++k) names += slot(in);

  HBNT(9001, "fuzzed definition", "M");
  HBNAME(9001, "LICCRF", w.data(), "W(" + std::to_string(w.size()) + "):I");
  if (!names.empty()) HBNAMC(9001, "LICCRF", names.data(), "NAMES(" + std::to_string(names.size() / 32) + "):C*32");
  HFNT(9001);

  // Reference and correlation histograms.
  std::vector<float> cont;
  for (int p = 1; p <= regs * nfil; ++p) {
    for (int i = 1; i <= nlik; ++i) {
      const uint8_t mode = in.u8();
      if (mode >= 250) continue;   // missing
      const int nx = mode >= 245 ? 1001 : mode >= 240 ? 1 : 2 + in.u8() % 6;
      const float lo = in.real(), hi = mode == 239 ? lo : lo + std::fabs(in.real()) + 0.25f;
      hbook::book1(10000 + 100 * p + i, "ref", nx, lo, hi, 0.0f);
      cont.assign(size_t(nx), 0.0f);
      for (float& c : cont) c = mode >= 230 ? in.any_real() : float(in.u8() % 16);
      HPAK(10000 + 100 * p + i, cont.data());
    }
    const uint8_t mode = in.u8();
    if (mode >= 250) continue;
    const int need = nlik * (nlik + 1) / 2;
    const int nx = mode >= 240 ? std::max(1, need - 1) : need;
    hbook::book1(10000 + p, "corr", nx, 0.0f, float(nx), 0.0f);
    cont.assign(size_t(nx), 0.0f);
    size_t t = 0;
    for (int i = 0; i < nlik; ++i)
      for (int j = i; j < nlik && t < cont.size(); ++j, ++t)
        cont[t] = i == j ? 1.0f : mode >= 200 ? in.any_real() : (int(in.u8()) - 128) / 300.0f;
    HPAK(10000 + p, cont.data());
  }

  int id = 0, ierr = 0;
  PCLID(9001, int(kNames.size()), kNames.data(), id, ierr);
  for (int ev = 0; ev < 4; ++ev) {
    float x[6];
    for (float& v : x) v = in.u8() < 250 ? in.real() : in.any_real();
    int ipass = 0, ireg = 0;
    float l[3] = {};
    PCLIS(id, x, ipass, ireg, l[0], l[1], l[2], ierr);
    for (float v : l)
      if (!std::isfinite(v)) __builtin_trap();
    if (ipass < -1 || ipass > 1) __builtin_trap();
  }
  PCLIP(id, 6);
  return 0;
}

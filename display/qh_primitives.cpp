// The shapes of the event picture, drawn through the bridge's polylines and
// fill areas into the open structure.
#include "display/qh_primitives.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string_view>

#include "display/qh_bundles.hpp"
#include "display/qh_dispatch.hpp"
#include "bridges/higz_bridge.hpp"
#include "bridges/phigs_bridge.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/framework.hpp"
#include "geant/geant.hpp"
#include "mathlib/mathlib.hpp"
#include "zebra/bank_reads.hpp"

namespace {

std::vector<qhprim::Call>* gRecorder = nullptr;
std::uint64_t* gHash = nullptr;
qhprim::KeptShapes* gKept = nullptr;
bool gShapes = true;  // shapes reach the bridge

void to_bridge(const std::string& op, const std::vector<float>& values);

void record(const char* op, std::vector<float> v, const std::string& text = {}) {
  if (gRecorder) gRecorder->push_back({op, std::move(v), text});
}

// A shape of a kept pass: its points (or values) and the state it is made in.
void keep(const char* op, int n, const float* x, const float* y, const float* z, const std::string* text = nullptr) {
  if (!gKept) return;
  qhprim::KeptShapes& k = *gKept;
  const int first = int(k.values.size());
  for (int i = 0; i < n; ++i) {
    k.values.push_back(x[i]), k.values.push_back(y[i]);
    if (z) k.values.push_back(z[i]);
  }
  int t = -1;
  if (text) t = int(k.texts.size()), k.texts.push_back(*text);
  k.shapes.push_back({op, first, n, t, qhprim::Attributes::now()});
}

// FNV-1a over 32-bit words.
void mix(std::uint32_t w) { *gHash = (*gHash ^ w) * 0x100000001b3ull; }
void mix_text(const char* t, std::size_t n) {
  mix(std::uint32_t(n));
  for (std::size_t k = 0; k < n; ++k) mix(static_cast<unsigned char>(t[k]));
}
// The state an object of the shape takes from the bridges.
enum class Takes { Line3, Marker3, Text3, Text2, Line2, Fill2 };
void mix_state(Takes t) {
  mix(std::uint32_t(gStrnr));
  switch (t) {
    case Takes::Line3:
      mix(std::uint32_t(gElmid)), mix(std::uint32_t(gLcolour)), mix(std::uint32_t(gPltype));
      mix(std::bit_cast<std::uint32_t>(gPlwidth));
      break;
    case Takes::Marker3: mix(std::uint32_t(gPmcolour)), mix(std::bit_cast<std::uint32_t>(gMarkSize)); break;
    case Takes::Text3: mix(std::uint32_t(gTcolour)); break;
    case Takes::Text2:
      mix(std::uint32_t(gTextHalign)), mix(std::uint32_t(gTextValign)), mix(std::uint32_t(gTextColor));
      break;
    case Takes::Line2: mix(std::uint32_t(gLineColor)); break;
    case Takes::Fill2:
      mix(std::uint32_t(gFillColor)), mix(std::uint32_t(gFillStyle)), mix(std::uint32_t(gFillStyleIndex));
      break;
  }
}
void note(const char* op, int n, const float* x, const float* y, const float* z, const std::string& text = {}) {
  if (!gHash) return;
  const std::string_view o(op);
  mix_state(o == "PPL3"  ? Takes::Line3
            : o == "PPM3" ? Takes::Marker3
            : o == "PFA" || o == "IFA" ? Takes::Fill2
            : Takes::Line2);
  mix_text(op, std::char_traits<char>::length(op));
  mix(std::uint32_t(n));
  for (int k = 0; k < n; ++k) {
    mix(std::bit_cast<std::uint32_t>(x[k]));
    mix(std::bit_cast<std::uint32_t>(y[k]));
    if (z) mix(std::bit_cast<std::uint32_t>(z[k]));
  }
  mix_text(text.data(), text.size());
}
void note_values(const std::string& op, const std::vector<float>& v, const std::string& text = {}) {
  if (!gHash) return;
  mix_text(op.data(), op.size());
  mix(std::uint32_t(v.size()));
  for (float f : v) mix(std::bit_cast<std::uint32_t>(f));
  mix_text(text.data(), text.size());
}

std::vector<float> triples(int n, const float* x, const float* y, const float* z) {
  std::vector<float> v;
  for (int k = 0; k < n; ++k) v.insert(v.end(), {x[k], y[k], z[k]});
  return v;
}

bool starts(const std::string& s, const char* p) { return s.compare(0, std::char_traits<char>::length(p), p) == 0; }

// Points kept as x, y, z arrays for the bridge.
struct Path {
  std::vector<float> x, y, z;
  void add(float a, float b, float c) { x.push_back(a), y.push_back(b), z.push_back(c); }
  void add(const float* p) { add(p[0], p[1], p[2]); }
  int n() const { return int(x.size()); }
  void pl() const { qhprim::pl3(n(), x.data(), y.data(), z.data()); }
  void fa() const { qhprim::fa3(n(), x.data(), y.data(), z.data()); }
};

void line(const float* a, const float* b) {
  Path p;
  p.add(a), p.add(b);
  p.pl();
}

void report(const char* routine, int code, Severity severity, const std::string& text) {
  REPORT(routine, code, severity, text);
}

const qhbundles::Applied& attributes() { return qhbundles::applied(); }

}  // namespace

namespace qhprim {

int Call::points() const {
  bool flat = op == "PPL" || op == "PFA" || op == "IPL" || op == "IFA";
  return int(v.size()) / (flat ? 2 : 3);
}

void set_recorder(std::vector<Call>* calls) { gRecorder = calls; }

void set_pass(std::uint64_t* hash, KeptShapes* kept, bool shapes) {
  gHash = hash;
  gKept = kept;
  gShapes = hash ? shapes : true;
}

void pl3(int n, const float* x, const float* y, const float* z) {
  if (gRecorder) record("PPL3", triples(n, x, y, z));
  note("PPL3", n, x, y, z);
  keep("PPL3", n, x, y, z);
  if (gShapes) PPL3(n, x, y, z);
}
void fa3(int n, const float* x, const float* y, const float* z) {
  if (gRecorder) record("PFA3", triples(n, x, y, z));
  note("PFA3", n, x, y, z);
  PFA3(n, x, y, z);  // makes no object
}
void pm3(int n, const float* x, const float* y, const float* z) {
  if (gRecorder) record("PPM3", triples(n, x, y, z));
  note("PPM3", n, x, y, z);
  keep("PPM3", n, x, y, z);
  if (gShapes) PPM3(n, x, y, z);
}
std::vector<float> pairs(int n, const float* x, const float* y) {
  std::vector<float> v;
  for (int k = 0; k < n; ++k) v.insert(v.end(), {x[k], y[k]});
  return v;
}
void pl2(int n, const float* x, const float* y) {
  if (gRecorder) record("PPL", pairs(n, x, y));
  note("PPL", n, x, y, nullptr);
  keep("PPL", n, x, y, nullptr);
  if (gShapes) PPL(n, x, y);
}
void fa2(int n, const float* x, const float* y) {
  if (gRecorder) record("PFA", pairs(n, x, y));
  note("PFA", n, x, y, nullptr);
  keep("PFA", n, x, y, nullptr);
  if (gShapes) PFA(n, x, y);
}
void ipl(int n, const float* x, const float* y) {
  if (gRecorder) record("IPL", pairs(n, x, y));
  note("IPL", n, x, y, nullptr);
  keep("IPL", n, x, y, nullptr);
  if (gShapes) IPL(n, x, y);
}
void ifa(int n, const float* x, const float* y) {
  if (gRecorder) record("IFA", pairs(n, x, y));
  note("IFA", n, x, y, nullptr);
  keep("IFA", n, x, y, nullptr);
  if (gShapes) IFA(n, x, y);
}
void tx3(float x, float y, float z, const float* tdx, const float* tdy, const float* tdz, const std::string& text) {
  const float v[9] = {x, y, z, tdx[0], tdy[0], tdz[0], tdx[1], tdy[1], tdz[1]};
  if (gHash) mix_state(Takes::Text3), note_values("PTX3", std::vector<float>(v, v + 9), text);
  if (gRecorder) record("PTX3", std::vector<float>(v, v + 9), text);
  keep("PTX3", 3, v, v + 3, v + 6, &text);
  if (gShapes) PTX3(x, y, z, tdx, tdy, tdz, text);
}
void tx2(float x, float y, const std::string& text) {
  if (gHash) mix_state(Takes::Text2), note_values("PTX", {x, y}, text);
  if (gRecorder) record("PTX", {x, y}, text);
  keep("PTX", 1, &x, &y, nullptr, &text);
  if (gShapes) PTX(x, y, text);
}

void attr(const std::string& op, std::vector<float> values) {
  note_values(op, values);
  if (gRecorder) record(op.c_str(), values);
  to_bridge(op, values);
}

Attributes Attributes::now() {
  return {gStrnr,      gElmid,      gLcolour,   gPltype,    gPmcolour,  gTcolour,   gPlwidth,       gMarkSize,
          gTextHalign, gTextValign, gTextColor, gLineColor, gFillColor, gFillStyle, gFillStyleIndex};
}
void Attributes::set() const {
  gStrnr = strnr, gElmid = elmid, gLcolour = lcolour, gPltype = pltype, gPmcolour = pmcolour, gTcolour = tcolour;
  gPlwidth = plwidth, gMarkSize = marksize;
  gTextHalign = text_h, gTextValign = text_v, gTextColor = textcolor, gLineColor = linecolor;
  gFillColor = fillcolor, gFillStyle = fillstyle, gFillStyleIndex = fillindex;
}

void KeptShapes::clear() {
  shapes.clear();
  values.clear();
  texts.clear();
}

void replay(const KeptShapes& kept, std::size_t from, std::size_t to) {
  // Kept shapes are the picture's own: none belongs to the axes glyph's view.
  PSVWI(0);
  std::vector<float> x, y, z;
  for (std::size_t i = from; i < to && i < kept.shapes.size(); ++i) {
    const KeptShapes::Shape& s = kept.shapes[i];
    const std::string_view op(s.op);
    const bool flat = op == "PPL" || op == "PFA" || op == "IPL" || op == "IFA" || op == "PTX";
    x.assign(s.n, 0), y.assign(s.n, 0), z.assign(s.n, 0);
    for (int k = 0; k < s.n; ++k) {
      const float* v = &kept.values[s.first + (flat ? 2 : 3) * k];
      x[k] = v[0], y[k] = v[1], z[k] = flat ? 0 : v[2];
    }
    const std::string& text = s.text >= 0 ? kept.texts[s.text] : std::string();
    s.at.set();
    if (op == "PPL3") PPL3(s.n, x.data(), y.data(), z.data());
    else if (op == "PPM3") PPM3(s.n, x.data(), y.data(), z.data());
    else if (op == "PPL") PPL(s.n, x.data(), y.data());
    else if (op == "PFA") PFA(s.n, x.data(), y.data());
    else if (op == "IPL") IPL(s.n, x.data(), y.data());
    else if (op == "IFA") IFA(s.n, x.data(), y.data());
    else if (op == "PTX3" && s.n == 3) {
      // Kept as three triples: (x, tdx0, tdx1), (y, tdy0, tdy1), (z, tdz0, tdz1).
      const float tdx[2] = {y[0], z[0]}, tdy[2] = {y[1], z[1]}, tdz[2] = {y[2], z[2]};
      PTX3(x[0], x[1], x[2], tdx, tdy, tdz, text);
    } else if (op == "PTX" && s.n == 1) PTX(x[0], y[0], text);
  }
}

}  // namespace qhprim

namespace {
// A drawing attribute's value as the integer the bridge takes: a word that
// is no number, or beyond the integer range, held to it.
int whole(float v) { return zebra::bank::int_part(v); }

void to_bridge(const std::string& op, const std::vector<float>& values) {
  const float v = values.empty() ? 0.0f : values[0];
  if (op == "PSICI") PSICI(whole(v));
  else if (op == "PSIS") PSIS(whole(v));
  else if (op == "PSISI") PSISI(whole(v));
  else if (op == "PSLN") PSLN(whole(v));
  else if (op == "PSLWSC") PSLWSC(v);
  else if (op == "PSPLCI") PSPLCI(whole(v));
  else if (op == "PSTXCI") PSTXCI(whole(v));
  else if (op == "PSVWI") PSVWI(whole(v));
  else if (op == "PSPKID") PSPKID(whole(v));
  else if (op == "PPOST" && values.size() == 2) PPOST(whole(values[0]), whole(values[1]), 0.0f);
  else if (op == "ISFAIS") ISFAIS(whole(v));
  else if (op == "ISFACI") ISFACI(whole(v));
  else if (op == "ISPLCI") ISPLCI(whole(v));
  else if (op == "ISLWSC") ISLWSC(v);
  else if (op == "PUPAST") PUPAST(whole(v));
  else if (op == "PUWK") PUWK(whole(v), values.size() > 1 ? whole(values[1]) : 0);
  else if (op == "PSCHUP" && values.size() == 2) PSCHUP(values[0], values[1]);
  else if (op == "PSTXAL" && values.size() == 2) PSTXAL(whole(values[0]), whole(values[1]));
}
}  // namespace

namespace qhprim {

void msg(int wkid, const std::string& text) {
  note_values("PMSG", {float(wkid)}, text);
  record("PMSG", {float(wkid)}, text);
  PMSG(wkid, text);
}

int odat_int(int w) { return (w >= 1 && w <= 147) ? qhflags::odat()[w] : 0; }
float odat_real(int w) { return std::bit_cast<float>(odat_int(w)); }

void box_path(const float in[4][3], const float out[4][3], float* x, float* y, float* z) {
  // 0-3 inner corners, 4-7 outer corners.
  static const int order[16] = {0, 1, 2, 3, 0, 4, 5, 1, 5, 6, 2, 6, 7, 3, 7, 4};
  for (int k = 0; k < 16; ++k) {
    const float* p = order[k] < 4 ? in[order[k]] : out[order[k] - 4];
    x[k] = p[0], y[k] = p[1], z[k] = p[2];
  }
}

}  // namespace qhprim

void QHBOX(float r1, float r2, float th1, float th2, float ph1, float ph2, const std::string& mode) {
  const float th[4] = {th1, th2, th2, th1};
  const float ph[4] = {ph1, ph1, ph2, ph2};
  float in[4][3], out[4][3];
  for (int k = 0; k < 4; ++k) {
    const float st = std::sin(th[k]), ct = std::cos(th[k]), cp = std::cos(ph[k]), sp = std::sin(ph[k]);
    float* p = in[k];
    if (starts(mode, "RXY")) {
      p[0] = r1 * cp, p[1] = r1 * sp, p[2] = r1 * ct / st;
    } else if (starts(mode, "FD")) {
      const float rho = 14.0f + r1 * st;
      p[0] = rho * cp, p[1] = rho * sp, p[2] = r1 * ct;
    } else if (starts(mode, "R")) {
      p[0] = r1 * st * cp, p[1] = r1 * st * sp, p[2] = r1 * ct;
    } else if (starts(mode, "Z")) {
      const float t = st / ct;
      p[0] = r1 * t * cp, p[1] = r1 * t * sp, p[2] = r1;
    } else {
      std::string m4 = mode.substr(0, 4);
      m4.resize(4, ' ');
      report("QHBOX", 1, Severity::warning, "Illegal option " + m4);
      return;
    }
  }
  // The outer corners scale the inner ones about the origin: no cell at R1 0.
  if (r1 == 0) return;
  for (int k = 0; k < 4; ++k)
    for (int c = 0; c < 3; ++c) out[k][c] = in[k][c] * r2 / r1;
  float x[16], y[16], z[16];
  qhprim::box_path(in, out, x, y, z);
  const int ifilbx = qhprim::odat_int(130);
  if (ifilbx == 0) {
    qhprim::pl3(16, x, y, z);
    return;
  }
  const qhbundles::Applied& a = attributes();
  qhprim::attr("PSICI", {float(a.lncoli)});
  qhprim::attr("PSIS", {float(ifilbx)});
  if (ifilbx > 1) qhprim::attr("PSISI", {float(qhprim::odat_int(131))});
  // Faces as positions in the path.
  static const int faces[6][5] = {{1, 2, 3, 4, 5},     {5, 6, 7, 8, 5},   {4, 5, 6, 13, 4},
                                  {11, 12, 13, 14, 11}, {8, 9, 10, 11, 8}, {9, 10, 15, 16, 9}};
  for (const auto& f : faces) {
    float fx[5], fy[5], fz[5];
    for (int k = 0; k < 5; ++k) fx[k] = x[f[k] - 1], fy[k] = y[f[k] - 1], fz[k] = z[f[k] - 1];
    qhprim::fa3(5, fx, fy, fz);
  }
  // The event picture draws no 3-D fill area: without the outline switch the
  // cell keeps its outline in its own line attributes.
  if (qhprim::odat_int(132) == 0) return qhprim::pl3(16, x, y, z);
  int lt = a.lntype, col = a.lncoli, ierr = 0;
  float w = a.lnwdsc;
  QHQPLR("FillBoxLine", lt, w, col, ierr);
  qhprim::attr("PSLWSC", {w});
  qhprim::attr("PSLN", {float(lt)});
  qhprim::attr("PSPLCI", {float(col)});
  qhprim::pl3(16, x, y, z);
  qhprim::attr("PSLWSC", {a.lnwdsc});
  qhprim::attr("PSLN", {float(a.lntype)});
  qhprim::attr("PSPLCI", {float(a.lncoli)});
}

void QHBOX1(float x1, float y1, float z1, float x2, float y2, float z2) {
  qhprim::attr("PSICI", {float(attributes().lncoli)});
  const float fx[5] = {x1, x2, x2, x1, x1}, fy[5] = {y1, y1, y2, y2, y1}, fz[5] = {z1, z1, z1, z1, z1};
  qhprim::fa3(5, fx, fy, fz);
  if (z2 == z1) return;
  const float x[12] = {x1, x1, x2, x2, x2, x2, x2, x2, x1, x1, x1, x1};
  const float y[12] = {y1, y1, y1, y1, y1, y2, y2, y2, y2, y2, y2, y1};
  const float z[12] = {z1, z2, z2, z1, z2, z2, z1, z2, z2, z1, z2, z2};
  qhprim::pl3(12, x, y, z);
}

void QHBOX2(float r, float th, float ph, float size) {
  float s, cap = 1.0f;
  const char* mode = "R   ";
  if (size > 9999.0f) {
    s = (size - 9999.0f) / 2, cap = 0.6f;
  } else if (size >= 0) {
    s = size / 2;
  } else {
    s = -size / 2, mode = "FD  ";
  }
  const float h = std::min(r / 2, s);
  // A cell of no depth or at no distance has no angular extent.
  const float dth = r > 0 ? std::min({h / r, th, 3.14159f - th}) : 0.0f;
  const float rs = r * std::sin(th);
  const float dph = rs > 0 ? std::min(h / rs, cap) : cap;
  QHBOX(r - h, r + h, th - dth, th + dth, ph - dph, ph + dph, mode);
}

void QHBX3D(float* x, float* y, float* z, float a, float b, float c) {
  const float in[4][3] = {{-b / 2, 0, -a / 2}, {-b / 2, 0, a / 2}, {b / 2, 0, a / 2}, {b / 2, 0, -a / 2}};
  float out[4][3];
  for (int k = 0; k < 4; ++k) out[k][0] = in[k][0], out[k][1] = in[k][1] + c, out[k][2] = in[k][2];
  qhprim::box_path(in, out, x, y, z);
}

void QHCROS(const float* p, float dth, float dph, const std::string& mode) {
  const float r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
  if (r == 0) return;
  const float rho = std::sqrt(p[0] * p[0] + p[1] * p[1]);
  const float th = std::acos(std::clamp(p[2] / r, -1.0f, 1.0f));
  const float ph = std::atan2(p[1], p[0]);
  const bool plane = starts(mode, "Z"), cyl = starts(mode, "RXY");
  auto at = [&](float t, float f, float* q) {
    if (plane) {
      const float rt = p[2] * std::tan(t);
      q[0] = rt * std::cos(f), q[1] = rt * std::sin(f), q[2] = p[2];
    } else if (cyl) {
      q[0] = rho * std::cos(f), q[1] = rho * std::sin(f), q[2] = rho / std::tan(t);
    } else {
      q[0] = r * std::sin(t) * std::cos(f), q[1] = r * std::sin(t) * std::sin(f), q[2] = r * std::cos(t);
    }
  };
  float a[3], b[3];
  if (dth <= 0.5f) {
    at(th + dth, ph, a), at(th - dth, ph, b);
    line(a, b);
  }
  if (dph <= 0.5f) {
    at(th, ph + dph, a), at(th, ph - dph, b);
    line(a, b);
  }
}

void QHDCNV(float a, float b, float c, float* w) {
  float u[3] = {c - b, a - c, b - a};
  float v[3] = {b * b + c * c - c * a - b * a, c * c + a * a - b * a - b * c, b * b + a * a - c * a - b * c};
  const float nu = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  const float nv = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (nu > 0 && nv > 0) {
    for (int k = 0; k < 3; ++k) w[k] = u[k] / nu, w[k + 3] = v[k] / nv;
    return;
  }
  // Three equal components: the direction is along (1, 1, 1) (or none);
  // two fixed unit vectors across it.
  const float s2 = std::sqrt(0.5f), s6 = 1 / std::sqrt(6.0f);
  const float sign = (a < 0) ? -1.0f : 1.0f;
  w[0] = s2, w[1] = -s2, w[2] = 0;
  w[3] = sign * s6, w[4] = sign * s6, w[5] = -2 * sign * s6;
}

void QHARRO(const float* tail, const float* dir, float len) {
  float w[6];
  QHDCNV(dir[0], dir[1], dir[2], w);
  float h[3], hb[3], up[3], um[3], wp[3], wm[3];
  for (int k = 0; k < 3; ++k) {
    h[k] = tail[k] + len * dir[k];
    hb[k] = h[k] - 0.2f * len * dir[k];
    up[k] = hb[k] + len / 20 * w[k], um[k] = hb[k] - len / 20 * w[k];
    wp[k] = hb[k] + len / 20 * w[k + 3], wm[k] = hb[k] - len / 20 * w[k + 3];
  }
  Path a, b, c;
  a.add(tail), a.add(h), a.add(up);
  b.add(um), b.add(h), b.add(wp);
  c.add(wm), c.add(h);
  a.pl(), b.pl(), c.pl();
}

void QHELL(float yc, float ry, float xc, float rx, float* x, float* y) {
  for (int i = 1; i <= 10; ++i) {
    const float t = 0.3141592f * float(i);
    x[i - 1] = xc + rx * std::cos(t), y[i - 1] = yc + ry * std::sin(t);
    x[i + 9] = xc - rx * std::cos(t), y[i + 9] = yc - ry * std::sin(t);
  }
  x[20] = x[0], y[20] = y[0];
}

void QHELL3(const float* c, const float* e) {
  float m[6] = {e[0], e[1], e[2], e[3], e[4], e[5]};
  float wr[3], zr[9];
  // A matrix or centre with a non-number has no axes to draw.
  bool finite = std::isfinite(c[0]) && std::isfinite(c[1]) && std::isfinite(c[2]);
  for (float v : m) finite = finite && std::isfinite(v);
  if (!finite) {
    report("QHELL3", 1, Severity::error, "Can't diagonalize vertex error matrix.");
    return;
  }
  for (int pass = 0;; ++pass) {
    // Column order: (1,1) (2,1) (3,1) (1,2) ...
    const float ar[9] = {m[0], m[1], m[3], m[1], m[2], m[4], m[3], m[4], m[5]};
    float work[3];
    int ierr = 0;
    EISRS1(3, 3, ar, wr, zr, ierr, work);
    if (ierr != 0) {
      report("QHELL3", 1, Severity::error, "Can't diagonalize vertex error matrix.");
      return;
    }
    for (int k = 0; k < 3; ++k) {
      float* v = zr + 3 * k;
      const float n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      if (n > 0)
        for (int i = 0; i < 3; ++i) v[i] /= n;
    }
    if (wr[0] >= 0 && wr[1] >= 0 && wr[2] >= 0) break;
    report("QHELL3", 2, Severity::warning, "Vertex error matrix has -ve e-values ");
    if (pass > 0 || (m[3] == 0 && m[4] == 0)) return;
    m[3] = m[4] = 0;
    report("QHELL3", 3, Severity::warning, "Trying again with z-correlations turned off");
  }
  const float s[3] = {std::sqrt(wr[0]), std::sqrt(wr[1]), std::sqrt(wr[2])};
  const float* ev[3] = {zr, zr + 3, zr + 6};
  // (cosine axis, sine axis) of the three ellipses.
  const int pairs[3][2] = {{0, 1}, {0, 2}, {2, 1}};
  const float step = 2 * fortran::pi<float> / 40;
  for (const auto& pr : pairs) {
    Path p;
    for (int k = 0; k <= 40; ++k) {
      const float ct = std::cos(step * float(k)), st = std::sin(step * float(k));
      float q[3];
      for (int i = 0; i < 3; ++i) q[i] = c[i] + s[pr[0]] * ct * ev[pr[0]][i] + s[pr[1]] * st * ev[pr[1]][i];
      p.add(q);
    }
    p.pl();
    p.fa();
  }
}

void QHCRCZ(float r, float x0, float y0, float z) {
  Path p;
  const float step = fortran::pi<float> / 2 / 15;
  for (int i = 1; i <= 61; ++i) p.add(x0 + r * std::cos(step * float(i)), y0 + r * std::sin(step * float(i)), z);
  p.pl();
}

void QHCYL(float x0, float y0, float z0, float r, float dr, float len, int n) {
  const float radii[2] = {r, r + dr};
  for (float zc : {z0 + len / 2, z0 - len / 2})
    for (float rr : radii) QHCRCZ(rr, x0, y0, zc);
  if (n <= 0) return;
  for (float rr : radii)
    for (int k = 0; k < n; ++k) {
      const float a = float(k) * (360.0f / float(n)) * 0.01745331f;
      const float top[3] = {x0 + rr * std::cos(a), y0 + rr * std::sin(a), z0 + len / 2};
      const float bottom[3] = {top[0], top[1], z0 - len / 2};
      line(top, bottom);
    }
}

void QHCONE(float alpha, float theta, float phi, float len, const float* apex) {
  const float ct = std::cos(theta), st = std::sin(theta), cp = std::cos(phi), sp = std::sin(phi);
  float rim[21][3];
  for (int i = 0; i < 21; ++i) {
    const float t = float(i) * 2 * fortran::pi<float> / 20;
    const float lx = len * std::sin(alpha) * std::cos(t), ly = len * std::sin(alpha) * std::sin(t);
    const float lz = len * std::cos(alpha);
    // About y by theta, then about z by phi.
    const float x1 = lx * ct + lz * st, z1 = -lx * st + lz * ct;
    rim[i][0] = x1 * cp - ly * sp + apex[0];
    rim[i][1] = x1 * sp + ly * cp + apex[1];
    rim[i][2] = z1 + apex[2];
  }
  for (int i = 1; i < 21; ++i) {
    Path p;
    p.add(apex), p.add(rim[i - 1]), p.add(rim[i]), p.add(apex);
    p.pl();
  }
}

void GPP3(int n, const float* x, const float* y, const float* z, float len) {
  qhprim::attr("PSPLCI", {float(attributes().mkcoli)});
  qhprim::attr("PSLN", {1});
  for (int k = 0; k < n; ++k) {
    const float rho = std::sqrt(x[k] * x[k] + y[k] * y[k]);
    const float d1 = rho - len / 2, d2 = rho + len / 2;
    // A point on the beam line, or as close as half a tick, has no tick.
    if (rho == 0 || d1 == 0 || d2 == 0) continue;
    const float f1 = rho / d1, f2 = rho / d2;
    const float a[3] = {x[k] * f1, y[k] * f1, z[k] * f1}, b[3] = {x[k] * f2, y[k] * f2, z[k] * f2};
    line(a, b);
  }
}

void QHBSHP(float r1, float r2, float angdeg, float halfz) {
  const float a = angdeg * 3.1412f / 180;
  const float sa = std::sin(a), ca = std::cos(a);
  for (float s : {-1.0f, 1.0f}) {
    if (r2 != 0) {
      Path p;
      p.add(s * r1 * sa, r1 * ca, halfz);
      p.add(s * r2 * sa, r2 * ca, halfz);
      p.add(s * r2 * sa, r2 * ca, -halfz);
      p.add(s * r1 * sa, r1 * ca, -halfz);
      p.add(s * r1 * sa, r1 * ca, halfz);
      p.pl();
    } else {
      const float t[3] = {s * r1 * sa, r1 * ca, halfz}, b[3] = {t[0], t[1], -halfz};
      line(t, b);
    }
  }
}

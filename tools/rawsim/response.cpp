// The vertex-chamber hit calibration's relations (clock, t0, time to
// distance, second hits, z from raw Z) and their inverses.
#include <algorithm>
#include <cmath>

#include "fortran/intrinsics.hpp"
#include "tools/rawsim/rawsim.hpp"

namespace rawsim {

CvResponse::CvResponse(const CvCalib &cal, int header1) : cal_(cal), header1_(header1), ztab_(648), zdone_(648, 0) {
  if (cal_.nlinks >= 25 && cal_.has(25) && cal_.np(25) == 38) {
    for (int k = 1; k <= 38; ++k) dr2h_[static_cast<size_t>(k)] = cal_.par(25, 1, 1, k);
    dr2h_on_ = true;
  }
  if (cal_.nlinks < 19 || !cal_.has(19)) return;
  auto &p = t2h_;
  int np = std::min(cal_.np(19), 30);
  for (int k = 1; k <= np; ++k) p[static_cast<size_t>(k)] = cal_.par(19, 1, 1, k);
  if (np == 8) {
    std::array<double, 9> o{};
    for (size_t k = 1; k <= 8; ++k) o[k] = p[k];
    p[1] = o[8], p[2] = 1.0, p[3] = o[1], p[4] = o[2], p[5] = o[7], p[6] = o[3], p[7] = o[4], p[8] = o[5], p[9] = o[6];
  }
  t2h_on_ = p[7] != 0 && p[9] != 0;
}

int CvResponse::drift_sign(int S, int w, int side) const {
  double stagger = cal_.par(4, S, w, 1) + cal_.par(4, S, w, 2);
  int s = stagger >= 0 ? 1 : -1;
  return side == 1 ? s : -s;
}

int CvResponse::side_for(int S, int w, double d) const {
  int want = d >= 0 ? 1 : -1;
  return drift_sign(S, w, 1) == want ? 1 : 2;
}

double CvResponse::clock(int S, int w) const { return cal_.par(10, S, w, 1); }

double CvResponse::t0(int S, int w) const {
  if (cal_.nlinks >= 19 && cal_.has(16) && cal_.has(17) && cal_.has(18))
    return cal_.par(16, S, w, 1) + cal_.par(17, S, w, 1) + cal_.par(18, S, w, 1);
  int k = header1_ == 2 ? 3 : header1_ == 4 ? 2 : header1_ == 5 ? 4 : 1;
  return cal_.par(11, S, w, 1) + cal_.par(12, S, w, k);
}

double CvResponse::sigd(int S, int w, double d) const {
  double a = 1.55, b = 0.55, c = 1.18;
  if (cal_.np(6) >= 9) a = cal_.par(6, S, w, 7), b = cal_.par(6, S, w, 8), c = cal_.par(6, S, w, 9);
  if (d < b) return 1 + std::pow((b - d) / (d + b / std::pow(a - 1, 0.4)), 2.5);
  return 1 + (d - b) * (c - 1) / (1.5 - b);
}

double CvResponse::mhr(int S, int w, int hitno) const {
  if (hitno <= 1) return 1.0;
  return cal_.np(6) > 4 ? cal_.par(6, S, w, 5) : 1.5;
}

double CvResponse::distance(int S, int w, int side, double t, int hitno, double *err) const {
  double r = side == 1 ? cal_.par(6, S, w, 1) : cal_.par(6, S, w, 2);
  int np = cal_.np(13);
  double d = 0, e = 0;
  if (np == 1) {
    double v = cal_.par(13, S, w, 1);
    if (t > 0) {
      d = t * v;
      if (err) e = r * v * sigd(S, w, d) * mhr(S, w, hitno);
    } else if (t >= -5 && err) {
      e = std::max(3 * r, std::fabs(t)) * v * sigd(S, w, 0) * mhr(S, w, hitno);
    }
  } else if (np == 7) {
    double p[8];
    for (int k = 1; k <= 7; ++k) p[k] = cal_.par(13, S, w, k);
    double v = p[1], A = p[side + 2], B = p[side + 4];
    if (t > 0) {
      double x = B * std::pow(t, p[2]);
      d = x < 50 ? v * t + A * (1 - std::exp(-x)) : v * t + A;
      if (err) e = v * r * sigd(S, w, d) * mhr(S, w, hitno);
    } else if (t >= -5 && err) {
      e = v * std::max(3 * r, std::fabs(t)) * sigd(S, w, 0) * mhr(S, w, hitno);
    }
  }
  if (err) *err = e;
  return d;
}

double CvResponse::second_hit(int tdc, int tdcprev, int adc, int adcprev) const {
  if (dr2h_on_) {
    const double *p = dr2h_.data();
    double D = tdc - tdcprev;
    if (D < 0) return 0;
    double u = D / 100, q = (adcprev + 0.5) / 100;
    double P = p[1] + u * (p[2] + u * (p[3] + u * (p[4] + u * (p[5] + u * p[6]))));
    double Q;
    if (fortran::nint(adcprev) <= fortran::nint(p[32]))
      Q = p[7] + p[8] * q + p[9] * q * q;
    else if (fortran::nint(adcprev) <= fortran::nint(p[33]))
      Q = (p[10] + q * (p[11] + q * (p[12] + q * (p[13] + q * p[14])))) * std::exp(-p[15] * q) +
          (p[16] + q * (p[17] + q * (p[18] + q * (p[19] + q * p[20])))) * std::exp(-p[21] * q);
    else
      Q = p[22];
    long k = fortran::nint(adc);
    double H;
    if (k == fortran::nint(p[34]))
      H = p[23];
    else if (k <= fortran::nint(p[35]))
      H = p[24];
    else if (k <= fortran::nint(p[36]))
      H = p[25];
    else {
      double y = adc + 0.5 - p[28];
      H = y < 0 ? p[29] : p[29] + p[26] * std::tanh(y / p[27]);
    }
    double K = (fortran::nint(p[37]) <= k && k <= fortran::nint(p[38])) ? p[30] + p[31] * (adc + 0.5) / 100 : 0;
    return -(H + K + Q + P);
  }
  if (!t2h_on_) return 0;
  const double *p = t2h_.data();
  double A = adc >= p[1] ? p[1] : adc, B = adcprev, D = tdc - tdcprev;
  double r = (std::exp(D / p[9]) + p[8]) * (p[6] - std::exp(B / p[7])) * (p[3] + p[4] * A + p[5] * A * A) * p[2];
  if (p[10] < D && D <= p[11] && p[12] < B && B <= p[13] && p[14] < A && A <= p[15]) r += p[16];
  if (p[17] < D && D <= p[18] && p[19] < B && B <= p[20] && p[21] < A && A <= p[22]) r += p[23];
  if (p[24] < D && D <= p[25] && p[26] < B && B <= p[27] && p[28] < A && A <= p[29]) r += p[30];
  return r;
}

double CvResponse::distance_of_tdc(int S, int w, int side, int tdc, int hitno, int adc, int tdcprev,
                                   int adcprev) const {
  double t = tdc * clock(S, w) - t0(S, w);
  double d = distance(S, w, side, t, hitno, nullptr);
  if (hitno >= 2) d += second_hit(tdc, tdcprev, adc, adcprev);
  return d;
}

int CvResponse::tdc_for(int S, int w, int side, double dabs, int hitno, int adc, int tdcprev, int adcprev) const {
  double ck = clock(S, w), tz = t0(S, w);
  if (ck <= 0) return 0;
  // The relation rises with time: bisection on the drift time, then the
  // nearest count among the neighbours (the correction of a later hit moves
  // slowly with the count).
  // The relation's constants of the wire, once: distance() without its
  // error, term for term.
  const int np = cal_.np(13);
  double p[8] = {};
  if (np == 1) p[1] = cal_.par(13, S, w, 1);
  if (np == 7)
    for (int k = 1; k <= 7; ++k) p[k] = cal_.par(13, S, w, k);
  auto dist = [&](double t) {
    double d = 0;
    if (np == 1) {
      if (t > 0) d = t * p[1];
    } else if (np == 7) {
      const double v = p[1], A = p[side + 2], B = p[side + 4];
      if (t > 0) {
        double x = B * std::pow(t, p[2]);
        d = x < 50 ? v * t + A * (1 - std::exp(-x)) : v * t + A;
      }
    }
    return d;
  };
  auto f = [&](double t) {
    int tdc = static_cast<int>(std::lround((t + tz) / ck));
    return dist(t) + (hitno >= 2 ? second_hit(tdc, tdcprev, adc, adcprev) : 0);
  };
  double lo = 0, hi = 4096 * ck;
  for (int i = 0; i < 32; ++i) {
    double m = (lo + hi) / 2;
    (f(m) < dabs ? lo : hi) = m;
  }
  int best = static_cast<int>(std::lround((lo + tz) / ck));
  double bd = 1e30;
  int c0 = best;
  // Counts of equal distance (all times at or before t0 give 0): the one
  // nearest the time found.
  for (int k = c0 - 3; k <= c0 + 3; ++k) {
    // distance_of_tdc(S, w, side, k, ...)
    double dk = dist(k * ck - tz);
    if (hitno >= 2) dk += second_hit(k, tdcprev, adc, adcprev);
    double dd = std::fabs(dk - dabs);
    if (dd < bd || (dd == bd && std::abs(k - c0) < std::abs(best - c0))) bd = dd, best = k;
  }
  return best;
}

double CvResponse::z_of_raw(int S, int w, double r) const {
  double E1 = cal_.par(2, S, w, 1), E2 = cal_.par(2, S, w, 2);
  int np = cal_.np(8);
  if (np >= 2 && np <= 6) {
    double c1 = cal_.par(8, S, w, 1), c2 = cal_.par(8, S, w, 2), c3 = cal_.par(8, S, w, 3), c4 = cal_.par(8, S, w, 4);
    return c1 + c2 * r + c3 * r * r + c4 * r * r * r * r;
  }
  if (np < 7) return 0;
  np = std::min(np, 15);
  // The fit's range in raw counts; a damaged constant is held to 0..63.
  auto raw_count = [](double v) { return v == v ? static_cast<int>(std::clamp(v, 0.0, 63.0)) : 0; };
  int L = raw_count(cal_.par(8, S, w, 2)), U = raw_count(cal_.par(8, S, w, 3));
  auto P = [&](double x) {
    double s = 0, xp = 1;
    for (int k = 4; k <= np; ++k) s += cal_.par(8, S, w, k) * xp, xp *= x;
    return s;
  };
  double ZL = P(L), ZU = P(U);
  int n = static_cast<int>(r);
  if (n >= L && n <= U) return P(r);
  if (n < L) {
    if (E2 <= ZL) return ZL;
    return E2 + (L != 0 ? (ZL - E2) / (double(L) * L) : 0) * r * r;
  }
  if (ZU <= E1) return ZU;
  return E1 + (U != 63 ? (ZU - E1) / ((63.0 - U) * (63.0 - U)) : 0) * (63 - r) * (63 - r);
}

int CvResponse::raw_for(int S, int w, double z) const {
  size_t i = static_cast<size_t>(CvGeometry::index(S, w));
  if (!zdone_[i]) {
    for (int k = 0; k <= 63; ++k) ztab_[i][static_cast<size_t>(k)] = z_of_raw(S, w, k);
    zdone_[i] = 1;
  }
  int best = 0;
  double bd = 1e30;
  for (int k = 0; k <= 63; ++k) {
    double dd = std::fabs(ztab_[i][static_cast<size_t>(k)] - z);
    if (dd < bd) bd = dd, best = k;
  }
  return best;
}

double CvResponse::sigma_z(int S, int w, int side) const {
  return side == 1 ? cal_.par(6, S, w, 3) : cal_.par(6, S, w, 4);
}

}  // namespace rawsim

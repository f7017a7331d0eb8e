#pragma once
// Charges of simulated jet-chamber digits: the mean energy loss of the
// particle, the sample length of the crossing and Landau-like fluctuations.
#include "tools/rawsim/rawsim.hpp"

namespace rawsim {

// Parameters of the expected-loss curve (Bethe-Bloch form with a density
// term): prefactor, constant, density-term knee and strength, scale of the
// squared charge and velocity term, momentum scale, extra power of 1/beta.
struct JcLossCurve {
  double c1 = 0.472726, c2 = 11.62683, c3 = 2.262988, c4 = 0.159558, c5 = 1.0, c6 = 1.171145, c7 = 0.46092;
};

// Expected truncated-mean loss of a particle of momentum p (GeV), mass m
// (GeV) and charge q (e), in the units of the dE/dx processor; 0 when it
// cannot be formed.
double jc_expected_loss(double p, double m, double q, const JcLossCurve &c = {});

// Sample-length factor of a crossing in sector s: 1 / (sin(theta) x the
// cosine between the transverse direction and the normal of the cell's
// drift boundaries), held to at most kJcMaxSample.
constexpr double kJcMaxSample = 20.0;
double jc_sample_factor(const Vec3 &dir, int sector, double alpha);

// The dip dependence of the gas gain, as a polynomial in |cos(theta)|.
double jc_dip_gain(double abs_costh);

// One fluctuation of a sample around a truncated mean of 1, from a standard
// normal number g: a Moyal-shaped variable (long upper tail) whose 70 %
// truncated mean over 159 samples spreads by kJcTruncWidth.
constexpr double kJcTruncWidth = 0.02567;
double jc_fluctuation(double g);

// Digit charge in counts (1 to 4095) of a crossing with direction dir in
// sector s by a particle of momentum p, mass m and charge q; smear = false
// gives the mean. qscale: counts per unit of loss at the reference sample
// length, alpha: the drift angle. clamped is set when the charge hit 4095.
int jc_digit_charge(double p, double m, double q, const Vec3 &dir, int sector, double alpha, double qscale,
                    bool smear, double g, bool *clamped = nullptr);

}  // namespace rawsim

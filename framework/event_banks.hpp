// The word layouts of the event banks that packages other than their
// writer read, named once here, below every writer and reader: data word k
// of the bank at L is IQ(L + k) (Q(L + k) for a real word), link j is
// LQ(L - j). The banks hang from the event tree's /RCLINK/ words (lk::).
#pragma once

#include "framework/blocks.hpp"

// The links of the central-detector bank CD (/RCLINK/ word lk::kCD) to its
// packages' top banks, whose addresses /RCLINK/ keeps from word lk::kCDLinks.
namespace cdlink {
constexpr int of(int word) { return word - lk::kCDLinks + 1; }
constexpr int kCV = of(lk::kCV), kCJ = of(lk::kCJ), kCZ = of(lk::kCZ), kCT = of(lk::kCT), kCF = of(lk::kCF),
              kCX = of(lk::kCX), kSI = of(lk::kSI), kCS = of(lk::kCS);
}  // namespace cdlink

// ---- central tracks: the CT set, and the CF set of generated particles ----

// CTTS (CFTS), the track summary at link i of the CT (CF) top bank, whose
// word 1 is the number of tracks: 48 words, 1-10 INTEGER, 11-48 REAL.
namespace ctts {
constexpr int kTopCount = 1;  // word 1 of the top bank
constexpr int kWords = 48, kLinks = 5;
// Word 1, the detectors of the track, one decimal digit each: units the CV
// track (1-3), tens the single CV hits (10, 20), hundreds CJ (100),
// thousands CZ (1000, 2000), ten-thousands the number of silicon hits.
constexpr int kCode = 1;
// Word 2, the pieces matched: CV track + 100 CV hit set + 10000 CJ track
// + 1000000 CZ segment.
constexpr int kSub = 2;
constexpr int kFit = 3;       // the fit code (kFailed: no fit)
constexpr int kNhit = 4;      // hits in the hit list
constexpr int kNcv = 5;       // 100 stereo + axial CV hits
constexpr int kNcj = 6, kNcz = 7;
constexpr int kParticle = 8;  // CF: the generator's particle code
constexpr int kPattern = 9, kDone = 10;
// The helix (kappa, phi0, d0, tan lambda, z0) and its packed covariance.
constexpr int kHelix = 11, kKappa = 11, kPhi0 = 12, kD0 = 13, kTanl = 14, kZ0 = 15;
constexpr int kCov = 16, kVarPhi0 = 18, kVarTanl = 25;  // 15 words
constexpr int kChiXY = 31, kChiZ = 32, kChi3 = 33;
constexpr int kPx = 34, kPy = 35, kPz = 36, kE = 37, kP = 38, kPt = 39, kCharge = 40;
constexpr int kZfit = 41;  // 5 words: the z fit before any z constraint
// The match log-likelihoods CJ-CV axial, CJ-CV stereo and CJ-CZ (999.0 none).
constexpr int kQualCV = 46, kQualCW = 47, kQualCZ = 48;
constexpr int kFailed = -512;
// The CJ track of word kSub, and the silicon hits of word kCode.
constexpr int cj_track(int sub) { return (sub % 1000000) / 10000; }
constexpr int silicon_hits(int code) { return (code / 10000) % 10; }
// Links: the hit list (CTTH), the residuals (CTTR), the extrapolation to
// the outer detectors (CTTX), the identification (CTTI) and the
// extrapolation points (CTTE).
constexpr int kLinkTH = 1, kLinkTR = 2, kLinkTX = 3, kLinkTI = 4, kLinkTE = 5;
}  // namespace ctts

// CTTH, the hit list: word k the code of hit k (CV hits first, then CJ,
// then CZ; ct::hit_code); links 1-3 the banks of the hits' x, y and z.
namespace ctth {
constexpr int kLinkX = 1, kLinkY = 2, kLinkZ = 3;
}  // namespace ctth

// CTTR, the residuals: links 1-2 the banks of the hits' r-phi and s-z
// residuals (word k hit k).
namespace cttr {
constexpr int kLinkRphi = 1, kLinkSz = 2;
}  // namespace cttr

// CTTX, the track at its first hit and where it leaves the central
// detector: 17 words, 1-2 INTEGER (word 1 is 1), 3-17 REAL; the point, the
// unit direction and the momentum at each place, and the x-y arc length
// from the point of closest approach to the outer point.
namespace cttx {
constexpr int kWords = 17;
constexpr int kExit = 2;  // the outer point's search code, 0 none (words 10-17 unset)
constexpr int kFirstPoint = 3, kFirstDir = 6, kFirstP = 9;
constexpr int kOutPoint = 10, kOutDir = 13, kOutP = 16, kOutArc = 17;
constexpr int kLinkErrors = 1;  // CTXE
}  // namespace cttx

// CTXE, the 6 x 6 error matrices (packed lower triangles, 21 REAL words) of
// the two states of CTTX.
namespace ctxe {
constexpr int kWords = 42;
constexpr int kFirst = 1, kOut = 22;
}  // namespace ctxe

// CTTI (CFTI), the identification: words 2-5 (INTEGER) the status bits of
// the TOF, electromagnetic, hadron and muon associations, 6-10 the numbers
// of TOF, presampler, electromagnetic, hadron and muon associations, 11-13
// (REAL) the muon weights. Links: the dE/dx (CTDE), the TOF associations,
// the electromagnetic header (its links 1 the cluster, 2 the presampler
// associations), the hadron and the muon associations.
namespace ctti {
constexpr int kStatusTof = 2, kStatusEm = 3, kStatusHadron = 4, kStatusMuon = 5;
constexpr int kNtof = 6, kNpres = 7, kNecal = 8, kNhcal = 9, kNmuon = 10;
constexpr int kMuonWeights = 11;  // 3 words
constexpr int kLinkDedx = 1, kLinkTof = 2, kLinkEm = 3, kLinkHadron = 4, kLinkMuon = 5;
constexpr int kEmLinkCluster = 1, kEmLinkPres = 2;  // links of the electromagnetic header
}  // namespace ctti

// CTDE (CFDE), the energy loss at link 1 of CTTI: words 1-8 and 14 REAL,
// 9-13 INTEGER.
namespace ctde {
constexpr int kDedx = 1, kError = 2, kHits = 3;
constexpr int kWeights = 4;  // 5 words: p, K, pi, mu, e
constexpr int kCalib = 9;    // 4 words: the constants' identification
constexpr int kApplied = 13, kOccupancy = 14;
}  // namespace ctde

// An association record (7 REAL words) in the chains of CTTI: words 1-4
// the angle differences and their errors, 5-6 words of the object, 7 the
// weight. Link 1 the object, link 2 the extrapolation point; the
// calorimeters' records have three links, 1 the object (2 a merged
// electromagnetic cluster) and 3 the point.
namespace ctas {
constexpr int kWords = 7;
constexpr int kDTheta = 1, kThetaError = 2, kDPhi = 3, kPhiError = 4, kWeight = 7;
constexpr int kLinkObject = 1, kLinkPoint = 2;
constexpr int kCaloLinks = 3, kCaloLinkMerged = 2, kCaloLinkPoint = 3;
}  // namespace ctas

// CTTE (CFTE), the extrapolation points: the chain of points at its link 1.
namespace ctte {
constexpr int kLinkPoints = 1;
}  // namespace ctte

// An extrapolation point (CTEX, CFEX: 17 REAL words but 1) in the chain of
// CTTE: the detector it is on, the track's state there and its errors.
namespace ctex {
constexpr int kWords = 17;
constexpr int kDetector = 1;  // Hollerith: "EB  ", "HB  ", "ME  ", ...
constexpr int kCode = 2, kPoint = 3, kMomentum = 6, kCharge = 9, kMass = 10, kTof = 11, kThick = 12, kPath = 13;
constexpr int kVarAngle = 14, kVarPos = 15, kCovAngPos = 16;
}  // namespace ctex

// A TOF counter hit in the chain at link 1 of TB (/RCLINK/ word lk::kTB):
// word 2 its flag (INTEGER), the angles with their errors, the time and
// its error, the multiplicity and its error, and the theta difference of
// the favoured and the unfavoured solution.
namespace tofhit {
constexpr int kFlag = 2;
constexpr int kTheta = 4, kThetaError = 5, kPhi = 6, kPhiError = 7, kTime = 9, kTimeError = 10;
constexpr int kMult = 15, kMultError = 16, kDThetaFav = 46;
}  // namespace tofhit

// ---- jet-chamber tracks (CJ) ----

// CJTK, the track bank at link i of the track top CJTM (link 4 of the CJ
// bank; CJTM word 1 the number of tracks): 40 REAL words.
namespace cjtk {
constexpr int kTopLink = 4, kTopCount = 1;
constexpr int kOrigin = 2, kFitType = 3, kHits = 6, kDropR = 7, kDropZ = 8, kAdded = 9, kFitError = 10;
constexpr int kHelix = 11, kTanl = 14, kZ0 = 15, kCov = 16, kChi2R = 31, kChi2Z = 32, kChi3 = 33;
constexpr int kP = 34, kPtot = 38, kPt = 39, kCharge = 40;
// Links: the hit list (CJTP), the end points (CJTE).
constexpr int kLinkHits = 1, kLinkEnds = 2;
}  // namespace cjtk

// CJTE, the track's ends (50 REAL words): the first and the last hit's
// helix point as records of 8 words from kFirst + 1 and kLast + 1 (point,
// direction, momentum, arc length), then the end point found beyond.
namespace cjte {
constexpr int kWords = 50;
constexpr int kFirst = 2, kLast = 10;
constexpr int kPoint = 1, kDir = 4, kMomentum = 7, kArc = 8;  // within a record
constexpr int kStatus = 41, kEndCode = 42, kEndPoint = 43, kEndError = 46, kLength = 47;
}  // namespace cjte

// CJDG, the jet chamber's digits at link 3 of CJRA (the raw data, link 2
// of DA): the bank of sector s at its link s, whose links are the digits'
// item banks.
namespace cjdg {
constexpr int kRawInDA = 2, kInRaw = 3;
constexpr int kWire = 3;    // CJDN: the wire of each digit
constexpr int kTruth = 15;      // the Monte-Carlo truth of the digits
constexpr int kTruthTrack = 2;  // its link: the generated track of each digit
}  // namespace cjdg

// ---- vertex chamber (CV) ----

// CVQG, the chamber's state for the DST at link 3 of CV: 3 REAL words, the
// bunch-crossing monitor time, the gas density ratio and the largest
// azimuthal opening between axial tracks.
namespace cvqg {
constexpr int kLink = 3;
constexpr int kWords = 3;
constexpr int kCrossingTime = 1, kGasDensity = 2, kOpening = 3;
}  // namespace cvqg

// The records fit in their banks.
static_assert(ctts::kQualCZ == ctts::kWords && ctts::kLinkTE == ctts::kLinks);
static_assert(cttx::kOutArc == cttx::kWords && ctxe::kOut + 20 == ctxe::kWords);
static_assert(ctas::kWeight == ctas::kWords && ctex::kCovAngPos < ctex::kWords);
static_assert(cjte::kLast + cjte::kArc < cjte::kStatus && cjte::kLength <= cjte::kWords);

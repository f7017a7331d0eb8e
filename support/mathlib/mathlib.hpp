// mathlib: linear algebra, special functions, random numbers, kinematics.
//
// Matrices are Fortran arrays: column-major with a leading dimension IDIM,
// element (i,j) (1-based) at A[(i-1) + (j-1)*IDIM]. The strided product
// routines take each matrix as a pointer to x11 plus the two element strides
// the library derives from addresses: s12 = &x12 - &x11 (along a row, to the
// next column) and s21 = &x21 - &x11 (down a column, to the next row); a
// vector as a pointer to y1 plus s2 = &y2 - &y1. Swapping s12 and s21
// operates on the transpose.
//
// Argument errors (N < 1, IDIM < N, ...) print the library's message on the
// print unit and then call the abend hook (see mathlib::set_abend); without a
// hook the routine returns with its failure flag set.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace mathlib {
// Called after an argument-error message. Default: none (return to caller).
void set_abend(std::function<void()> hook);
// Number of argument-error messages printed so far (for tests and monitors).
int error_count();
// Print unit of the messages (default 6).
void set_print_unit(int lun);
}  // namespace mathlib

// ---------------------------------------------------------------- F012 / F011
// Symmetric positive definite (lower triangle read); IFAIL 0 ok, -1 not PD.
void RSINV(int N, float* A, int IDIM, int& IFAIL);
void DSINV(int N, double* A, int IDIM, int& IFAIL);
// Factorise in place; DET = det(A); JFAIL 0 ok, -1 underflow, +1 overflow,
// -2 not positive definite (IFAIL = -1).
void RSFACT(int N, float* A, int IDIM, int& IFAIL, float& DET, int& JFAIL);
void DSFACT(int N, double* A, int IDIM, int& IFAIL, double& DET, int& JFAIL);
// Solve A X = B for K right-hand sides, B(IDIM,K); K = 0: factorise only.
void RSEQN(int N, float* A, int IDIM, int& IFAIL, int K, float* B);
void DSEQN(int N, double* A, int IDIM, int& IFAIL, int K, double* B);
// Solve with an existing factorisation.
void RSFEQN(int N, const float* A, int IDIM, int K, float* B);
void DSFEQN(int N, const double* A, int IDIM, int K, double* B);
// Factorisation -> inverse, in place.
void RSFINV(int N, float* A, int IDIM);
void DSFINV(int N, double* A, int IDIM);

// General square matrices; IR integer work array of at least N words.
// IFAIL 0 ok, -1 singular, +1 argument error.
void RINV(int N, float* A, int IDIM, int32_t* IR, int& IFAIL);
void DINV(int N, double* A, int IDIM, int32_t* IR, int& IFAIL);
void REQN(int N, float* A, int IDIM, int32_t* IR, int& IFAIL, int K, float* B);
void DEQN(int N, double* A, int IDIM, int32_t* IR, int& IFAIL, int K, double* B);
// The factorisation used by RINV/REQN: DET = det(A), JFAIL as RSFACT.
void RFACT(int N, float* A, int IDIM, int32_t* IR, int& IFAIL, float& DET, int& JFAIL);
void DFACT(int N, double* A, int IDIM, int32_t* IR, int& IFAIL, double& DET, int& JFAIL);
void RFEQN(int N, const float* A, int IDIM, const int32_t* IR, int K, float* B);
void DFEQN(int N, const double* A, int IDIM, const int32_t* IR, int K, double* B);
void RFINV(int N, float* A, int IDIM, const int32_t* IR);
void DFINV(int N, double* A, int IDIM, const int32_t* IR);

// ---------------------------------------------------------------- F002-F004
// z_i = sum_j x_ij y_j, i = 1..M
void RMMPY(int M, int N, const float* X, int s12, int s21, const float* Y, int ys,
           float* Z, int zs);
void DMMPY(int M, int N, const double* X, int s12, int s21, const double* Y, int ys,
           double* Z, int zs);
// z_i += sum_j x_ij y_j  /  z_i -= sum_j x_ij y_j
void RMMPA(int M, int N, const float* X, int s12, int s21, const float* Y, int ys,
           float* Z, int zs);
void DMMPA(int M, int N, const double* X, int s12, int s21, const double* Y, int ys,
           double* Z, int zs);
void RMMNA(int M, int N, const float* X, int s12, int s21, const float* Y, int ys,
           float* Z, int zs);
void DMMNA(int M, int N, const double* X, int s12, int s21, const double* Y, int ys,
           double* Z, int zs);
// z_ij = x_ij - y_ij
void RMSUB(int M, int N, const float* X, int x12, int x21, const float* Y, int y12,
           int y21, float* Z, int z12, int z21);
void DMSUB(int M, int N, const double* X, int x12, int x21, const double* Y, int y12,
           int y21, double* Z, int z12, int z21);
// sum_k sum_j v_k x_kj y_j
float RMBIL(int N, const float* V, int vs, const float* X, int s12, int s21,
            const float* Y, int ys);
double DMBIL(int N, const double* V, int vs, const double* X, int s12, int s21,
             const double* Y, int ys);
// sum_j x_j y_j
float RVMPY(int N, const float* X, int xs, const float* Y, int ys);
double DVMPY(int N, const double* X, int xs, const double* Y, int ys);
// Z(MxK) = X(MxN) Y(NxK); W work array (K words when Z is X, M when Z is Y).
void RMMLT(int M, int N, int K, const float* X, int x12, int x21, const float* Y,
           int y12, int y21, float* Z, int z12, int z21, float* W);
void DMMLT(int M, int N, int K, const double* X, int x12, int x21, const double* Y,
           int y12, int y21, double* Z, int z12, int z21, double* W);

// ---------------------------------------------------------------- F112 packed
// Symmetric MxM lower triangle row by row: (i,j), i >= j, at i(i-1)/2 + j.
void TRSINV(const float* S, float* R, int M);              // R = S^-1 (R may be S)
void TRASAT(const float* A, const float* S, float* R, int M, int N);  // R = A S A^T
void TRCHLU(const float* S, float* V, int M);              // S = V V^T, V lower
void TRINV(const float* T, float* S, int M);               // inverse of lower-triangular
void TRSMUL(const float* V, float* R, int M);              // R = V^T V
void TRATSA(const float* A, const float* S, float* R, int M, int N);  // R = A^T S A

// ---------------------------------------------------------------- G100, G105
float PROB(float X, int N);     // upper tail of chi-square with N degrees of freedom
float FREQ(float X);            // normal distribution function
float GAUSIN(float P);          // its inverse

// ---------------------------------------------------------------- random numbers
// RANMAR (Marsaglia-Zaman), one sequence, /RANMA1/.
void RANMAR(float* RVEC, int LEN);
void RMARIN(int IJKLIN, int NTOTIN, int NTO2IN);
void RMARUT(int& IJKL, int& NTOT, int& NTOT2);
// Multi-sequence variant, /RANMA2/ (room for kRmmaqSequences sequences).
void RMMAR(float* RVEC, int LEN, int ISEQ);
void RMMAQ(int32_t* ISEED, int ISEQ, std::string_view CHOPT);
// Congruential generator (multiplier 69069), initial seed 12345.
float RNDM(float dummy = 0);
int32_t IRNDM(int dummy = 0);
void RDMIN(int32_t ISEED);
void RDMOUT(int32_t& ISEED);
void RANNOR(float& A, float& B);          // two normal deviates from RNDM
void RNORML(float* RVEC, int LEN);        // normal deviates from RANMAR

namespace mathlib {
constexpr int kRmmaqSequences = 1;
constexpr int kRmmaqWords = 103;          // saved words per sequence
}  // namespace mathlib

// ---------------------------------------------------------------- kinematics
// S = (P, E) of frame S' in S, A = (p, e): X = A in S'.
void LOREN4(const float* S, const float* A, float* X);
void LORENF(float M, const float* S, const float* A, float* X);   // into S' (mass M)
void LORENB(float M, const float* S, const float* X, float* A);   // back from S'

// ---------------------------------------------------------------- utilities
// Next permutation in lexicographic order; IA(1) = 0 on entry starts, on exit ends.
void PERMU(int32_t* IA, int N);
// The NLX-th permutation of 1..N (N <= 12) into IP.
void PERMUT(int NLX, int N, int32_t* IP);

// 1-D minimum of F(x, i) in [A, B] from X (D509).
using MinvarFunc = std::function<float(float x, int i)>;
void MINVAR(float& X, float& Y, float& R, float EPS, float STEP, int MAXF, float A,
            float B, const MinvarFunc& F);
// Golden-section minimum of F on [A, B] (D503).
using RminfcFunc = std::function<float(float x)>;
void RMINFC(const RminfcFunc& F, float A, float B, float EPS, float DELTA, float& X,
            float& Y, bool& LLM);

// Non-linear system F_k(X) = 0, k = 1..N (C201). FCN(N, X, F, K) stores F(K)
// (F 1-based as in the library: F[K-1]). W work array N*(N+3) words.
// MAXF limits the calls of FCN (one equation per call).
// INFO: 0 bad input, 1 F converged, 2 X converged, 3 both, 4 MAXF calls
// reached, 5 singular Jacobian, 6 no progress.
using DsnleqFunc = std::function<void(int N, const double* X, double* F, int K)>;
void DSNLEQ(int N, double* X, double* F, double FTOL, double XTOL, int MAXF, int IPRT,
            int& INFO, const DsnleqFunc& FCN, double* W);

// Eigenvalues (ascending, WR) and eigenvectors (columns of ZR) of the real
// symmetric N x N matrix AR(NM,N); IERR 0 ok, j > 0 no convergence.
void EISRS1(int NM, int N, const float* AR, float* WR, float* ZR, int& IERR, float* WORK);

// Weighted straight line Y = A X + B over L points; KEY != 0 also gives the
// residual variance VAR = sum w (y - A x - B)^2 / (L - 2).
void LFITW(const float* X, const float* Y, const float* W, int L, int KEY, float& A,
           float& B, float& VAR);

// ---------------------------------------------------------------- LAPACK
// DSYEV(JOBZ, UPLO, N, A, LDA, W, WORK, LWORK, INFO) of Debian's LAPACK, as
// the library calls it; arguments are checked first (an invalid one gives
// INFO = -position and the LAPACK message, without stopping the program).
void DSYEV(std::string_view JOBZ, std::string_view UPLO, int N, double* A, int LDA,
           double* W, double* WORK, int LWORK, int& INFO);

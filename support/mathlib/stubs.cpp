// Placeholder bodies, replaced routine by routine.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "mathlib.hpp"

namespace mathlib {
void set_abend(std::function<void()>) {}
int error_count() { return 0; }
void set_print_unit(int) {}
}

void RSINV(int N, float* A, int IDIM, int& IFAIL) { }
void DSINV(int N, double* A, int IDIM, int& IFAIL) { }
void RSFACT(int N, float* A, int IDIM, int& IFAIL, float& DET, int& JFAIL) { }
void DSFACT(int N, double* A, int IDIM, int& IFAIL, double& DET, int& JFAIL) { }
void RSEQN(int N, float* A, int IDIM, int& IFAIL, int K, float* B) { }
void DSEQN(int N, double* A, int IDIM, int& IFAIL, int K, double* B) { }
void RSFEQN(int N, const float* A, int IDIM, int K, float* B) { }
void DSFEQN(int N, const double* A, int IDIM, int K, double* B) { }
void RSFINV(int N, float* A, int IDIM) { }
void DSFINV(int N, double* A, int IDIM) { }
void RINV(int N, float* A, int IDIM, int32_t* IR, int& IFAIL) { }
void DINV(int N, double* A, int IDIM, int32_t* IR, int& IFAIL) { }
void REQN(int N, float* A, int IDIM, int32_t* IR, int& IFAIL, int K, float* B) { }
void DEQN(int N, double* A, int IDIM, int32_t* IR, int& IFAIL, int K, double* B) { }
void RFACT(int N, float* A, int IDIM, int32_t* IR, int& IFAIL, float& DET, int& JFAIL) { }
void DFACT(int N, double* A, int IDIM, int32_t* IR, int& IFAIL, double& DET, int& JFAIL) { }
void RFEQN(int N, const float* A, int IDIM, const int32_t* IR, int K, float* B) { }
void DFEQN(int N, const double* A, int IDIM, const int32_t* IR, int K, double* B) { }
void RFINV(int N, float* A, int IDIM, const int32_t* IR) { }
void DFINV(int N, double* A, int IDIM, const int32_t* IR) { }
void RMMPY(int M, int N, const float* X, int s12, int s21, const float* Y, int ys,
           float* Z, int zs) { }
void DMMPY(int M, int N, const double* X, int s12, int s21, const double* Y, int ys,
           double* Z, int zs) { }
void RMMPA(int M, int N, const float* X, int s12, int s21, const float* Y, int ys,
           float* Z, int zs) { }
void DMMPA(int M, int N, const double* X, int s12, int s21, const double* Y, int ys,
           double* Z, int zs) { }
void RMMNA(int M, int N, const float* X, int s12, int s21, const float* Y, int ys,
           float* Z, int zs) { }
void DMMNA(int M, int N, const double* X, int s12, int s21, const double* Y, int ys,
           double* Z, int zs) { }
void RMSUB(int M, int N, const float* X, int x12, int x21, const float* Y, int y12,
           int y21, float* Z, int z12, int z21) { }
void DMSUB(int M, int N, const double* X, int x12, int x21, const double* Y, int y12,
           int y21, double* Z, int z12, int z21) { }
float RMBIL(int N, const float* V, int vs, const float* X, int s12, int s21,
            const float* Y, int ys) { return 0; }
double DMBIL(int N, const double* V, int vs, const double* X, int s12, int s21,
             const double* Y, int ys) { return 0; }
float RVMPY(int N, const float* X, int xs, const float* Y, int ys) { return 0; }
double DVMPY(int N, const double* X, int xs, const double* Y, int ys) { return 0; }
void RMMLT(int M, int N, int K, const float* X, int x12, int x21, const float* Y,
           int y12, int y21, float* Z, int z12, int z21, float* W) { }
void DMMLT(int M, int N, int K, const double* X, int x12, int x21, const double* Y,
           int y12, int y21, double* Z, int z12, int z21, double* W) { }
void TRSINV(const float* S, float* R, int M) { }
void TRASAT(const float* A, const float* S, float* R, int M, int N) { }
void TRCHLU(const float* S, float* V, int M) { }
void TRINV(const float* T, float* S, int M) { }
void TRSMUL(const float* V, float* R, int M) { }
void TRATSA(const float* A, const float* S, float* R, int M, int N) { }
float PROB(float X, int N) { return 0; }
float FREQ(float X) { return 0; }
float GAUSIN(float P) { return 0; }
void RANMAR(float* RVEC, int LEN) { }
void RMARIN(int IJKLIN, int NTOTIN, int NTO2IN) { }
void RMARUT(int& IJKL, int& NTOT, int& NTOT2) { }
void RMMAR(float* RVEC, int LEN, int ISEQ) { }
void RMMAQ(int32_t* ISEED, int ISEQ, std::string_view CHOPT) { }
float RNDM(float dummy) { return 0; }
int32_t IRNDM(int dummy) { return 0; }
void RDMIN(int32_t ISEED) { }
void RDMOUT(int32_t& ISEED) { }
void RANNOR(float& A, float& B) { }
void RNORML(float* RVEC, int LEN) { }
void LOREN4(const float* S, const float* A, float* X) { }
void LORENF(float M, const float* S, const float* A, float* X) { }
void LORENB(float M, const float* S, const float* X, float* A) { }
void PERMU(int32_t* IA, int N) { }
void PERMUT(int NLX, int N, int32_t* IP) { }
void MINVAR(float& X, float& Y, float& R, float EPS, float STEP, int MAXF, float A,
            float B, const MinvarFunc& F) { }
void RMINFC(const RminfcFunc& F, float A, float B, float EPS, float DELTA, float& X,
            float& Y, bool& LLM) { }
void DSNLEQ(int N, double* X, double* F, double FTOL, double XTOL, int MAXF, int IPRT,
            int& INFO, const DsnleqFunc& FCN, double* W) { }
void EISRS1(int NM, int N, const float* AR, float* WR, float* ZR, int& IERR, float* WORK) { }
void LFITW(const float* X, const float* Y, const float* W, int L, int KEY, float& A,
           float& B, float& VAR) { }
void DSYEV(std::string_view JOBZ, std::string_view UPLO, int N, double* A, int LDA,
           double* W, double* WORK, int LWORK, int& INFO) { }

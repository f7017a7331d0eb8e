// MINUIT in its Fortran-callable mode: parameter definition, commands
// (MIGRAD, HESSE, FIX, RELEASE, RESTORE, SET ...), results.
//
// The user function is FCN(NPAR, GRAD, FVAL, XVAL, IFLAG, FUTIL): XVAL[k-1]
// is external parameter k, FVAL is returned. IFLAG 4 for ordinary
// evaluations, 1 on "CALL FCN 1", 3 at END/EXIT/RETURN.
#pragma once
#include <string>
#include <string_view>

using MinuitFcn = void (*)(int& npar, double* grad, double& fval, double* xval, int& iflag,
                           void* futil);

void MNINIT(int ird, int iwr, int isav);
void MNSETI(std::string_view title);
void MNPARM(int num, std::string_view name, double val, double step, double lo, double hi,
            int& ierr);
void MNEXCM(MinuitFcn fcn, std::string_view command, const double* args, int narg, int& ierr,
            void* futil);
void MNCOMD(MinuitFcn fcn, std::string_view line, int& icond, void* futil);
void MNPOUT(int num, std::string& name, double& val, double& err, double& lo, double& hi,
            int& iint);
void MNSTAT(double& fmin, double& edm, double& up, int& nvpar, int& nparx, int& istat);
// External covariance matrix of the variable parameters, NDIM x NDIM, column-major.
void MNEMAT(double* emat, int ndim);
void MNERRS(int num, double& eplus, double& eminus, double& eparab, double& globcc);

namespace minuit {
// Total number of FCN calls since MNINIT (tests, benchmarks).
int calls();
// MNINIT without the banner (fits inside other libraries).
void init_quiet(int iwr);
}  // namespace minuit

// Reference clustering for the tests: the full-rescan form of YKERN.
#pragma once

void ykern_scan(int& imode, int& nt, int itkdm, const float* ptrak, int& ierr);

// Helpers of the dummy processor entries.
#pragma once

// Listed kind (XXIKU, XXGIKU, XXINIT, XXFIN): append the package code to the
// dummy list, or report the call when the list is full.
void RDUMLS(const char* routine);
// Reporting kind: "Dummy version of <name> called" with the given severity.
void RDUMRP(const char* routine, const char* severity);
// Entry of a package whose processing is not linked into this build yet:
// it marks the package present in /CRVER/ and does nothing else.
void RDUMPR(const char* code);

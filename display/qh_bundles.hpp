// Named attribute bundles: four tables (polyline, polymarker, text, fill
// area) of named attribute sets, looked up by their 15-character name or
// their 4-character abbreviation, applied to the open structure.
#pragma once
#include <string>

// Case-insensitive lookup of name among n entries (15 characters count);
// ipos 0 and a warning when not found.
void QHLOCT(const std::string& name, const std::string* list, int n, int& ipos);

void QHAMPI();
void QHAMPP(int unit);
void QHAMPR(const std::string& name, const std::string& kind);
void QHSPLR(const std::string& name, int ltype, float width, int colour, int& ierr);
void QHSPMR(const std::string& name, int mtype, float size, int colour, int& ierr);
void QHSTXR(const std::string& name, int font, int prec, float expn, float spac, int colour, float height, int& ierr);
void QHSFAR(const std::string& name, int style, int index, int colour, int& ierr);
void QHQPLR(const std::string& name, int& ltype, float& width, int& colour, int& ierr);
void QHQPMR(const std::string& name, int& mtype, float& size, int& colour, int& ierr);
void QHQTXR(const std::string& name, int& font, int& prec, float& expn, float& spac, int& colour, float& height,
            int& ierr);
void QHQFAR(const std::string& name, int& style, int& index, int& colour, int& ierr);
void QHSPLT(const std::string& name, int& ierr);
void QHSPMT(const std::string& name, int& ierr);
void QHSTXT(const std::string& name, int& ierr);
void QHSFAT(const std::string& name, int& ierr);
void QHQMPL(int& n);
void QHQMPM(int& n);
void QHQMTX(int& n);
void QHQMFA(int& n);
// The name (15 characters) or abbreviation (4) of a slot; ierr 1 outside
// the defined bundles.
void QHQPLN(int slot, std::string& name, int& ierr);
void QHQPMN(int slot, std::string& name, int& ierr);
void QHQTXN(int slot, std::string& name, int& ierr);
void QHQFAN(int slot, std::string& name, int& ierr);
void QHQPLA(int slot, std::string& abbrev, int& ierr);
void QHQPMA(int slot, std::string& abbrev, int& ierr);
void QHQTXA(int slot, std::string& abbrev, int& ierr);
void QHQFAA(int slot, std::string& abbrev, int& ierr);
// The abbreviation of a full name, and the full name of an abbreviation;
// blank and ierr 1 when not found. (QHPLNA is declared in display.hpp.)
void QHPMNA(const std::string& name, std::string& abbrev, int& ierr);
void QHTXNA(const std::string& name, std::string& abbrev, int& ierr);
void QHFANA(const std::string& name, std::string& abbrev, int& ierr);
void QHPLAN(const std::string& abbrev, std::string& name, int& ierr);
void QHPMAN(const std::string& abbrev, std::string& name, int& ierr);
void QHTXAN(const std::string& abbrev, std::string& name, int& ierr);
void QHFAAN(const std::string& abbrev, std::string& name, int& ierr);

namespace qhbundles {
struct Line {
  std::string name, abbrev;
  int type;
  float width;
  int colour;
};
struct Marker {
  std::string name, abbrev;
  int type;
  float size;
  int colour;
};
struct Text {
  std::string name, abbrev;
  int font, prec;
  float height, expn, spac;
  int colour;
};
struct Fill {
  std::string name, abbrev;
  int style, index, colour;
};
// The attributes of the bundle applied last of each kind.
struct Applied {
  int lntype = 1, lncoli = 1;
  float lnwdsc = 1;
  int mktype = -1, mkcoli = 1;
  float mkszsc = 1;
  int txfont = 1, txprec = 0, txcoli = 1;
  float txexpn = 1, txspac = 0, txhght = 1;
  int faints = 0, fastyi = 1, facoli = 1;
};
Applied& applied();
// A colour display draws the bundles' colours; black and white otherwise.
void set_colour_display(bool on);
bool colour_display();
// Back to the initial tables (tests and a fresh start).
void reset_all();
}  // namespace qhbundles

// Neighbours of the display application: the framework's command routines,
// the command tree, and the DST and drawing packages, through replaceable hooks.
#pragma once
#include <string>

// ---------------------------------------------------------------- neighbours
// The framework's command routines QVGOKU and QVFILE, called through these
// so that tests can put recorders in their place (null: the real ones).
namespace xtavo_app {
inline void (*qvgoku)() = nullptr;
inline void (*qvfile)() = nullptr;
void call_qvgoku();
void call_qvfile();
// Whether the input has a file left to read (qv_input_left, which says so
// when not), replaceable the same way.
inline bool (*input_left)() = nullptr;
bool call_input_left();
// A typed line that names a command of the command tree (or HELP): checked,
// answered or run; false when the line names none.
bool run_tree_command(const std::string& text);
// The same for the DST package's routines.
inline void (*qgpblk)(const std::string&, int) = nullptr;
inline void (*qgpsum)(const std::string&, int, float, float, float) = nullptr;
inline void (*qginpr)() = nullptr;
// The drawing package's (QH) routines; that package sits above this one, so
// the program sets them to its routines (app/display_services.cpp) and
// tests to recorders. Null: the package is not linked; nothing is drawn,
// every structure number is unknown and every line-style name too.
inline void (*qhgevt)() = nullptr;
inline void (*qhdraw)() = nullptr;
inline void (*qhoset)() = nullptr;
inline void (*qhsere)() = nullptr;
inline void (*qhsave)() = nullptr;
inline void (*qhlego)() = nullptr;
inline void (*qhdedx)() = nullptr;
inline void (*qhdzgo)() = nullptr;
inline void (*qhstgc)(std::string&, int) = nullptr;
inline void (*qhplna)(const std::string&, std::string&, int&) = nullptr;
inline void (*siroll)() = nullptr;
void call_qgpblk(const std::string& type, int n);
void call_qgpsum(const std::string& type, int n, float p, float e, float h);
void call_qginpr();
void call_qhgevt();
void call_qhdraw();
void call_qhoset();
void call_qhsere();
void call_qhsave();
void call_qhlego();
void call_qhdedx();
void call_qhdzgo();
void call_qhstgc(std::string& name8, int number);
void call_qhplna(const std::string& name15, std::string& abbrev4, int& status);
void call_siroll();
}  // namespace xtavo_app

// DST package.
void QGPBLK(const std::string& type, int n);
void QGPSUM(const std::string& type, int n, float pcut, float ecut, float hcut);
void QGINPR();
// The line-style lookup with a name of LEN characters (through the drawing
// package's QHPLNA); the abbreviation comes back blank-padded to 5.
void QHPLNA_F(const std::string& name, int len, std::string& abbrev5, int& status);

// What the system takes from the command library itself: the vector set-up,
// the exit routine, the guidance-line block, two obsolete sizing calls and
// the command tree with its line reader. The KU* argument and definition
// routines are in cmdargs.hpp.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include "fortran/job_state.hpp"

// /KCGUID/: 80-character guidance lines a caller fills before KUGUID.
struct KCGUIDBlock {
  static constexpr int kLines = 100;
  static constexpr int kLen = 80;
  char GUID[kLines][kLen];

  KCGUIDBlock() { clear(); }
  void clear();
  // Line k (1-based) = text, cut or blank-padded to 80 characters.
  void set(int k, std::string_view text);
  // Line k as an 80-character string (empty for k out of range).
  std::string line(int k) const;
};
static_assert(sizeof(KCGUIDBlock) == KCGUIDBlock::kLines * KCGUIDBlock::kLen);
inline KCGUIDBlock KCGUID;
XTAVO_JOB_VALUE(KCGUID);

// Vector package set-up: nothing to do here.
void VECDEF();

// Registers the routine the command interpreter calls on exit.
using KuExitRoutine = void (*)();
void KUEXIT(KuExitRoutine routine);

// Obsolete sizing calls: they do nothing.
void KUNWG(int n);
void KUNDPV(int n1, int n2, int n3, int n4, int n5);

namespace kuip {
// The routine given to KUEXIT, nullptr when none.
KuExitRoutine exit_routine();
// Calls the exit routine when one is registered; false when none.
bool call_exit();
}  // namespace kuip

// ----------------------------------------------------------------------
// The command tree: menus and commands with their parameters, guidance and
// action routines, as the packages define them at start-up, and the reader
// of typed command lines that resolves a line against it.
namespace kuip {

using Action = void (*)();

struct Parameter {
  std::string name;                 // upper case
  std::string prompt;               // what it means
  char type = 'C';                  // 'I' integer, 'R' real, 'C' text
  bool optional = false;
  bool has_default = false;
  std::string def;                  // the default as text
  std::string low, high;            // range limits as text, empty for none
  std::vector<std::string> values;  // allowed values, empty for any
};

struct Node {
  std::string path;                 // "/TAVO/SKIP"
  std::vector<std::string> guidance;
  std::vector<Parameter> pars;
  Action action = nullptr;
  std::vector<Node*> children;      // in the order of definition
  bool is_menu = false;             // defined as a menu or given children
  bool with_menu = false;           // typed with its menu only ("SET/FILE", not "FILE")

  std::string name() const;         // the last element of the path
  Parameter* par(const std::string& name);
};

class Tree {
 public:
  // Creates parent/name ("/" or "" for the top) or, when it exists, empties
  // its guidance, parameters and action; its children stay.
  Node& define(const std::string& parent, const std::string& name, bool menu = false);
  // The node a definition call names: a full path, or the most recently
  // defined node whose last element is the name (case ignored).
  Node* named(const std::string& name);
  // The nodes whose path ends with the typed path ("SKIP", "SET/BLOCKS",
  // "/QG/PRINT"); case ignored; a leading "/" anchors at the top.
  std::vector<const Node*> match(const std::string& typed) const;
  const Node* find(const std::string& path) const;
  // The menus at the top, in the order of definition.
  std::vector<const Node*> top() const;
  void clear();

 private:
  std::vector<std::unique_ptr<Node>> nodes_;   // in the order of creation
  std::vector<Node*> top_;
  std::vector<Node*> recent_;                  // every definition, the latest last
  // The nodes in the order match reports them (menus at the top first, each
  // followed by its children) with their paths' elements; made again after
  // a definition or a clearing.
  struct Entry {
    const Node* node;
    std::vector<std::string> elements;
  };
  mutable std::vector<Entry> order_;
  mutable bool order_stale_ = true;
};

Tree& tree();

// Where the reader's lines go (stdout by default, an empty sink).
void set_output(std::function<void(const std::string&)> sink);
std::function<void(const std::string&)> output();
void print(const std::string& line);

// The lines HELP prints: with no name the top menus and their guidance, with
// a menu its entries, with a command its usage, guidance and parameters.
std::vector<std::string> help_lines(const std::string& what);

// One value handed to an action routine.
struct Value {
  char type = 'C';
  std::string text;
  int32_t i = 0;
  float r = 0.0f;
};

// A typed command, resolved and checked.
struct Call {
  const Node* node = nullptr;
  std::string name;              // the command's last path element, upper case
  int typed = 0;                 // arguments typed
  std::vector<Value> values;     // every parameter, typed or its default
};

enum class Line { NotFound, Done, Refused, Ready };

// A name that the tree does not hold may still stand for one of its
// commands (an action routine that tells commands apart by their first
// characters): the resolver gives that command's path, or "".
using Resolver = std::string (*)(const std::string& name);

// Reads one typed line: words separated by blanks, 'quoted text' as one
// word ('' for a quote), "!" for a parameter's default. HELP lines and
// menus are answered here (Done); a line that names no command is NotFound;
// a bad argument is reported and Refused; otherwise the call is Ready. The
// name of a command found through the resolver is kept as typed.
Line read_line(const std::string& line, Call& call, Resolver resolver = nullptr);

// Runs a call that read_line made Ready: the argument globals (cmdargs.hpp)
// filled with its values, then its action routine.
void run(const Call& call);

// Splits a line into words as read_line does; false for an unclosed quote.
bool split(const std::string& line, std::vector<std::string>& words);

}  // namespace kuip

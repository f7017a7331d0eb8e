// The statement reader standing in for an interpreter: one command table of
// operations (target, name, parameters with kinds and defaults) through which
// button commands, dialog rows, the defaults macro and the prompt resolve.
//
//   macro   := { "#" line } ( "{" stmts "}" | ("void"|"int") NAME "(" ")" "{" stmts "}" | stmts )
//   stmt    := TARGET "->" NAME "(" [ literal { "," literal } ] ")" ";" | ";"
//   literal := [+|-] integer | [+|-] real | "string"      comments: // and /* */
//   prompt  := ".q" | ".x" FILE | call [";"] | empty
#pragma once
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace gfx {

enum class Kind { Int, Real, Text };

// A real number as an integer: truncated, held to the integer range, 0 for NaN.
inline long long truncate_to_integer(double v) {
  if (!(v == v)) return 0;
  if (v >= 9.2e18) return 9200000000000000000LL;
  if (v <= -9.2e18) return -9200000000000000000LL;
  return static_cast<long long>(v);
}

struct Value {
  Kind kind = Kind::Int;
  long long i = 0;
  double r = 0;
  std::string s;
  static Value integer(long long v) { return {Kind::Int, v, double(v), {}}; }
  static Value real(double v) { return {Kind::Real, truncate_to_integer(v), v, {}}; }
  static Value text(std::string v) { return {Kind::Text, 0, 0, std::move(v)}; }
  int asInt() const { return int(i); }
  double asReal() const { return r; }
  const std::string& asText() const { return s; }
};

struct Param {
  std::string name;
  Kind kind = Kind::Int;
  std::optional<Value> def;  // none: the argument must be given
};

// One value per parameter, converted to the parameter's kind.
using Args = std::vector<Value>;

struct Operation {
  std::string target, name;
  std::vector<Param> params;
  std::function<std::optional<Value>(const Args&)> fn;  // a value for getters
  std::string signature() const;  // "gRC->skip(int, int)"
};

class CommandTable {
 public:
  void add(const std::string& target, const std::string& name, std::vector<Param> params,
           std::function<void(const Args&)> fn);
  void addGetter(const std::string& target, const std::string& name, std::vector<Param> params,
                 std::function<Value(const Args&)> fn);
  // A name the interpreter knew without operations of its own here.
  void addVisibleName(const std::string& name) { visible_.insert(name); }
  const Operation* find(const std::string& target, const std::string& name) const;
  bool hasTarget(const std::string& target) const;
  bool isVisibleName(const std::string& name) const { return visible_.count(name) > 0; }
  std::vector<const Operation*> operations(const std::string& target) const;

 private:
  std::map<std::pair<std::string, std::string>, Operation> ops_;
  std::set<std::string> visible_;
};

struct Call {
  const Operation* op = nullptr;
  Args args;
  int line = 0;
  std::optional<Value> run() const { return op && op->fn ? op->fn(args) : std::nullopt; }
  explicit operator bool() const { return op != nullptr; }
};

class Reader {
 public:
  explicit Reader(CommandTable& table) : table_(table) {}

  // A button command such as "gRC->next()" (a trailing ';' is allowed).
  bool resolve(const std::string& text, Call& call, std::string& error) const;
  // A dialog row's method text such as "next()" on the calling object.
  bool resolveMethod(const std::string& target, const std::string& text, Call& call, std::string& error) const;
  // Checks a whole macro; on error "FILE:LINE: message" and no calls.
  bool parseMacro(const std::string& text, const std::string& file, std::vector<Call>& calls,
                  std::string& error) const;
  // Reads, checks and runs a macro file; an error is printed (err) and
  // nothing of the file runs.
  bool runMacroFile(const std::string& path) const;

  // The action of a button or dialog command text, resolved once. A text
  // that does not resolve is reported ("where: message") and gives an empty
  // action, so the widget does nothing when clicked.
  std::function<void()> action(const std::string& text, const std::string& where) const;

  enum class Prompt { Empty, Ran, Quit, Error };
  // One line typed at the prompt; errors are printed and the caller goes on.
  Prompt promptLine(const std::string& line) const;
  std::function<void()> onQuit;

 private:
  CommandTable& table_;
};

}  // namespace gfx

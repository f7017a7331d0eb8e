#include <gtest/gtest.h>

#include "kuip/cmdargs.hpp"
#include "kuip/kuip.hpp"

namespace {

int g_runs = 0;
void act() { ++g_runs; }

kuip::Parameter par(const char* name, const char* prompt, char type, const char* def, bool optional = true) {
  kuip::Parameter p;
  p.name = name;
  p.prompt = prompt;
  p.type = type;
  p.optional = optional;
  if (def) p.has_default = true, p.def = def;
  return p;
}

// A small tree: /TOP with RUN (I, I), /TOP/SET/BLOCKS and /TOP/SHOW/BLOCKS,
// /TOP/PRINT (C with values, I with a range), /TOP/OPEN (mandatory text).
class Tree : public ::testing::Test {
 protected:
  void SetUp() override {
    kuip::tree().clear();
    kuip::set_output([this](const std::string& l) { out.push_back(l); });
    kuip::Node& top = kuip::tree().define("/", "TOP", true);
    top.guidance = {"The top menu."};
    kuip::Node& run = kuip::tree().define("/TOP", "RUN");
    run.pars = {par("NSKIP", "Events to skip", 'I', "1"), par("NPROC", "Events to process", 'I', "1")};
    run.guidance = {"Skip, then run.", "Second line."};
    run.action = act;
    kuip::tree().define("/TOP", "SET", true).guidance = {"Set things."};
    kuip::tree().define("/TOP/SET", "BLOCKS").action = act;
    kuip::tree().define("/TOP", "SHOW", true);
    kuip::tree().define("/TOP/SHOW", "BLOCKS").action = act;
    kuip::Node& pr = kuip::tree().define("/TOP", "PRINT");
    pr.pars = {par("ITEM", "Item", 'C', "TERSE"), par("NUMBER", "Number", 'I', "0")};
    pr.pars[0].values = {"TERSE", "CTRK", "si", "SI"};
    pr.pars[1].low = "0";
    pr.pars[1].high = "200";
    pr.action = act;
    kuip::Node& op = kuip::tree().define("/TOP", "OPEN");
    op.pars = {par("FNAME", "File name", 'C', nullptr, false), par("RECL", "Record length", 'I', "0")};
    op.action = act;
  }
  void TearDown() override {
    kuip::set_output(nullptr);
    kuip::tree().clear();
  }
  std::vector<std::string> out;
};

std::string resolve_prefix(const std::string& name) { return name.rfind("RU", 0) == 0 ? "/TOP/RUN" : ""; }

}  // namespace

TEST_F(Tree, DefinitionsAreFoundByTheirLatestNameAndByPath) {
  EXPECT_EQ(kuip::tree().named("BLOCKS")->path, "/TOP/SHOW/BLOCKS");   // the latest
  EXPECT_EQ(kuip::tree().named("/top/set/blocks")->path, "/TOP/SET/BLOCKS");
  EXPECT_EQ(kuip::tree().named("nosuch"), nullptr);
  // Re-defining empties the node and makes it the latest of its name.
  kuip::tree().define("/TOP/SET", "BLOCKS");
  EXPECT_EQ(kuip::tree().named("BLOCKS")->path, "/TOP/SET/BLOCKS");
  EXPECT_EQ(kuip::tree().named("BLOCKS")->action, nullptr);
  EXPECT_EQ(kuip::tree().find("/TOP/SET")->children.size(), 1u);
  // A command under a menu never defined brings the menu into being.
  kuip::tree().define("/NEW/SUB", "CMD");
  ASSERT_NE(kuip::tree().find("/NEW/SUB"), nullptr);
  EXPECT_TRUE(kuip::tree().find("/NEW")->is_menu);
  EXPECT_EQ(kuip::tree().top().size(), 2u);
}

TEST_F(Tree, TypedLinesResolveCheckAndFillEveryParameter) {
  struct Case {
    std::string line;
    kuip::Line result;
    std::string name;
    int typed;
    std::vector<std::string> texts;   // every value as text
    std::string message;              // the one line printed, if any
  };
  const std::vector<Case> cases = {
      {"run", kuip::Line::Ready, "RUN", 0, {"1", "1"}, ""},
      {"RUN 3 2", kuip::Line::Ready, "RUN", 2, {"3", "2"}, ""},
      {"/TOP/RUN ! 4", kuip::Line::Ready, "RUN", 2, {"1", "4"}, ""},
      {"RUNNING 5", kuip::Line::Ready, "RUNNING", 1, {"5", "1"}, ""},   // through the resolver
      {"RUN abc", kuip::Line::Refused, "", 0, {}, " *** /TOP/RUN: invalid integer number 'abc'"},
      {"RUN 3.5", kuip::Line::Refused, "", 0, {}, " *** /TOP/RUN: invalid integer number '3.5'"},
      {"RUN 99999999999", kuip::Line::Refused, "", 0, {}, " *** /TOP/RUN: invalid integer number '99999999999'"},
      {"RUN 1 2 3", kuip::Line::Refused, "", 0, {}, " *** /TOP/RUN: too many arguments, it takes 2"},
      {"BLOCKS CTRK", kuip::Line::Refused, "", 0, {},
       " *** Ambiguous command BLOCKS, give its menu: /TOP/SET/BLOCKS /TOP/SHOW/BLOCKS"},
      {"SET/BLOCKS CTRK ECAL 7", kuip::Line::Ready, "BLOCKS", 3, {"CTRK", "ECAL", "7"}, ""},
      {"PRINT ctrk 2", kuip::Line::Ready, "PRINT", 2, {"ctrk", "2"}, ""},
      {"PRINT si", kuip::Line::Ready, "PRINT", 1, {"si", "0"}, ""},
      {"PRINT XYZ", kuip::Line::Refused, "", 0, {}, " *** /TOP/PRINT: ITEM 'XYZ' is not one of TERSE,CTRK,si,SI"},
      {"PRINT CTRK 201", kuip::Line::Refused, "", 0, {}, " *** /TOP/PRINT: NUMBER = 201 is out of its range 0:200"},
      {"PRINT CTRK -1", kuip::Line::Refused, "", 0, {}, " *** /TOP/PRINT: NUMBER = -1 is out of its range 0:200"},
      {"OPEN", kuip::Line::Refused, "", 0, {}, " *** /TOP/OPEN: parameter FNAME is missing"},
      {"OPEN 'my file.fz' 8", kuip::Line::Ready, "OPEN", 2, {"my file.fz", "8"}, ""},
      {"OPEN 'it''s.fz", kuip::Line::Refused, "", 0, {}, " *** Unclosed quote in: OPEN 'it''s.fz"},
      {"NOSUCH 1", kuip::Line::NotFound, "", 0, {}, ""},
      {"RU", kuip::Line::Ready, "RU", 0, {"1", "1"}, ""},
      {"/RUN", kuip::Line::NotFound, "", 0, {}, ""},   // anchored at the top
      {"TOP", kuip::Line::Done, "", 0, {}, " /TOP: The top menu."},
  };
  for (const Case& c : cases) {
    out.clear();
    kuip::Call call;
    EXPECT_EQ(kuip::read_line(c.line, call, resolve_prefix), c.result) << c.line;
    if (!c.message.empty()) {
      ASSERT_FALSE(out.empty()) << c.line;
      EXPECT_EQ(out[0], c.message) << c.line;
    } else if (c.result != kuip::Line::Done) {
      EXPECT_TRUE(out.empty()) << c.line;
    }
    if (c.result != kuip::Line::Ready) continue;
    EXPECT_EQ(call.name, c.name) << c.line;
    EXPECT_EQ(call.typed, c.typed) << c.line;
    ASSERT_EQ(call.values.size(), c.texts.size()) << c.line;
    for (std::size_t k = 0; k < c.texts.size(); ++k) EXPECT_EQ(call.values[k].text, c.texts[k]) << c.line << " " << k;
  }
  kuip::Call call;
  ASSERT_EQ(kuip::read_line("RUN -2 7", call), kuip::Line::Ready);
  EXPECT_EQ(call.values[0].type, 'I');
  EXPECT_EQ(call.values[0].i, -2);   // signs are the action's business
  EXPECT_EQ(call.values[1].i, 7);
  ASSERT_EQ(kuip::read_line("SET/BLOCKS CTRK 7", call), kuip::Line::Ready);
  EXPECT_EQ(call.values[0].type, 'C');
  EXPECT_EQ(call.values[1].type, 'I');
}

TEST_F(Tree, HelpShowsMenusEntriesAndCommands) {
  EXPECT_EQ(kuip::help_lines(""),
            (std::vector<std::string>{
                " /TOP      The top menu.",
                " HELP followed by a menu or a command shows its commands or its help and parameters."}));
  EXPECT_EQ(kuip::help_lines("TOP"), (std::vector<std::string>{" /TOP: The top menu.",
                                                               "   RUN           Skip, then run.",
                                                               "   SET/          Set things.",
                                                               "   SHOW/",
                                                               "   PRINT",
                                                               "   OPEN"}));
  EXPECT_EQ(kuip::help_lines("run"), (std::vector<std::string>{" * /TOP/RUN [ NSKIP NPROC ]",
                                                               " Skip, then run.",
                                                               " Second line.",
                                                               " NSKIP      I 'Events to skip' D=1",
                                                               " NPROC      I 'Events to process' D=1"}));
  EXPECT_EQ(kuip::help_lines("PRINT"),
            (std::vector<std::string>{" * /TOP/PRINT [ ITEM NUMBER ]",
                                      " ITEM       C 'Item' D='TERSE' V=TERSE,CTRK,si,SI",
                                      " NUMBER     I 'Number' D=0 R=0:200"}));
  EXPECT_EQ(kuip::help_lines("OPEN")[0], " * /TOP/OPEN FNAME [ RECL ]");
  EXPECT_EQ(kuip::help_lines("OPEN")[1], " FNAME      C 'File name'");
  EXPECT_EQ(kuip::help_lines("nosuch"), (std::vector<std::string>{" *** HELP: no command or menu NOSUCH"}));
  // HELP at the line reader, a resolved name included.
  kuip::Call call;
  EXPECT_EQ(kuip::read_line("help runner", call, resolve_prefix), kuip::Line::Done);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0], " * /TOP/RUN [ NSKIP NPROC ]");
}

TEST(TreeSplit, WordsQuotesAndBlanks) {
  std::vector<std::string> w;
  ASSERT_TRUE(kuip::split("  A  'b c'  '' 'x''y'\t7 ", w));
  EXPECT_EQ(w, (std::vector<std::string>{"A", "b c", "", "x'y", "7"}));
  EXPECT_FALSE(kuip::split("A 'open", w));
}

// A command typed with its menu only leaves its bare name to the others; a
// ready call runs with its values in the argument globals.
TEST_F(Tree, CommandsTypedWithTheirMenuAndARunFillsTheArguments) {
  kuip::Node& open2 = kuip::tree().define("/TOP/SET", "OPEN");
  open2.with_menu = true;
  open2.pars = {par("ONOFF", "On or off", 'C', nullptr), par("LEVEL", "Level", 'I', "2"),
                par("SIZE", "Size", 'R', "0.5")};
  static std::string got;
  open2.action = [] { got = cmd + " " + argc[0] + " " + std::to_string(argi[0]) + " " + std::to_string(argf[0]); };
  kuip::Call call;
  ASSERT_EQ(kuip::read_line("OPEN a.fz", call), kuip::Line::Ready);
  EXPECT_EQ(call.node->path, "/TOP/OPEN");
  ASSERT_EQ(kuip::read_line("set/open on 3", call), kuip::Line::Ready);
  EXPECT_EQ(call.node->path, "/TOP/SET/OPEN");
  kuip::run(call);
  EXPECT_EQ(got, "OPEN on 3 0.500000");
  EXPECT_EQ(n_args, 2);
}

// A command declaring more than ten arguments of a kind hands every one to
// the reading routines; reading past them leaves the output as it was.
TEST_F(Tree, ThirteenRealArgumentsAllReachTheActionRoutine) {
  kuip::Node& cuts = kuip::tree().define("/TOP", "CUTS");
  for (int k = 1; k <= 13; ++k) cuts.pars.push_back(par(("C" + std::to_string(k)).c_str(), "Cut", 'R', "0"));
  cuts.pars.push_back(par("WHO", "Who", 'C', "ME"));
  static std::vector<float> got;
  static std::string who;
  cuts.action = [] {
    got.clear();
    for (int k = 0; k < 15; ++k) {
      float v = -1;
      KUGETR(v);
      got.push_back(v);
    }
    std::string w(4, ' ');
    int len = 0;
    KUGETC(w, len);
    who = w;
  };
  kuip::Call call;
  ASSERT_EQ(kuip::read_line("CUTS 1 2 3 4 5 6 7 8 9 10 11 12 13.5 YOU", call), kuip::Line::Ready);
  kuip::run(call);
  EXPECT_EQ(got, (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13.5f, -1, -1}));
  EXPECT_EQ(who, "YOU ");
  // Fewer typed: the defaults fill the declared slots.
  ASSERT_EQ(kuip::read_line("CUTS 7", call), kuip::Line::Ready);
  kuip::run(call);
  EXPECT_EQ(got[0], 7.0f);
  EXPECT_EQ(got[12], 0.0f);
  EXPECT_EQ(who, "ME  ");
}

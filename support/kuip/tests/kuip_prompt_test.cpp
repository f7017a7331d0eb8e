// Answers typed ahead for the prompt routines.
#include <gtest/gtest.h>

#include <string>

#include "kuip/cmdargs.hpp"

namespace {

TEST(KuipPrompt, AnswersAreTakenInOrderAndBadOnesKeepTheDefault) {
  prompt_answers = {" 12 ", "", "x7", "2.5", "1e50", " cthisto.rz "};
  int32_t i = 3;
  KUPROI("a", i);
  EXPECT_EQ(i, 12);
  KUPROI("b", i);   // blank: default kept
  EXPECT_EQ(i, 12);
  KUPROI("c", i);   // not a number
  EXPECT_EQ(i, 12);
  float r = 1.0f;
  KUPROR("d", r);
  EXPECT_FLOAT_EQ(r, 2.5f);
  KUPROR("e", r);   // beyond a real
  EXPECT_FLOAT_EQ(r, 2.5f);
  std::string t(8, ' ');
  int len = 0;
  KUPROC("f", t, len);   // cut to the caller's length
  EXPECT_EQ(t, "cthisto.");
  EXPECT_EQ(len, 8);
  // Nothing left: everything stays.
  KUPROI("g", i);
  KUPROC("h", t, len);
  EXPECT_EQ(i, 12);
  EXPECT_EQ(t, "cthisto.");
  EXPECT_TRUE(prompt_answers.empty());
}

}  // namespace

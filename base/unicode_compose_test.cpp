#include "base/unicode_compose.h"

#include <gtest/gtest.h>

namespace zova {
namespace {

TEST(UnicodeComposeTest, DecomposedTextComesOutComposed) {
  const struct {
    std::u16string in, out;
  } cases[] = {
      {u"Umlaut_A\u0308rger", u"Umlaut_\u00C4rger"},
      {u"Gru\u0308\u00DFe_n\u0303andu\u0301.txt", u"Gr\u00FC\u00DFe_\u00F1and\u00FA.txt"},
      {u"a\u0323\u0302", u"\u1EAD"},        // two marks, in canonical order, onto one letter
      {u"e\u0301\u0301", u"\u00E9\u0301"},  // a second mark of the same class is blocked
      {u"\u1100\u1161\u11A8", u"\uAC01"},   // Hangul by formula
      {u"\u0915\u093C", u"\u0915\u093C"},   // an excluded composition stays decomposed
      {u"\u0301a", u"\u0301a"},             // a mark with no letter before it
      {u"caf\u00E9 \U0001F600", u"caf\u00E9 \U0001F600"},  // composed text and other planes unchanged
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(UnicodeCompose(c.in), c.out) << std::string(c.in.begin(), c.in.end());
}

}  // namespace
}  // namespace zova

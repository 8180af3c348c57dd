/*
 * Runs names through both forms of ShowNameControls, the in-place UTF-16 one with limited room and
 * the one that returns a new UTF-8 string.
 */
#include "base/name_controls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace zova {
namespace {

// Grows the buffer to the larger of name and capacity plus one, since the caret form can be longer
// than the name and a NUL follows it.
std::u16string Shown(std::u16string name, int32_t capacity) {
  name.resize(size_t(std::max<int32_t>(capacity, int32_t(name.size())) + 1));
  const int32_t n = ShowNameControls(name.data(), int32_t(std::char_traits<char16_t>::length(name.data())), capacity);
  EXPECT_EQ(name[size_t(n)], 0);
  return name.substr(0, size_t(n));
}

TEST(NameControls, ControlCharactersInCaretNotationWithinTheRoom) {
  const struct {
    std::u16string name;
    int32_t capacity;
    std::u16string shown;
  } cases[] = {
      {u"plain.txt", 255, u"plain.txt"},
      {u"a\nb\tc\x1B", 255, u"a^Jb^Ic^["},
      {u"\x01\x1F\x7F", 255, u"^A^_^?"},
      {u"Data\r", 255, u"Data^M"},
      {u"\u00E9\u2028", 255, u"\u00E9\u2028"},  // only C0 and DEL are escaped
      {u"ab\ncd", 3, u"ab"},                    // the caret form does not fit whole
      {u"ab\ncd", 4, u"ab^J"},
      {u"a\U0001F600", 2, u"a"},  // a surrogate pair is not cut
      {u"\n", 0, u""},
  };
  // The explicit length keeps all six bytes, and the two bytes of the last character must pass
  // unchanged.
  EXPECT_EQ(ShowNameControls(std::string_view("a\nb\x7F\xC3\xA9", 6)), "a^Jb^?\xC3\xA9");
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_TRUE(Shown(cases[i].name, cases[i].capacity) == cases[i].shown) << i;
}

}  // namespace
}  // namespace zova

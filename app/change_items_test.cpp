#include "app/change_items.h"

#include <gtest/gtest.h>

#include <string>

namespace zova {
namespace {

TEST(ChangeLevelLabelTest, EachKindOfSetIsNamedWithItsDistance) {
  const struct {
    int32_t kind;
    int32_t levels;
    int32_t current;
    std::u16string label;
  } cases[] = {
      {0x100, 4, 1, u"Write Delayed (3)"},
      {0x200, 1, 4, u"Partitioning (3)"},  // the distance either way
      {0x300, 2, 2, u"Editor (0)"},
      {0x400, 7, 6, u"Rollback/Dump from File (1)"},
      {0x10005, 3, 5, u"Object\u00A0#5 (2)"},
      {0x0042, 9, 7, u"Edit 66 (2)"},
  };
  for (const auto& c : cases) {
    char16_t label[64] = {};
    const int n = ChangeLevelLabel(c.kind, c.levels, c.current, label, 63);
    EXPECT_EQ(std::u16string(label, size_t(n)), c.label) << std::hex << c.kind;
  }
  char16_t cut[8] = {};
  EXPECT_LE(ChangeLevelLabel(0x400, 1, 0, cut, 7), 7) << "no more than max units";
}

}  // namespace
}  // namespace zova

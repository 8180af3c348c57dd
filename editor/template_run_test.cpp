/*
 * Compiles short template texts, runs them over byte vectors and checks the values, offsets and
 * row counts that come out. Most tests go through Compile and Rows, so an item is first counted
 * while the rows are built and then fetched again by row number. The section tests call
 * TemplateRunSection directly, with a host where fields are copied. Each data vector must outlive
 * the input made from it, since the input holds only a pointer to its bytes.
 */
#include <gtest/gtest.h>

#include <climits>

#include "editor/template_test_support.h"

namespace zova {
namespace {

using test::Compile;
using test::FieldNumber;
using test::Rows;

// The value of an expression shown as the only item of a template.
int64_t Eval(const std::string& expr, const std::vector<uint8_t>& data = std::vector<uint8_t>(512)) {
  auto c = Compile("[t]\n" + expr + " x:0 f:%I\n");
  EXPECT_EQ(c.templates.size(), 1u) << expr;
  // INT64_MIN + 1 marks a failed compile or an empty layout; INT64_MIN itself is an expected
  // result of the overflow cases.
  if (c.templates.empty()) return INT64_MIN + 1;
  auto rows = Rows(*c.templates[0], data);
  EXPECT_FALSE(rows.empty() || rows[0].empty()) << expr;
  if (rows.empty() || rows[0].empty()) return INT64_MIN + 1;
  return FieldNumber(rows[0][0], data);
}

// The remainder is not negative in either signed case: -7 is 2 * -4 + 1, and 7 % -2 gives 1 as
// well. Shifts by 64 or by a negative count give 0, a right shift fills with zeros, and dividing
// by zero gives 0 rather than trapping.
TEST(TemplateExpressions, ArithmeticIsWrappingAndDefined) {
  struct Case {
    const char* expr;
    int64_t value;
  } cases[] = {
      {"7 / 2", 3},
      {"-7 / 2", -4},
      {"-7 % 2", 1},
      {"7 % -2", 1},
      {"1 << 64", 0},
      {"1 << -1", 0},
      {"-1 >> 1", INT64_MAX},
      {"2 + 3 * 4", 14},
      {"10 - 3 - 2", 5},
      {"(1 + 2) * 3", 9},
      {"5 / 0", 0},
      {"5 % 0", 0},
      {"-9223372036854775808 / -1", INT64_MIN},
      {"-9223372036854775808 % -1", 0},
      {"0 - -9223372036854775808", INT64_MIN},
      {"9223372036854775807 + 1", INT64_MIN},
      {"3 = 3", 1},
      {"3 != 3", 0},
      {"-1 < 0", 1},
      {"2 <= 1", 0},
      {"0x10 | 1", 17},
      {"6 & 3 ^ 1", 3},
      {"~0", -1},
      {"!5", 0},
      {"NOT 0", 1},
      {"0 AND 9", 0},
      {"5 OR 9", 5},
      {"0 OR 7", 7},
      {"1 AND 2 OR 3", 2},
  };
  // AND and OR yield an operand, not 0 or 1: in "1 AND 2 OR 3" the AND gives 2, which OR keeps
  // because it is nonzero. "6 & 3 ^ 1" is 3 because & binds first: 2 ^ 1.
  for (const Case& c : cases) EXPECT_EQ(Eval(c.expr), c.value) << c.expr;
}

TEST(TemplateExpressions, AndSkipsItsRightSide) {
  // The right side is a sequential field, which would move $NEXTOFS.
  auto c = Compile("[t]\n$a = 0 AND {4}\n$NEXTOFS x:0\n$b = 1 AND {4}\n$NEXTOFS x:10\n");
  std::vector<uint8_t> data(16);
  auto rows = Rows(*c.templates.at(0), data);
  // No row end stands between the two items, so both land in row 0. The first still reads 0, the
  // second reads 4 because {4} was evaluated.
  ASSERT_EQ(rows.at(0).size(), 2u);
  EXPECT_EQ(FieldNumber(rows[0][0], data), 0);
  EXPECT_EQ(FieldNumber(rows[0][1], data), 4);
}

TEST(TemplateExpressions, UnassignedUserVariableReadsZero) {
  // Reading a name is enough to declare it, so this compiles without an assignment.
  EXPECT_EQ(Eval("$never + 3"), 3);
  auto c = Compile("[t]\n$v = 41\n$v + 1 x:0\n");
  std::vector<uint8_t> data(8);
  EXPECT_EQ(FieldNumber(Rows(*c.templates[0], data)[0][0], data), 42);
}

TEST(TemplateFields, SequentialFieldsFollowEachOther) {
  // A field without an offset starts where the previous one ended: 0, 4, 8. The last row shows the
  // position after the third field, 12.
  auto c = Compile("[t]\n{4} x:0\n=\n{4} x:0\n=\n{4} x:0\n=\n$NEXTOFS x:0\n");
  std::vector<uint8_t> data(16);
  auto rows = Rows(*c.templates[0], data);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0][0].offset, 0);
  EXPECT_EQ(rows[1][0].offset, 4);
  EXPECT_EQ(rows[2][0].offset, 8);
  EXPECT_EQ(FieldNumber(rows[3][0], data), 12);
}

TEST(TemplateFields, ConstantFieldsAreClippedToTheRecord) {
  std::vector<uint8_t> data(512);
  data[510] = 0x55;
  data[511] = 0xAA;
  auto c = Compile("[t]\n{510,4} x:0 f:%X\n=\n{512,4} x:0 f:%X\n");
  auto rows = Rows(*c.templates[0], data);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0].offset, 510);
  // The field keeps its declared size of 4 though only two bytes lie inside; the missing high
  // bytes read as zero, so 55 AA gives 0xAA55. A field that starts at 512, the record's end,
  // becomes the text "?" instead.
  EXPECT_EQ(rows[0][0].size, 4);
  EXPECT_EQ(FieldNumber(rows[0][0], data), 0xAA55);
  EXPECT_TRUE(EditorFieldIsText(rows[1][0]));
  EXPECT_STREQ(rows[1][0].typeText, "?");
  // Used as an operand, the clipped field gives the bytes inside only.
  EXPECT_EQ(Eval("{510,4} + 0", data), 0xAA55);
}

TEST(TemplateFields, BitSlicesAndByteOrder) {
  std::vector<uint8_t> data = {0xAB, 0x12, 0x34, 0, 0, 0, 0, 0};
  // Offset 0:4 starts at bit 4 of 0xAB, so four bits give 0xA.
  EXPECT_EQ(Eval("{0:4,4} + 0", data), 0xA);
  // Later parts go above earlier ones: 0x12 fills bits 0 to 7, then the low half of 0xAB, 0xB,
  // lands at bit 8.
  EXPECT_EQ(Eval("{1,1;0:0,4} + 0", data), 0xB12);
  auto c = Compile("[t]\nbig_endian 1\n{1,2} x:0 f:%X\n");
  auto rows = Rows(*c.templates[0], data);
  EXPECT_EQ(FieldNumber(rows[0][0], data), 0x1234);
  EXPECT_TRUE(rows[0][0].flags & kFieldBigEndian);
}

TEST(TemplateFields, VariableOffsetsOutsideTheRecordHideTheField) {
  // Offset 600 is past the 512 bytes, so only that field is hidden and the run goes on. $OFFSET is
  // then added to the constant offset, which puts {0,2} at 4.
  auto c = Compile("[t]\n$o = 600\n{$o,4} x:0\n=\n$OFFSET = 4\n{0,2} x:0\n");
  std::vector<uint8_t> data(512);
  auto rows = Rows(*c.templates[0], data);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_STREQ(rows[0][0].typeText, "?");
  EXPECT_EQ(rows[1][0].offset, 4);
}

TEST(TemplateRun, EndlessLoopEndsAtTheBackwardJumpLimit) {
  auto c = Compile("[t]\n$n = 0\nWHILE 1\n$n = $n + 1\n$n x:0\nEOL\nENDWHILE\n");
  std::vector<uint8_t> data(512);
  const TemplateRows rows = TemplateBuildRows(test::InputFor(*c.templates[0], data));
  // 512 bytes allow 4 * 512 = 2048 backward jumps. The first pass needs none, so the body runs
  // 2049 times and ends one row each time.
  EXPECT_EQ(rows.rowCount, 2049);
}

TEST(TemplateRun, LoopsAndBranches) {
  auto c = Compile(
      "[t]\n$i = 0\n$sum = 0\nWHILE $i < 5\n$i = $i + 1\nIF $i = 2\nCONTINUE\nELSEIF $i = 4\nBREAK\nELSE\n"
      "$sum = $sum + $i\nENDIF\nENDWHILE\n$sum x:0\n");
  std::vector<uint8_t> data(64);
  auto rows = Rows(*c.templates[0], data);
  // Passes 1 and 3 add to the sum, pass 2 skips the addition, and pass 4 leaves the loop before
  // adding.
  EXPECT_EQ(FieldNumber(rows.at(0).at(0), data), 1 + 3);
}

TEST(TemplateRun, CalcSizeSetsTheRecordSizeWithinLimits) {
  struct Case {
    const char* value;
    // A value above kTemplateRecordMax is cut to 65536, while zero and negative values leave the
    // proposed 512 in place.
    int32_t size;
  } cases[] = {{"100000", 65536}, {"0", 512}, {"-5", 512}, {"1024", 1024}};
  for (const Case& k : cases) {
    auto c = Compile(std::string("[t]\nCALCSIZESTART\n$RECSIZE = ") + k.value + "\nCALCSIZEEND\n1 x:0\n");
    std::vector<uint8_t> data(512);
    // Carries the proposed size in and the final one out, so it starts afresh for each case.
    int32_t size = 512;
    ASSERT_TRUE(TemplateRunSection(test::InputFor(*c.templates[0], data), kSectionCalcSize, &size));
    EXPECT_EQ(size, k.size) << k.value;
  }
  // In the display section the assignment changes nothing, and $RECSIZE
  // reads the record's length.
  auto c = Compile("[t]\n$x = 1\n$RECSIZE = $x\n$RECSIZE x:0\n");
  std::vector<uint8_t> data(300);
  EXPECT_EQ(FieldNumber(Rows(*c.templates[0], data)[0][0], data), 300);
}

// Writes the copied values into the vector the run reads from. It holds a reference, so the vector
// must outlive the host and must not be resized while an input points at its bytes.
class CopyHost : public TemplateRunHost {
 public:
  explicit CopyHost(std::vector<uint8_t>& data) : data_(data) {}
  bool SetFieldValue(const EditorField& f, const uint8_t* value) override {
    return EditorFieldWriteValue(data_.data(), int32_t(data_.size()), f, value);
  }

 private:
  std::vector<uint8_t>& data_;
};

TEST(TemplateRun, LoadCopiesFieldsWithinTheRecord) {
  auto c = Compile("[t]\nLOADSTART\n{0,2} := {4,2}\n{510,4} := {8,4}\nLOADEND\n1 x:0\n");
  std::vector<uint8_t> data(512);
  data[4] = 0x11;
  data[5] = 0x22;
  for (int i = 0; i < 4; ++i) data[size_t(8 + i)] = uint8_t(0xA0 + i);
  CopyHost host(data);
  TemplateRunInput in = test::InputFor(*c.templates[0], data);
  in.host = &host;
  ASSERT_TRUE(TemplateRunSection(in, kSectionLoad, nullptr));
  EXPECT_EQ(data[0], 0x11);
  EXPECT_EQ(data[1], 0x22);
  // Only two of the four bytes fit at 510, so A0 and A1 are written and A2 and A3 are dropped.
  EXPECT_EQ(data[510], 0xA0);
  EXPECT_EQ(data[511], 0xA1);
  // The same copy in the display section does nothing.
  auto d = Compile("[t]\n{0,2} := {4,2}\n");
  std::vector<uint8_t> other(16, 0);
  other[4] = 7;
  CopyHost otherHost(other);
  TemplateRunInput in2 = test::InputFor(*d.templates[0], other);
  in2.host = &otherHost;
  TemplateRunSection(in2, kSectionDisplay, nullptr);
  EXPECT_EQ(other[0], 0);
}

TEST(TemplateRun, WindowedFieldsShowOneRowPerWindow) {
  auto c = Compile("[t]\n{0,40} x:0 w:16 CXm\n");
  std::vector<uint8_t> data(64);
  auto rows = Rows(*c.templates[0], data);
  // 40 bytes in windows of 16 start at 0, 16 and 32; the last window holds the remaining 8 bytes.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(EditorFieldWindowWords(rows[2][0]).start, 32);
  EXPECT_EQ(EditorFieldWindow(rows[2][0], 64).length, 8);
}

}  // namespace
}  // namespace zova

namespace zova {
namespace {

// Past the budget of kept row states a row is reached by running on from
// the last kept one.
TEST(TemplateRows, RowsPastTheKeptStatesAreReachedByRunningOn) {
  auto c = test::Compile("[t]\n$i = 0\nWHILE $i < 6\n{$i,1} x:0\nEOL\n$i = $i + 1\nENDWHILE\n");
  std::vector<uint8_t> data = {10, 11, 12, 13, 14, 15, 16, 17};
  const TemplateRunInput in = test::InputFor(*c.templates[0], data);
  TemplateRows rows = TemplateBuildRows(in);
  ASSERT_EQ(rows.rowCount, 6);
  EXPECT_EQ(rows.starts.size(), 6u);
  rows.starts.resize(2);  // as when the budget ran out after row 1
  for (int32_t r = 0; r < 6; ++r) {
    const std::vector<EditorField> items = TemplateRowItems(rows, in, r);
    // Rows 0 and 1 have a kept state, rows 2 to 5 are run on from row 1. The offset equals the row
    // number only if $i is carried along correctly.
    ASSERT_EQ(items.size(), 1u) << r;
    EXPECT_EQ(items[0].offset, r);
  }
  TemplateRun run;
  // Row 6 is one past the last, so seeking it fails instead of giving an empty row.
  EXPECT_FALSE(TemplateSeekRow(rows, in, 6, run, false));
}

}  // namespace
}  // namespace zova

#include <gtest/gtest.h>

#include "editor/template_compiler.h"
#include "editor/template_test_support.h"

namespace zova {
namespace {

using test::Compile;
using test::CompileInto;
using test::FieldNumber;
using test::Rows;

// The numbers the items of a template show, row after row.
std::vector<int64_t> Shown(const TemplateRecord& t, size_t size = 64) {
  std::vector<uint8_t> data(size);
  std::vector<int64_t> out;
  for (const auto& row : Rows(t, data))
    for (const EditorField& f : row) out.push_back(FieldNumber(f, data));
  return out;
}

using Values = std::vector<int64_t>;

TEST(TemplateCompile, TemplatesNamesAndHeaders) {
  auto c = Compile("junk before\n[first]\nh: Offset  Value\n1 x:0\n[no bracket\n2 x:0\n[third] tail\n3 x:0\n");
  ASSERT_EQ(c.templates.size(), 3u);
  EXPECT_EQ(c.templates[0]->name, "first");
  EXPECT_EQ(c.templates[0]->header, " Offset  Value");
  EXPECT_EQ(c.templates[1]->name, "");
  EXPECT_EQ(c.templates[2]->name, "third");
  EXPECT_EQ(Shown(*c.templates[2]), Values{3});
}

TEST(TemplateCompile, GuidKeywordForms) {
  const uint8_t expected[16] = {0x91, 0xE5, 0x53, 0xE7, 0x08, 0x78, 0x38, 0xEB,
                                0xA7, 0xD0, 0x42, 0xCA, 0xCE, 0x18, 0x03, 0x82};
  for (const char* line : {"guid: {E753E591-7808-EB38-A7D0-42CACE180382}",
                           "guid {E753E591-7808-EB38-A7D0-42CACE180382}",
                           "guid:    {e753e591-7808-eb38-a7d0-42cace180382}"}) {
    auto c = Compile(std::string("[t]\n") + line + "\n1 x:0\n");
    ASSERT_EQ(c.templates.size(), 1u) << line;
    EXPECT_EQ(std::memcmp(c.templates[0]->guid, expected, 16), 0) << line;
  }
  auto upper = Compile("[t]\nGUID {E753E591-7808-EB38-A7D0-42CACE180382}\n1 x:0\n");
  EXPECT_TRUE(TemplateGuidIsZero(upper.templates[0]->guid));
}

TEST(TemplateCompile, FuseDropsOrMakesAMacro) {
  auto c = Compile("[gone]\nfuse 0\n1 x:0\n[mac(v)]\nfuse 4\nv x:0\n[uses]\nmac(7)\nfuse: 2\n");
  ASSERT_EQ(c.templates.size(), 1u);
  EXPECT_EQ(c.templates[0]->name, "uses");
  EXPECT_EQ(c.templates[0]->useFlags, 2);
  EXPECT_EQ(Shown(*c.templates[0]), Values{7});
}

TEST(TemplateCompile, SectionsAndTheDisplaySection) {
  auto c = Compile("[t]\n1 x:0\nCALCSIZESTART\n$RECSIZE = 16\nCALCSIZEEND\n2 x:0\n");
  const TemplateRecord& t = *c.templates[0];
  EXPECT_NE(t.sections[kSectionCalcSize].end, 0u);
  EXPECT_EQ(t.sections[kSectionLoad].end, 0u);
  EXPECT_EQ(Shown(t), Values{2});
  // A template that ends inside an open IF has no display section.
  auto open = Compile("[t]\n1 x:0\nIF 1\n2 x:0\n");
  EXPECT_EQ(open.templates[0]->sections[kSectionDisplay].end, 0u);
  EXPECT_TRUE(Shown(*open.templates[0]).empty());
}

TEST(TemplateCompile, UnmatchedBlockKeywordsAreIgnored) {
  auto c = Compile("[t]\nENDIF\nELSE\n$n = 0\nWHILE $n < 2\nELSE\n$n = $n + 1\n$n x:0\nEOL\nENDWHILE\nENDWHILE\n9 x:0\n");
  EXPECT_EQ(Shown(*c.templates[0]), (Values{1, 2, 9}));
}

TEST(TemplateCompile, LabelsResolveWithinTheirSection) {
  auto forward = Compile("[t]\nGOTO 5\n1 x:0\nLABEL 5\n2 x:0\n");
  EXPECT_EQ(Shown(*forward.templates[0]), Values{2});
  // A label of another section leaves the jump unresolved: the run ends.
  auto apart = Compile("[t]\nLOADSTART\nLABEL 5\nLOADEND\n1 x:0\nGOTO 5\n2 x:0\n");
  EXPECT_EQ(Shown(*apart.templates[0]), Values{1});
}

TEST(TemplateCompile, StaticRecordSize) {
  EXPECT_EQ(Compile("[t]\n$RECSIZE = 1024\n1 x:0\n").templates[0]->recordSize, 1024);
  // Not a constant, or after a label: a store instead.
  EXPECT_EQ(Compile("[t]\n$RECSIZE = 2 * 4\n1 x:0\n").templates[0]->recordSize, 0);
  EXPECT_EQ(Compile("[t]\nLABEL 1\n$RECSIZE = 8\n1 x:0\n").templates[0]->recordSize, 0);
}

TEST(TemplateCompile, PendingTargetsTakeTheNextExpression) {
  auto c = Compile("[t]\n$a =\n$b :=\n5\n$a + $b x:0\n");
  EXPECT_EQ(Shown(*c.templates[0]), Values{10});
}

TEST(TemplateMacros, DefinesServeLaterTemplatesAndFiles) {
  test::CompiledTemplates c;
  CompileInto(c, "DEFINE show(v, col)\nv x:col\nENDDEFINE\n");
  EXPECT_TRUE(c.templates.empty());
  CompileInto(c, "[t]\nshow(4, 2)\nshow( 5 ,3 )\n");
  ASSERT_EQ(c.templates.size(), 1u);
  EXPECT_EQ(Shown(*c.templates[0]), (Values{4, 5}));
}

TEST(TemplateMacros, ChosenByArgumentCountAndNotRecursive) {
  auto c = Compile(
      "DEFINE m(a)\na x:0\nENDDEFINE\nDEFINE m(a, b)\na + b x:0\nENDDEFINE\n"
      "DEFINE self\n1 x:0\nself\nENDDEFINE\n[t]\nm(1)\nm(2, 3)\nself\n");
  EXPECT_EQ(Shown(*c.templates[0]), (Values{1, 5, 1}));
}

TEST(TemplateMacros, ExpansionBombEndsWithTheBudgetError) {
  std::string text = "DEFINE m0\n1 x:0\nENDDEFINE\n";
  for (int i = 1; i <= 30; ++i)
    text += "DEFINE m" + std::to_string(i) + "\nm" + std::to_string(i - 1) + "\nm" + std::to_string(i - 1) +
            "\nENDDEFINE\n";
  text += "[bomb]\nm30\n[after]\n2 x:0\n";
  auto c = Compile(text);
  EXPECT_TRUE(c.budgetExceeded);
  ASSERT_EQ(c.templates.size(), 1u);
  EXPECT_EQ(c.templates[0]->name, "after");
}

TEST(TemplateFormat, ConversionsFitTheValueWidth) {
  struct Case {
    const char* text;
    int32_t bytes;
    const char* fitted;
    bool isSigned;
  } cases[] = {
      {"%u", 2, "%hu", false},     {"%u", 4, "%u", false},        {"%Iu", 8, "%Iu", false},
      {"%X", 1, "%hX", false},     {"%08x", 8, "%08Ix", false},   {"%d", 1, "%h", true},
      {"%I", 4, "%d", true},       {"%-5d", 8, "%-5I", true},     {"%d of %d", 4, "%d of %d", false},
      {"100%% %u", 8, "100%% %Iu", false}, {"%s", 4, "%s", false},
  };
  for (const Case& k : cases) {
    bool isSigned = false;
    EXPECT_EQ(TemplateFitFormat(k.text, k.bytes, &isSigned), k.fitted) << k.text;
    EXPECT_EQ(isSigned, k.isSigned) << k.text;
  }
}

TEST(TemplateFormat, ItemTextsArePrepared) {
  auto c = Compile("[t]\nbig_endian 1\n{0,4} x:0 f:'%u'\n{4,4} x:0 f:\"quoted\"\"\"\n{8,8} x:0 U\n{0,2} x:0\n");
  std::vector<uint8_t> data(16);
  auto rows = Rows(*c.templates[0], data);
  ASSERT_EQ(rows[0].size(), 4u);
  EXPECT_STREQ(rows[0][0].typeText, "%u");
  EXPECT_STREQ(rows[0][1].typeText, "quoted\"\"");
  EXPECT_TRUE(rows[0][2].flags & kFieldUtf16Be);
  EXPECT_FALSE(rows[0][2].flags & kFieldBigEndian);
  EXPECT_STREQ(rows[0][3].typeText, "?");
}

}  // namespace
}  // namespace zova

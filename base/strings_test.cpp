#include "base/strings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/mem.h"

namespace zova {
namespace {

TEST(StrLCopyCount, CopiesAtMostMaxlenAndTerminates) {
  char buf[8] = "xxxxxxx";
  EXPECT_EQ(StrLCopyCount(buf, "hello", 3), 3);
  EXPECT_STREQ(buf, "hel");
  EXPECT_EQ(StrLCopyCount(buf, "hi", 7), 2);
  EXPECT_STREQ(buf, "hi");
  EXPECT_EQ(StrLCopyCount(buf, "hi", 0), 0);
  EXPECT_STREQ(buf, "");
}

TEST(WideStrings, LengthScanAndCopy) {
  const char16_t* s = u"abcabc";
  EXPECT_EQ(WStrLenMax(s, 100), 6);
  EXPECT_EQ(WStrLenMax(s, 4), 4);
  EXPECT_EQ(WStrLenMax(s, -1), 0);
  EXPECT_EQ(WStrScanN(s, u'c', 6), s + 2);
  EXPECT_EQ(WStrRScanN(s, u'c', 6), s + 5);
  EXPECT_EQ(WStrScanN(s, u'c', 2), nullptr);
  EXPECT_EQ(WStrScanN(s, 0, 100), s + 6);  // the NUL matches a NUL unit
  EXPECT_EQ(WStrScanN(s, u'z', 100), nullptr);
  char16_t buf[4];
  EXPECT_EQ(WStrLCopy(buf, s, 3), 3);
  EXPECT_EQ(std::u16string(buf), u"abc");
}

TEST(QuotedTokenCopy, Table) {
  struct Case {
    const char* src;
    char quote, delim;
    int maxlen;
    const char* out;
    int used;
  } cases[] = {
      {"\"say \"\"hi\"\" now\" rest", '"', 0, 50, "say \"hi\" now", 16},
      {"plain text, more", '"', 0, 50, "plain text, more", 16},
      {"\"abcdef\"", '"', 0, 3, "abc", 8},  // the rest is counted, not copied
      {"\"a,b\",c", '"', ',', 50, "a", 3},
      {"a,b", 0, ',', 50, "a", 2},
      {"\"\"", '"', 0, 50, "", 2},
      {"\"open", '"', 0, 50, "open", 5},
  };
  for (const auto& c : cases) {
    char buf[64];
    int used = -1;
    EXPECT_EQ(QuotedTokenCopy(buf, c.src, c.quote, c.delim, c.maxlen, &used), int(std::strlen(c.out))) << c.src;
    EXPECT_STREQ(buf, c.out) << c.src;
    EXPECT_EQ(used, c.used) << c.src;
  }
}

TEST(QuotedStringCopy, StopsAtClosingQuote) {
  char buf[32];
  QuotedStringCopy(buf, "\"a\"\"b\" tail", 31);
  EXPECT_STREQ(buf, "a\"b");
  QuotedStringCopy(buf, "no quotes \"here\"", 31);
  EXPECT_STREQ(buf, "no quotes \"here\"");
}

TEST(Duplicates, CopyAndFree) {
  char* s = StrDup("text");
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "text");
  StrFreeAndNil(s);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(StrDup(nullptr), nullptr);
  char16_t* w = static_cast<char16_t*>(StrDupKind(u"wide", true));
  EXPECT_EQ(std::u16string(w), u"wide");
  StrFreeAndNil(w);
  std::u16string longText(40000, u'x');
  w = WStrDup(longText.c_str());
  EXPECT_EQ(std::u16string(w).size(), size_t(kWStrDupMaxUnits));
  StrFreeAndNil(w);
}

TEST(Memory, AllocReallocAndTests) {
  EXPECT_EQ(MemAlloc(0), nullptr);
  void* p = nullptr;
  EXPECT_TRUE(MemRealloc(p, 0));
  EXPECT_EQ(p, nullptr);
  ASSERT_TRUE(MemRealloc(p, 4));
  std::memcpy(p, "abcd", 4);
  ASSERT_TRUE(MemRealloc(p, 4096));
  EXPECT_TRUE(MemEqual(p, "abcd", 4));
  EXPECT_TRUE(MemRealloc(p, 0));
  EXPECT_EQ(p, nullptr);
  auto* z = static_cast<uint8_t*>(MemAllocZero(64));
  EXPECT_FALSE(MemAnyNonZero(z, 64));
  z[63] = 1;
  EXPECT_TRUE(MemAnyNonZero(z, 64));
  MemFreeAndNil(z);
  const uint32_t words[] = {7, 7, 7, 8};
  EXPECT_FALSE(DWordsAnyDiffer(words, 3, 7));
  EXPECT_TRUE(DWordsAnyDiffer(words, 4, 7));
}

}  // namespace
}  // namespace zova

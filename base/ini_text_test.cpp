#include "base/ini_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zova {
namespace {

std::vector<std::string> Entries(const std::string& text) {
  std::vector<std::string> out;
  char buffer[kIniEntryBytes + 1];
  size_t position = 0, start = 0, end = 0;
  bool lineBreak = false;
  while (IniReadEntry(text, &position, buffer, kIniEntryBytes, &start, &end, &lineBreak)) out.emplace_back(buffer);
  return out;
}

TEST(IniReadEntry, ReadsValuesByTheCommentQuoteAndContinuationRules) {
  const struct {
    const char* text;
    std::vector<std::string> entries;
  } cases[] = {
      {"lngfile=de.lng ; German\r\n", {"lngfile=de.lng"}},
      {"key=a;b\n", {"key=a;b"}},
      {"key=abc;   \n", {"key=abc"}},
      {"key=\"x ; y\" # note\n", {"key=\"x ; y\""}},
      {"key=\"open ; comment\n", {"key=\"open"}},
      {"  lead=1\t \n", {"  lead=1"}},
      {"; comment\n\n# other\r\nk=v", {"k=v"}},
      {"path=C:\\long\\\r\nname.txt\r\nnext=1\r\n", {"path=C:\\longname.txt", "next=1"}},
      {"a=1\\\n\nb=2\n", {"a=1", "b=2"}},
      {"cr=1\rlf=2\ncrlf=3\r\n", {"cr=1", "lf=2", "crlf=3"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Entries(c.text), c.entries) << c.text;
}

TEST(IniReadEntry, CutsEntriesAtTheBuffer) {
  const std::string text = "key=" + std::string(3000, 'x') + "\r\nnext=1\r\n";
  const std::vector<std::string> entries = Entries(text);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].size(), size_t(kIniEntryBytes));
  EXPECT_EQ(entries[1], "next=1");
}

struct FindCase {
  const char* before;
  const char* key;
  const char* value;
  const char* after;
};

TEST(IniFindKey, ReplacesOnlyTheContentAndKeepsEverythingElse) {
  const FindCase cases[] = {
      {"lngfile=a.lng ; mine\r\nx=1\r\n", "lngfile=", "b.lng", "lngfile=b.lng ; mine\r\nx=1\r\n"},
      {"lngfile=a\r\nlngfile=b\r\n", "lngfile=", "c", "lngfile=c\r\n;lngfile=b\r\n"},
      {"lngfile=a\r\nlngfile=b\\\r\nmore=1\r\n", "lngfile=", "a", "lngfile=a\r\n;lngfile=b\\\r\n;more=1\r\n"},
      {"x=1", "readonly=", "0", "x=1\r\nreadonly=0"},
      {"x=1\r\n", "readonly=", "0", "x=1\r\nreadonly=0"},
      {"", "readonly=", "1", "readonly=1"},
      {"accel[1]=a\r\naccel[2]=b\r\nz=1\r\n", "accel[9]=", "c", "accel[1]=a\r\naccel[2]=b\r\naccel[9]=c\r\nz=1\r\n"},
      {"[section]\r\nkey=old\\\r\n  more\r\nrest=1\r\n", "key=", "new", "[section]\r\nkey=new\r\nrest=1\r\n"},
      {"key=1\r\nother=2\r\n", "key=", nullptr, "\r\nother=2\r\n"},
      {"accel[1]=a ; mine\r\nz=1", "accel[2]=", "b", "accel[1]=a ; mine\r\naccel[2]=b\r\nz=1"},
      {"path=C:\\dir\\", "readonly=", "1", "path=C:\\dir\\\r\n\r\nreadonly=1"},
      {"path=C:\\dir\\\r\n", "readonly=", "1", "path=C:\\dir\\\r\n\r\nreadonly=1"},
  };
  for (const FindCase& c : cases) {
    std::string text = c.before;
    bool changed = false;
    EXPECT_TRUE(IniFindKey(text, c.key, &changed, c.value, -1));
    EXPECT_EQ(text, c.after) << c.before;
    EXPECT_TRUE(changed) << c.before;
  }
}

TEST(IniFindKey, LeavesAnEqualValueAloneAndRefusesLongKeys) {
  std::string text = "readonly=0 ; kept\r\n";
  bool changed = false;
  EXPECT_TRUE(IniFindKey(text, "readonly=", &changed, "0", -1));
  EXPECT_FALSE(changed);
  EXPECT_EQ(text, "readonly=0 ; kept\r\n");
  EXPECT_FALSE(IniFindKey(text, (std::string(63, 'k') + "=").c_str(), &changed, "1", -1));
  EXPECT_EQ(text, "readonly=0 ; kept\r\n");
}

TEST(IniKeyParse, MatchesKeysAndParsesValues) {
  int32_t v = 7;
  bool found = false;
  EXPECT_TRUE(IniKeyParse("retries=12", "retries=", "%l", &v, sizeof v, &found));
  EXPECT_TRUE(found);
  EXPECT_EQ(v, 12);
  v = 7;
  EXPECT_TRUE(IniKeyParse("retries=", "retries=", "%l", &v, sizeof v, &found));
  EXPECT_FALSE(found);
  EXPECT_EQ(v, 7);
  EXPECT_FALSE(IniKeyParse("retries=abc", "retries=", "%l", &v, sizeof v, &found));
  EXPECT_FALSE(IniKeyParse("seekretries=1", "retries=", "%l", &v, sizeof v, &found));
  EXPECT_TRUE(IniKeyParse("editmode=1", "editmode=%l", nullptr, &v, sizeof v, &found));
  EXPECT_EQ(v, 1);
  char text[8];
  EXPECT_TRUE(IniKeyString("lngfile=\"my file.lng\"", "lngfile=", text, 7));
  EXPECT_STREQ(text, "my file");
}

}  // namespace
}  // namespace zova

// Every message id of base/message_ids.h against the built-in English table:
// an id without a built-in text shows as an empty text.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "app/language.h"
#include "base/msgtext.h"

namespace zova {
namespace {

struct MessageId {
  std::string name;
  uint32_t id;
  int line;
};

struct MessageIds {
  std::vector<MessageId> ids;
  std::vector<std::string> unparsed;  // definitions that do not have the form
};

// Far fewer definitions than the header holds means its form changed.
constexpr size_t kFewestIds = 400;
constexpr int kTextUnits = 1024;

// Ids the program asks for that have no built-in text, and why.
const struct {
  uint32_t id;
  const char* reason;
} kWithoutBuiltinText[] = {
    {996, "a language file's own About line; the English table has none"},
    {1023, "ATA access methods of the device parameters dialog: item texts not known"},
    {1025, "BIOS access methods of the device parameters dialog: item texts not known"},
    {1027, "DOS access methods of the device parameters dialog: item texts not known"},
};

bool WithoutBuiltinText(uint32_t id) {
  for (const auto& entry : kWithoutBuiltinText)
    if (entry.id == id) return true;
  return false;
}

MessageIds ReadMessageIds() {
  // Anchored at the line's start only, so a comment after the semicolon is accepted. An indented
  // definition or a hexadecimal value does not match and lands in unparsed.
  static const std::regex definition(R"(^constexpr uint16_t (kMsg\w+) = (\d+);)");
  MessageIds out;
  // If the header cannot be opened the loop reads no line and both lists stay empty; the
  // kFewestIds check then fails, where the per-id loops alone would pass without testing anything.
  std::ifstream in(std::string(ZOVA_SOURCE_DIR) + "/base/message_ids.h");
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::smatch match;
    if (std::regex_search(line, match, definition))
      out.ids.push_back({match[1], uint32_t(std::stoul(match[2])), number});
    else if (line.find("constexpr") != std::string::npos)
      out.unparsed.push_back(line);
  }
  return out;
}

class MessageIdsTest : public ::testing::Test {
 protected:
  MessageIdsTest() {
    // Starts from no loaded language, so the texts looked up come from the built-in table loaded
    // below.
    ReleaseLanguages();
    SetMessageTextCallback(LookupMsgText);
    EXPECT_EQ(LoadBuiltinLanguage(), 0);
  }
  ~MessageIdsTest() override {
    // The callback goes before the languages it looks up are released.
    SetMessageTextCallback(nullptr);
    ReleaseLanguages();
  }
  static std::u16string Text(uint32_t id) {
    char16_t text[kTextUnits];
    // The limit is one less than the buffer, which leaves a unit for the terminator that the
    // conversion to a string relies on.
    TextCopyWide(text, id, kTextUnits - 1);
    return text;
  }
  const MessageIds header_ = ReadMessageIds();
};

TEST_F(MessageIdsTest, TheHeaderParsesCompletely) {
  EXPECT_GE(header_.ids.size(), kFewestIds);
  for (const std::string& line : header_.unparsed) ADD_FAILURE() << "not of the form of a message id: " << line;
}

TEST_F(MessageIdsTest, EveryIdHasOneNameAndEveryNameOneId) {
  std::map<uint32_t, std::string> names;
  std::map<std::string, uint32_t> ids;
  for (const MessageId& m : header_.ids) {
    // emplace keeps an existing entry and returns it, so on a duplicate the failure text shows the
    // first name beside the second.
    const auto [name, newId] = names.emplace(m.id, m.name);
    EXPECT_TRUE(newId) << m.id << " is " << name->second << " and " << m.name << " (line " << m.line << ")";
    const auto [id, newName] = ids.emplace(m.name, m.id);
    EXPECT_TRUE(newName) << m.name << " is " << id->second << " and " << m.id << " (line " << m.line << ")";
  }
}

TEST_F(MessageIdsTest, EveryIdHasABuiltinText) {
  for (const MessageId& m : header_.ids) {
    // The range is checked before the exemption, so an id listed as having no text must still lie
    // within the language id range.
    EXPECT_GE(m.id, kLangIdFirst) << m.name;
    EXPECT_LE(m.id, kLangIdLast) << m.name;
    if (WithoutBuiltinText(m.id)) continue;
    EXPECT_FALSE(Text(m.id).empty()) << m.name << " = " << m.id;
  }
}

// Keeps the exemption list honest: an entry fails once its id leaves the header or gains a text,
// since it would then hide nothing or hide a real loss.
TEST_F(MessageIdsTest, TheIdsWithoutBuiltinTextAreStillWithout) {
  std::map<uint32_t, std::string> names;
  for (const MessageId& m : header_.ids) names.emplace(m.id, m.name);
  for (const auto& entry : kWithoutBuiltinText) {
    EXPECT_TRUE(names.count(entry.id)) << entry.id << " is no message id";
    EXPECT_TRUE(Text(entry.id).empty()) << entry.id << " has a text now: " << entry.reason;
  }
}

}  // namespace
}  // namespace zova

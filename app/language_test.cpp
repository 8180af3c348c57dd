#include "app/language.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/dos_test_machine.h"
#include "app/app_paths.h"
#include "app/language_record.h"
#include "base/msgtext.h"

namespace zova {
namespace {

namespace fs = std::filesystem;

const fs::path kTool = fs::path(__FILE__).parent_path().parent_path() / "tools" / "langkey.py";

std::vector<uint8_t> HexBytes(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

struct Messages {
  std::vector<std::u16string> shown;
  int questionAnswer = kAnswerNo;
  int okAnswer = kAnswerOk;
};
Messages* g_messages = nullptr;

int RecordMessage(const char16_t* text, uint32_t buttons) {
  g_messages->shown.emplace_back(text);
  return buttons == kButtonsYesNo ? g_messages->questionAnswer : g_messages->okAnswer;
}

class LanguageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    keyFolder_ = new test::TempFolder("zova-langkey");
    const fs::path key = keyFolder_->path() / "test.key";
    const fs::path pub = keyFolder_->path() / "test.pub";
    const std::string make = "python3 '" + kTool.string() + "' genkey '" + key.string() + "' --bits 512 && python3 '" +
                             kTool.string() + "' pubkey '" + key.string() + "' > '" + pub.string() + "'";
    if (std::system(make.c_str()) != 0) return;
    std::ifstream in(pub);
    std::string modulus, exponent;
    in >> modulus >> exponent;
    modulus_ = HexBytes(modulus);
    exponent_ = HexBytes(exponent);
  }
  static void TearDownTestSuite() {
    delete keyFolder_;
    keyFolder_ = nullptr;
  }

  LanguageTest() : dos_(true, "lang") {
    g_messages = &messages_;
    SetLanguageMessageHook(RecordMessage);
    ReleaseLanguages();
    SetMessageTextCallback(LookupMsgText);
    if (!modulus_.empty())
      SetLanguagePublicKey({modulus_.data(), int(modulus_.size()), exponent_.data(), int(exponent_.size())});
    EXPECT_EQ(LoadBuiltinLanguage(), 0);
  }
  ~LanguageTest() override {
    ReleaseLanguages();
    SetLanguagePublicKey(BuiltinLanguageKey());
    SetLanguageMessageHook(nullptr);
    g_messages = nullptr;
  }

  bool HaveKey() const { return !modulus_.empty(); }
  std::u16string PathOf(const std::string& name) const { return u"T:\\lang\\" + std::u16string(name.begin(), name.end()); }
  void Write(const std::string& name, const std::string& text) const { dos_.writeHostFile("lang/" + name, text); }
  bool Sign(const std::string& name) const {
    const std::string command = "python3 '" + kTool.string() + "' sign '" + (keyFolder_->path() / "test.key").string() +
                                "' '" + dos_.host("lang/" + name).string() + "'";
    return std::system(command.c_str()) == 0;
  }
  int Register(const std::string& name) { return LoadLanguageFile(PathOf(name).c_str(), false); }
  static std::u16string Text(uint32_t id) { return MsgTextWide(id); }
  // Messages that hold the text; a file lacking English ids also gets one
  // for each of those.
  int Shown(const std::u16string& part) const {
    int n = 0;
    for (const std::u16string& m : messages_.shown) n += m.find(part) != std::u16string::npos;
    return n;
  }

  static inline test::TempFolder* keyFolder_ = nullptr;
  static inline std::vector<uint8_t> modulus_, exponent_;
  DosTestMachine dos_;
  Messages messages_;
};

const std::string kGerman =
    "; German\r\n"
    "99=03080000\r\n"
    "100=04010000\r\n"
    "103=Deutsch\r\n"
    "1110=&Datei   ; the disk menu\r\n"
    "1012=ATA-Schnittstelle\r\n"
    "1660=Oberster Cluster: %~I\r\n"
    "1652=Konnte nicht schreiben: \\\r\n"
    "  fortgesetzt\r\n";

TEST_F(LanguageTest, TheBuiltinTableAnswersEveryId) {
  EXPECT_EQ(Text(1110), u"&Disk");
  EXPECT_EQ(Text(1012), u"ATA Interface");
  EXPECT_EQ(Text(1013), u"BIOS Services");
  EXPECT_EQ(LanguageNumber(0, 850), 4);
  EXPECT_EQ(FileMsgId(838), 98u);
  EXPECT_EQ(FileMsgId(1110), 1110u);
  uint16_t flags = 0;
  EXPECT_STREQ(static_cast<const char*>(LookupMsgText(1660, &flags)), "Top Cluster: %~I");
  EXPECT_EQ(flags & 1, 1) << "format texts stay UTF-8";
  EXPECT_EQ(Text(1660), u"");
  EXPECT_EQ(LookupMsgText(837, &flags), nullptr);
  EXPECT_EQ(LookupMsgText(3839, &flags), nullptr);
  bool wide = false;
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(TextResolve(1114, &wide))), u"&Partitions...");
  EXPECT_TRUE(wide);
}

TEST_F(LanguageTest, ASignedFileIsRegisteredByItsHeaderAndLoadedWhenSelected) {
  if (!HaveKey()) GTEST_SKIP() << "python3 is needed to make a test key";
  Write("de.lng", kGerman);
  ASSERT_TRUE(Sign("de.lng"));
  const int index = Register("de.lng");
  ASSERT_EQ(index, 1);
  EXPECT_EQ(Register("de.lng"), 1) << "the same path is registered once";
  EXPECT_EQ(std::u16string(LanguageDisplayName(1)), u"Deutsch");
  EXPECT_FALSE(LanguageHasText(1, 1110)) << "registering reads only the header";

  EXPECT_EQ(SelectLanguage(1), 1);
  EXPECT_EQ(Shown(u"not verified"), 0);
  EXPECT_EQ(Shown(u"1110= error"), 0);
  EXPECT_EQ(Shown(u"1660= error"), 0);
  EXPECT_EQ(Shown(u"1111= error"), 1) << "a missing text is told";
  EXPECT_EQ(CurrentLanguageId(), 1);
  EXPECT_EQ(Text(1110), u"&Datei");
  EXPECT_EQ(Text(1012), u"ATA-Schnittstelle");
  EXPECT_EQ(Text(1013), u"BIOS Services") << "the packed English entry still gives the next ids";
  EXPECT_EQ(Text(1652), u"Konnte nicht schreiben: fortgesetzt");
  EXPECT_EQ(Text(1114), u"&Partitions...");
  uint16_t flags = 0;
  EXPECT_STREQ(static_cast<const char*>(LookupMsgText(1660, &flags)), "Oberster Cluster: %~I");
  char16_t folder[260] = u"x";
  EXPECT_EQ(LanguageFileName(false, kLangHelpFolder, folder, 259), 0) << "only English names man_en by default";
  EXPECT_EQ(folder[0], 0);
  EXPECT_EQ(LanguageNumber(1, 850), 4) << "a number the file lacks comes from English";
}

TEST_F(LanguageTest, ATamperedFileIsRefusedAndTheBuiltinLanguageStays) {
  if (!HaveKey()) GTEST_SKIP() << "python3 is needed to make a test key";
  Write("de.lng", kGerman);
  ASSERT_TRUE(Sign("de.lng"));
  std::string signed_ = dos_.readHostFile("lang/de.lng");
  signed_.replace(signed_.find("&Datei"), 6, "&Platte");
  Write("de.lng", signed_);
  ASSERT_EQ(Register("de.lng"), 1);
  EXPECT_EQ(SelectLanguage(1), 0);
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_EQ(Shown(u"not verified"), 1);
  EXPECT_EQ(CurrentLanguageId(), 0);
  EXPECT_EQ(Text(1110), u"&Disk");

  messages_.questionAnswer = kAnswerYes;
  EXPECT_EQ(SelectLanguage(1), 1) << "the user may take an unverified file";
  EXPECT_EQ(Text(1110), u"&Platte");
  int length = 0;
  ASSERT_NE(LanguageDataEntry(1, kLangSignature, &length), nullptr);
  EXPECT_EQ(length, 1) << "an unverified file keeps a signature length of 1";
  EXPECT_EQ(std::u16string(LanguageText(1, kMsgAboutText)), u"\x02");
}

TEST_F(LanguageTest, AFileSignedWithAnotherKeyIsUnverified) {
  Write("de.lng", kGerman + "203=" + std::string(64 * 4, '0') + "\r\n");
  ASSERT_EQ(Register("de.lng"), 1);
  EXPECT_EQ(LoadLanguageIndex(1, false), -1);
  EXPECT_EQ(CurrentLanguageId(), 0);
}

TEST_F(LanguageTest, AFormatTextWithOtherConversionsFallsBackToEnglish) {
  if (!HaveKey()) GTEST_SKIP() << "python3 is needed to make a test key";
  std::string text = kGerman;
  text.replace(text.find("%~I"), 3, "%~l");
  Write("de.lng", text);
  ASSERT_TRUE(Sign("de.lng"));
  ASSERT_EQ(Register("de.lng"), 1);
  ASSERT_EQ(SelectLanguage(1), 1);
  EXPECT_EQ(Shown(u"1660= error"), 1);
  uint16_t flags = 0;
  EXPECT_STREQ(static_cast<const char*>(LookupMsgText(1660, &flags)), "Top Cluster: %~I");
  EXPECT_EQ(Text(1110), u"&Datei");
}

TEST_F(LanguageTest, TheVersionDecidesWhetherAFileIsTaken) {
  Write("new.lng", "100=04010000\r\n103=New\r\n");
  Write("old.lng", "100=03070000\r\n103=Old\r\n");
  Write("future.lng", "99=04020000\r\n100=04020000\r\n");
  Write("none.lng", "103=Nothing\r\n");
  EXPECT_EQ(Register("new.lng"), 1);
  for (const char* name : {"old.lng", "future.lng", "none.lng"}) {
    messages_.shown.clear();
    EXPECT_EQ(Register(name), -1) << name;
    ASSERT_EQ(messages_.shown.size(), 1u) << name;
    EXPECT_NE(messages_.shown[0].find(u"LNG_VER:"), std::u16string::npos);
  }
  EXPECT_EQ(messages_.shown[0], u"T:\\lang\\none.lng\rLNG_VER: -1.\rLNG_VERMIN: -1");
  EXPECT_EQ(LanguageCount(), 2);
}

TEST_F(LanguageTest, BadLinesAreToldAndDropped) {
  Write("bad.lng", "100=04010000\r\n103 =Spaced\r\n103=Name\r\n103=Again\r\n9999=Far\r\n");
  ASSERT_EQ(Register("bad.lng"), 1);
  ASSERT_EQ(messages_.shown.size(), 3u);
  EXPECT_EQ(messages_.shown[0], u"Language file \"bad.lng\"\rline 2 (next to 100=) format error:\r==\r103 =Spaced...");
  EXPECT_NE(messages_.shown[1].find(u"line 4 error.\rString 103= already defined."), std::u16string::npos);
  EXPECT_NE(messages_.shown[2].find(u"format error"), std::u16string::npos);
  EXPECT_EQ(std::u16string(LanguageDisplayName(1)), u"Name");

  messages_.shown.clear();
  messages_.okAnswer = 2;  // closing a message silences the rest for that file
  Write("bad2.lng", "100=04010000\r\nx\r\ny\r\n");
  EXPECT_EQ(Register("bad2.lng"), 2);
  EXPECT_EQ(messages_.shown.size(), 1u);
}

TEST_F(LanguageTest, DataEntriesHaveTheirEscapesDecoded) {
  Write("data.lng", "100=04010000\r\n112=\\x41\\u41\\65\\\\\\n\\q\r\n");
  ASSERT_EQ(Register("data.lng"), 1);
  int length = 0;
  const uint8_t* data = LanguageDataEntry(1, 852, &length);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(data, data + length),
            (std::vector<uint8_t>{0x41, 0x41, 0x00, 65, '\\', 13, '\\', 'q'}));
}

TEST_F(LanguageTest, TheTableHoldsNinetySixLanguages) {
  for (int i = 1; i < kMaxLanguages; ++i) {
    const std::string name = "l" + std::to_string(i) + ".lng";
    Write(name, "100=04010000\r\n");
    ASSERT_EQ(Register(name), i);
  }
  Write("last.lng", "100=04010000\r\n");
  EXPECT_EQ(Register("last.lng"), -1);
  EXPECT_EQ(LanguageCount(), kMaxLanguages);
}

TEST(LanguageFormatText, AConversionNeedsALetterOrDigitBeforeTheNextBlank) {
  const struct {
    const char* text;
    bool format;
  } cases[] = {{"%l files", true}, {"50% done", false}, {"100%% sure", false}, {"a \\%l b", false},
               {"%~I", true},      {"%", false},        {"%-8s|", true}};
  for (const auto& c : cases) EXPECT_EQ(IsFormatText(1000, c.text), c.format) << c.text;
}

}  // namespace
}  // namespace zova

/*
 * Exercises the extension index through a scan state: texts are registered as numbered entries,
 * found again by text or file name, and chained when several raw types share one text. Later tests
 * use those entries to file records under a raw type and to name the type found at a device
 * position. The last ones read an "extarr=" line into the index and write it back. Many checks
 * read the state's index arrays directly, so a change to their encoding breaks tests even where
 * lookups still work.
 */
#include "scan/raw_ext_index.h"

#include <gtest/gtest.h>

#include <string>

#include "base/dos_file.h"
#include "base/dos_test_machine.h"
#include "base/dos_wide.h"
#include "base/mem.h"
#include "base/text_reader.h"
#include "scan/scan_state.h"

namespace zova {
namespace {

class RawExtIndexTest : public ::testing::Test {
 protected:
  // Length 0 makes the index measure the text itself, and type 0 registers an untyped entry, as a
  // loaded log does.
  int32_t Add(const char* text, int32_t type = 0) { return RawExtRegister(*state, type, text, 0, 0); }
  int32_t Look(const char* text) { return RawExtLookup(*state, text, int32_t(std::strlen(text)), false); }
  int32_t OfName(const std::u16string& name) { return RawExtOfName(*state, name.data(), int32_t(name.size()), true); }
  std::unique_ptr<DeviceScanState> state{DeviceScanStateCreate(nullptr)};
  // Bound to the index inside the state, so it must be declared after the state and the state must
  // not be replaced during a test.
  RawExtIndex& idx = state->extIndex;
};

TEST_F(RawExtIndexTest, KeysAndRests) {
  const int32_t jpg = Add("JPG", 20);
  EXPECT_EQ(Add("jpg", 20), jpg);  // one entry
  const int32_t jpeg = Add("jpeg");
  EXPECT_EQ(idx.restOffsets[size_t(jpeg)], 0);  // four characters: no rest
  const int32_t doc = Add("doc"), docx = Add("docx"), docm = Add("docm");
  // doc, docx and docm differ within their first four characters, so each gets its own key and
  // needs no rest to tell it apart.
  EXPECT_NE(idx.keys[size_t(doc)], idx.keys[size_t(docx)]);
  EXPECT_NE(idx.keys[size_t(docx)], idx.keys[size_t(docm)]);
  EXPECT_EQ(Look("Jpg"), jpg);
  EXPECT_EQ(Look("DOCX"), docx);
  EXPECT_EQ(Look("docz"), -1);
  const int32_t tarGz = Add("tar.gz");
  // The key holds "tar." with its first character in the lowest byte, 0x2E726174; only "gz" goes
  // to the pool.
  EXPECT_EQ(idx.keys[size_t(tarGz)], uint32_t('t' | 'a' << 8 | 'r' << 16 | '.' << 24));
  EXPECT_STREQ(&idx.pool[idx.restOffsets[size_t(tarGz)]], "gz");
  EXPECT_EQ(OfName(u"backup.tar.gz"), -1);  // only "gz" is looked up
  const int32_t gz = Add("gz");
  EXPECT_EQ(OfName(u"backup.tar.gz"), gz);
  const int32_t longer = Add("markdown");
  EXPECT_EQ(Look("MarkDown"), longer);
  // Shares the key "mark" with the entry, but the rest "downs" must equal "down" in full; a common
  // beginning is not a match.
  EXPECT_EQ(Look("markdowns"), -1);
  EXPECT_EQ(OfName(u"notes.MarkDown"), longer);
}

TEST_F(RawExtIndexTest, NamesWithoutAnExtension) {
  Add("zip");
  EXPECT_EQ(OfName(u"archive"), -1);
  EXPECT_EQ(OfName(u"archive."), -1);
  // Entry numbers begin at 0, so 0 is a hit here and a caller must test for -1 or a negative
  // value.
  EXPECT_EQ(OfName(u"archive.zip"), 0);
  EXPECT_EQ(RawExtOfName(*state, "a.zip", 5, false), 0);
  Add("abc");
  EXPECT_EQ(Look("ab"), -1);  // below the shortest extension: no search
  const int32_t tilde = Add("~tm_");
  EXPECT_EQ(Look("~TM_"), tilde);
  EXPECT_EQ(Look("z-p"), -1);
  EXPECT_EQ(Add(""), -1);
}

TEST_F(RawExtIndexTest, FullIndexAndPoolRefuse) {
  // Entry numbers follow registration order. From e1000 on a text has five characters, so e1000 to
  // e1009 share the key "e100" with e100 and differ only by their rests. Those 24 short rests
  // hardly use the pool, so the entry count is the limit met here.
  for (int32_t i = 0; i < kRawExtEntries; ++i) ASSERT_EQ(Add(("e" + std::to_string(i)).c_str()), i);
  EXPECT_EQ(Add("another"), -1);
  EXPECT_EQ(idx.count, kRawExtEntries);
  EXPECT_EQ(Add("e7"), 7);  // known texts still answer

  std::unique_ptr<DeviceScanState> other(DeviceScanStateCreate(nullptr));
  int32_t accepted = 0;
  // The numbers 1000 to 1099 fill the four key characters, which leaves exactly these 200
  // characters as the rest. With its terminator each takes 201 bytes: 40 take 8,040, while a 41st
  // would need 8,241.
  const std::string rest(200, 'r');
  for (int32_t i = 0; i < 100; ++i)
    if (RawExtRegister(*other, 0, (std::to_string(1000 + i) + rest).c_str(), 0, 0) >= 0) ++accepted;
  EXPECT_EQ(accepted, 40);  // 40 rests of 201 bytes fit below 8,191
  EXPECT_LT(other->extIndex.poolUsed, kRawExtPoolBytes - 1);
}

TEST_F(RawExtIndexTest, TypedRegistrationTakesOverTheUntypedEntry) {
  const int32_t rar = Add("rar");
  // Set before the registration, because the entry keeps its own copy of what the type says about
  // sizes and lengths.
  state->rawTypes.types[30].endType = 1;
  EXPECT_EQ(Add("rar", 30), rar);  // the log's untyped entry gets its type
  EXPECT_EQ(idx.rawTypes[size_t(rar)], 30);
  EXPECT_TRUE(idx.sizesKnown[size_t(rar)]);
  EXPECT_TRUE(idx.noLengthKnown[size_t(rar)]);
  state->rawTypes.types[31].noEndSize = true;
  // An entry holds one raw type, so another type with the same text gets an entry of its own
  // behind the first, and lookups keep answering with the first.
  const int32_t second = Add("RAR", 31);  // a second type with the same text
  EXPECT_GT(second, rar);
  EXPECT_EQ(idx.next[size_t(rar)], second);
  EXPECT_FALSE(idx.sizesKnown[size_t(second)]);
  EXPECT_EQ(Look("rar"), rar);

  state->rawTypes.types[30].found = {{4096, 0, 0}, {8192, 0, 0}};
  // The file start is the found position minus this base: 1000 - (-10) = 1010. The stored position
  // 1000 itself therefore matches nothing below.
  state->rawTypes.types[31].sigBase = -10;
  state->rawTypes.types[31].found = {{1000, 0, 0}};
  EXPECT_EQ(RawFoundTypeAt(*state, rar, 8192), 30);
  EXPECT_EQ(RawFoundTypeAt(*state, rar, 1010), 31);  // through the chain, with the signature offset
  EXPECT_EQ(RawFoundTypeAt(*state, rar, 1000), -1);
  idx.next[size_t(rar)] = rar;  // a link backwards ends the walk
  EXPECT_EQ(RawFoundTypeAt(*state, rar, 1010), -1);
}

TEST_F(RawExtIndexTest, FilesAreFittedToTheirType) {
  state->rawTypes.types[40].textFile = true;  // sizes known, no end detection
  const int32_t pdf = Add("pdf", 40);
  const int32_t txt = Add("txt");
  // The list starts as null with a count of 0; adding allocates it and updates both, and the
  // caller frees it at the end.
  KeyRec* list = nullptr;
  int32_t count = 0;
  KeyRec record;
  record.key = 7;
  record.value = kKeyRecNoLength | 1234;
  record.typeIndex = int16_t(txt);
  EXPECT_EQ(RawExtFileAdd(*state, list, count, record), -1);  // no raw type
  record.typeIndex = int16_t(pdf);
  EXPECT_EQ(RawExtFileAdd(*state, list, count, record), 0);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(list[0].value, 1234u);  // the no-length flag means nothing for the type
  KeyRec named;
  named.key = 9;
  const std::u16string name = u"report.PDF";
  EXPECT_EQ(RawExtFileAddByName(*state, list, count, true, int32_t(name.size()), name.data(), named), 1);
  EXPECT_EQ(named.typeIndex, pdf);
  KeyRec unnamed;
  const std::u16string none = u"report";
  EXPECT_EQ(RawExtFileAddByName(*state, list, count, true, int32_t(none.size()), none.data(), unnamed), -1);
  // Nothing was added, yet the record was changed: the failed name lookup is stored in it.
  EXPECT_EQ(unnamed.typeIndex, -1);
  MemFreeAndNil(list);
}

TEST(RawTypeTexts, ExtensionTextAndLabel) {
  struct Case {
    const char* name;
    const char* alt;
    const char* second;
    const char* list;
    const char* text;
    const char16_t* label;
  };
  // The rows fix the order of choice: the second extension wins over the list, and the name serves
  // only when nothing else is given. In a label, a plus stands for a first list entry that equals
  // the name, so "doc" with "doc,dot" gives "+dot". When nothing follows that entry, as with
  // "zip", the label stays empty.
  const Case cases[] = {
      {"JPEG", "", "", "jpg,jpeg", "jpg", u"jpg,jpeg"},
      {"JPEG", "jfif", "", "", "jfif", u"jfif"},
      {"zip", "", "", "", "zip", u""},
      {"zip", "", "", "zip", "zip", u""},
      {"doc", "", "", "doc,dot", "doc", u"+dot"},
      {"mp4", "", "m4v", "mp4,mov", "m4v", u"+m4v,mov"},
      {"", "", "", "", nullptr, u""},
  };
  for (const Case& c : cases) {
    RawFileType t;
    t.name = c.name;
    t.altExt = c.alt;
    t.extraExt = c.second;
    t.extList = c.list;
    // Starts at -1 so that the 0 expected for a missing text proves the call wrote it.
    int32_t length = -1;
    const char* text = RawTypeExtText(t, length);
    if (c.text) {
      ASSERT_NE(text, nullptr) << c.name;
      EXPECT_EQ(std::string(text, size_t(length)), c.text);
    } else {
      EXPECT_EQ(text, nullptr);
      EXPECT_EQ(length, 0);
    }
    char16_t label[32];
    const int32_t n = RawTypeExtLabel(t, label, 32);
    EXPECT_EQ(std::u16string(label, size_t(n)), c.label) << c.name << "/" << c.list;
    // With a null buffer the answer is only whether there is a label, not the length it needs.
    EXPECT_EQ(RawTypeExtLabel(t, nullptr, 0), n > 0 ? 1 : 0);
  }
}

TEST_F(RawExtIndexTest, FoundExtensionAtAPosition) {
  state->rawTypes.typeCount = 50;
  RawFileType& gif = state->rawTypes.types[45];
  gif.name = "GIF";
  gif.extList = "gif";
  gif.found = {{512, 0, 0}};
  RawFileType& hidden = state->rawTypes.types[46];
  hidden.name = "hidden";
  hidden.skip = true;
  hidden.found = {{1024, 0, 0}};
  RawFileType& third = state->rawTypes.types[47];
  third.name = "third";
  third.needsThirdWord = true;
  // Only the last word differs in kind: 0 at 2048 keeps that file from being reported, 1 at 4096
  // lets it through.
  third.found = {{2048, 0, 0}, {4096, 0, 1}};
  int32_t length = 0;
  const char* text = RawFoundExtAt(*state, length, 512);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text, size_t(length)), "gif");
  EXPECT_EQ(RawFoundExtAt(*state, length, 1024), nullptr);
  EXPECT_EQ(RawFoundExtAt(*state, length, 2048), nullptr);
  EXPECT_NE(RawFoundExtAt(*state, length, 4096), nullptr);
  // Only a file's exact start counts, so one byte further on finds nothing.
  EXPECT_EQ(RawFoundExtAt(*state, length, 513), nullptr);
}

TEST_F(RawExtIndexTest, ReadingEmptiesTheIndexAndMapsPositions) {
  Add("rar");
  EXPECT_TRUE(ScanLogReadExtIndex(*state, "extarr=\"2;zip,rar\"", nullptr));
  EXPECT_EQ(idx.count, 2);
  EXPECT_EQ(Look("zip"), 0);
  // rar was entry 0 before the read and is 1 now, because the entries are numbered anew in the
  // order of the line.
  EXPECT_EQ(Look("rar"), 1);
  EXPECT_EQ(idx.logMap[0], 1);
  EXPECT_EQ(idx.logMap[1], 2);
  EXPECT_FALSE(ScanLogReadExtIndex(*state, "extarr=2;zip", nullptr));
  EXPECT_FALSE(ScanLogReadExtIndex(*state, "extarr=\"x;zip", nullptr));
  EXPECT_TRUE(ScanLogReadExtIndex(*state, "extarr=\"0;", nullptr));
  EXPECT_EQ(idx.count, 2);  // a count of 0 changes nothing
  // A huge count reads what is there; an empty place maps to nothing, not
  // to an entry of the list read before.
  EXPECT_TRUE(ScanLogReadExtIndex(*state, "extarr=\"99999999999999999999;a, ,b", nullptr));
  EXPECT_EQ(idx.count, 2);
  // Positions and entries part after an empty place: "b" stands at position 2 but is entry 1,
  // stored as 2 because the map keeps entry + 1.
  EXPECT_EQ(idx.logMap[0], 1);
  EXPECT_EQ(idx.logMap[1], 0);
  EXPECT_EQ(idx.logMap[2], 2);
}

// Written, read back through a reader with its continuation lines, and
// written again: the same bytes.
TEST_F(RawExtIndexTest, LogLineRoundTrip) {
  DosTestMachine machine;
  std::vector<std::string> texts = {"tar.gz", "JPG", "markdown"};
  // Three texts and these forty make the 43 of the written line, long enough to need a
  // continuation.
  for (int i = 0; i < 40; ++i) texts.push_back("x" + std::to_string(i));
  for (const std::string& t : texts) ASSERT_GE(Add(t.c_str()), 0);
  const int first = DosCreateWide(u"T:\\first.log", 0);
  ASSERT_GE(first, 0);
  ASSERT_TRUE(ScanLogWriteExtIndex(*state, uint16_t(first)));
  DosCloseHandle(uint16_t(first));
  const std::string written = machine.readHostFile("first.log");
  // "JPG" comes back in lower case, since the index keeps no trace of the case it was registered
  // with.
  EXPECT_EQ(written.rfind("extarr=\"43;tar.gz,jpg,markdown,x0,", 0), 0u);
  EXPECT_NE(written.find("\\\r\n"), std::string::npos);
  EXPECT_EQ(written.substr(written.size() - 6), "x39\"\r\n");

  std::unique_ptr<DeviceScanState> loaded(DeviceScanStateCreate(nullptr));
  const int in = DosOpenWide(u"T:\\first.log", 0);
  ASSERT_GE(in, 0);
  TextReader reader;
  ASSERT_TRUE(TextReaderOpenBuf(&reader, uint16_t(in), nullptr, 0, '[', 16384));
  std::vector<char> line(16385);
  ASSERT_TRUE(TextReaderReadLine(&reader, line.data()));
  // The buffer holds the line as the reader returned it; later parts are fetched during this call,
  // so the reader stays open until it returns.
  EXPECT_TRUE(ScanLogReadExtIndex(*loaded, line.data(), &reader));
  TextReaderClose(&reader);
  EXPECT_EQ(loaded->extIndex.count, 43);
  for (int32_t i = 0; i < 43; ++i) EXPECT_EQ(loaded->extIndex.logMap[size_t(i)], i + 1);

  const int second = DosCreateWide(u"T:\\second.log", 0);
  ASSERT_TRUE(ScanLogWriteExtIndex(*loaded, uint16_t(second)));
  DosCloseHandle(uint16_t(second));
  EXPECT_EQ(machine.readHostFile("second.log"), written);
}

}  // namespace
}  // namespace zova

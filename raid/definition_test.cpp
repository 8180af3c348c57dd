// "[RAID]" sections: what is read, what is written, that the two agree, and
// that a definition that cannot describe a readable set is refused.
#include "raid/definition.h"

#include <gtest/gtest.h>

#include <string>

#include "base/dos_file.h"
#include "base/dos_wide.h"
#include "base/text_reader.h"
#include "device/change_questions.h"
#include "device/desc_release.h"
#include "device/test_image_machine.h"

namespace zova {
namespace {

constexpr uint32_t kLineLimit = 1024;
// Member names such as "a.img" are relative to this file's folder, so they mean T:\a.img.
const char16_t* const kBase = u"T:\\raid.ini";

std::vector<std::string> g_notices;  // message, then " " and the argument if any

// Stands in for the user: it records the notice as the tables below spell it and answers with
// cancel, so no test waits for input.
int32_t RecordNotice(DevQuestion& q) {
  std::string text = q.messageText ? reinterpret_cast<const char*>(q.messageText) : "";
  if (q.argument) text += std::string(" ") + reinterpret_cast<const char*>(q.argument);
  g_notices.push_back(text);
  return kAnswerCancel;
}

// Gives each test three images and one set that Read replaces. folder_ must be declared before
// machine_, whose constructor takes the folder's path.
class RaidDefinitionTest : public ::testing::Test {
 protected:
  RaidDefinitionTest() : machine_({}, folder_.path().string()) {
    // 65536 bytes are 128 sectors of 512, the size the member lines below state.
    for (const char* name : {"a.img", "b.img", "c.img"}) folder_.WriteBytes(name, std::vector<uint8_t>(65536, 7));
  }
  // Runs before the machine and the folder are destroyed, so the image handles are released while
  // both still exist.
  ~RaidDefinitionTest() override { DevListRelease(set_); }

  // Parses the text from memory as if it stood in kBase. The set of an earlier call is released
  // first, so one test can read many definitions. With members off, only the keys count; tellUser
  // also turns on the notice for an absent definition.
  bool Read(const std::string& text, bool members = true, bool tellUser = false) {
    DevListRelease(set_);
    // The reader is given a writable pointer, which the caller's const string cannot provide.
    std::string copy = text;
    TextReader reader;
    // One byte more than the limit, for the terminating null.
    char line[kLineLimit + 1] = {};
    EXPECT_TRUE(TextReaderInit(&reader, false, 0, 0, '[', kLineLimit, int64_t(copy.size()), copy.data()));
    RaidReadOptions o;
    o.baseFile = kBase;
    o.section = kRaidSection;
    o.readMembers = members;
    o.tellUser = tellUser;
    o.tellAbsent = tellUser;
    const bool ok = RaidInfoRead(reader, line, o, set_);
    TextReaderClose(&reader);
    return ok;
  }
  // Uses the same base file as Read, so member paths come out relative and the text can be read
  // back and compared.
  std::string Written(bool lbaComments = false) {
    char buffer[65536] = {};
    RaidWriteOptions o;
    o.baseFile = kBase;
    o.section = kRaidSection;
    o.buffer = buffer;
    o.bufferSize = sizeof buffer;
    o.lbaComments = lbaComments;
    EXPECT_GT(RaidInfoWrite(set_, o), 0u);
    return buffer;
  }

  // Writes through a DOS handle, the form in which each rotation row keeps its own line, and
  // checks the returned count against the file's length.
  std::string WrittenToFile() {
    const int handle = DosCreateWide(u"T:\\out.ini", 0);
    EXPECT_GE(handle, 0);
    RaidWriteOptions o;
    o.baseFile = kBase;
    o.handle = uint16_t(handle);
    o.section = kRaidSection;
    const uint32_t bytes = RaidInfoWrite(set_, o);
    // Closed before the file is read back, so that the comparison sees everything written.
    DosCloseHandle(uint16_t(handle));
    const std::vector<uint8_t> data = test::ReadBytes(folder_ / "out.ini");
    EXPECT_EQ(bytes, data.size());
    return std::string(data.begin(), data.end());
  }

  test::TempFolder folder_{"zova-raiddef"};
  test::ImageMachine machine_;
  RaidSet set_;
};

constexpr const char* kMembers =
    "dev=0:128::2:-1:0:-1:0x0:512:128:\"a.img\"\r\n"
    "dev=0:128::2:-1:0:-1:0x0:512:128:\"b.img\"\r\n"
    "dev=0:128::2:-1:0:-1:0x0:512:128:\"c.img\"\r\n";

// Puts the keys before the three members, the order in which the writer stores them.
std::string Definition(const std::string& keys) { return "[RAID]\r\n" + keys + kMembers; }

TEST_F(RaidDefinitionTest, TypesAsStoredAndTheirNegativeForms) {
  const struct {
    const char* line;
    RaidType type;
  } cases[] = {{"raidtype=-1\r\n", RaidType::Custom}, {"raidtype=-2\r\n", RaidType::Jbod},
               {"raidtype=-3\r\n", RaidType::DiffChain}, {"raidtype=5\r\n", RaidType::Raid5BackwardDynamic},
               {"", RaidType::Jbod}};
  for (const auto& c : cases) {
    ASSERT_TRUE(Read(Definition(c.line))) << c.line;
    EXPECT_EQ(set_.type, c.type) << c.line;
    EXPECT_EQ(set_.MemberCount(), 3);
  }
}

// The members added to the keys are valid, so each refusal comes from the key text alone.
TEST_F(RaidDefinitionTest, BadValuesAreRefused) {
  const char* const bad[] = {
      "raidtype=99\r\n",          "stripe=0\r\n",       "stripe=2147483648\r\n", "raidbps=3\r\n",
      "raidbps=1000\r\n",         "raiddelay=-1\r\n",   "stripe=12abc\r\n",      "raidflags=-5\r\n",
      "raidtype=-1\r\nraidrotation=-7,0,1\r\n",   "raidtype=-1\r\nraidrotation=0,40000,-1\r\n",
      "raidtype=-1\r\nraidrotation=0,0,-1\r\n",   "raidtype=3\r\nraiddelay=16384\r\n",
  };
  // A repeated 0 in a rotation names the same data block twice, and a delay of 16384 needs more
  // rows for three members than the map can hold.
  for (const char* keys : bad) EXPECT_FALSE(Read(Definition(keys))) << keys;
  EXPECT_FALSE(Read("[RAID]\r\ndev=-5:128::0:-1:0:-1:0x0:512:128:\"\"\r\n"));
  // The size is 2^62: it fits an int64_t, so the range check has to refuse it, not the number
  // parser.
  EXPECT_FALSE(Read("[RAID]\r\ndev=0:4611686018427387904::0:-1:0:-1:0x0:512:1:\"\"\r\n"));
  EXPECT_FALSE(Read("[RAID]\r\ndev=garbage\r\n"));
  // 40,000 numbers do not fit the map.
  std::string many = "raidtype=-1\r\nraidrotation=";
  for (int i = 0; i < 40000; ++i) many += "-2,";
  EXPECT_FALSE(Read(Definition(many + "-2\r\n")));
  EXPECT_FALSE(Read("[RAID]\r\nraidtype=0\r\n"));  // no members
  EXPECT_FALSE(Read("[NOTRAID]\r\n" + std::string(kMembers)));
}

TEST_F(RaidDefinitionTest, StandardLayoutsAreWrittenAsTypeAndDelay) {
  ASSERT_TRUE(Read(Definition("raidtype=3\r\nstripe=64\r\nraiddelay=2\r\n")));
  const std::string text = Written();
  EXPECT_EQ(text.find("raidrotation"), std::string::npos);
  EXPECT_NE(text.find("raidtype=3\r\nstripe=64\r\nraidbps=512\r\nraiddelay=2\r\n"), std::string::npos);
  ASSERT_TRUE(Read(text));
  EXPECT_EQ(set_.type, RaidType::Raid5Forward);
  EXPECT_EQ(set_.delay, 2);
  // Writing, reading and writing again must give the same text, or a definition would change each
  // time it is saved.
  EXPECT_EQ(Written(), text);
}

TEST_F(RaidDefinitionTest, AGivenRotationIsRecognisedOrKeptAsCustom) {
  // The layout of type 4 written out over its period reads back as type 4.
  ASSERT_TRUE(Read(Definition("raidtype=-1\r\nraidrotation=\\\r\n  0,  1, -1,\\\r\n  2, -1,  3,\\\r\n -1,  4,  5\r\n")));
  // Parity stands in the last column, then the middle, then the first, moving one disk back with
  // each row; that is type 4 with delay 1.
  EXPECT_EQ(set_.type, RaidType::Raid5Backward);
  EXPECT_EQ(set_.delay, 1);
  // A custom one is padded with empty cells and written back the same way.
  ASSERT_TRUE(Read(Definition("raidtype=-1\r\nraidrotation=1,0,-1,-1,2\r\n")));
  EXPECT_EQ(set_.type, RaidType::Custom);
  // Five numbers for three members fill one row and two cells of the next; cell 5 is the padding.
  EXPECT_EQ(set_.map->rows, 2u);
  EXPECT_EQ(set_.map->cells[5], kCellEmpty);
  // In a file every row on its line; in a text buffer the rows joined.
  const std::string file = WrittenToFile();
  // The padding is written out as -2, so the file holds six numbers where five were read.
  EXPECT_NE(file.find("raidrotation=\\\r\n  1,  0, -1,\\\r\n -1,  2, -2\r\ndev="), std::string::npos);
  EXPECT_NE(Written().find("raidrotation=  1,  0, -1, -1,  2, -2\r\ndev="), std::string::npos);
  ASSERT_TRUE(Read(file));
  // The padded form is stable: reading it adds no further cells.
  EXPECT_EQ(WrittenToFile(), file);
}

TEST_F(RaidDefinitionTest, MembersAndTheirTexts) {
  // A member whose file is missing stays in its place as a NULL member.
  ASSERT_TRUE(Read("[RAID]\r\nraidtype=0\r\nstripe=8\r\n"
                   "dev=0:128::2:-1:0:-1:0x0:512:128:\"a.img\"\r\n"
                   "dev=0:128::2:-1:0:-1:0x0:512:128:\"gone.img\"\r\n"
                   "dev=0,\"\",{0,0,0,0},0,1000\r\n"));
  ASSERT_EQ(set_.MemberCount(), 3);
  EXPECT_FALSE(set_.members[0].descriptor.isNullMember);
  // The counter shows that the image was really opened, not just named.
  EXPECT_NE(set_.members[0].descriptor.refCounter, nullptr);
  EXPECT_TRUE(set_.members[1].descriptor.isNullMember);
  EXPECT_TRUE(set_.members[2].descriptor.isNullMember);
  // The smallest real member sets the size, here a.img with 128 sectors; the missing file and the
  // NULL member still count as disks, which gives 384.
  EXPECT_EQ(set_.totalSectors, 128 * 3);
  // The missing member keeps its original line, so saving the definition does not lose it.
  EXPECT_NE(Written().find("dev=0:128::2:-1:0:-1:0x0:512:128:\"gone.img\"\r\n"), std::string::npos);
  // Without members only the keys count, and no file is opened.
  ASSERT_TRUE(Read(Definition("raidtype=0\r\n"), false));
  EXPECT_EQ(set_.MemberCount(), 3);
  // Although a.img exists, it was not described.
  EXPECT_TRUE(set_.members[0].descriptor.isNullMember);
}

TEST_F(RaidDefinitionTest, JbodCommentsAndTheTextForm) {
  // The fixture's 128 sectors would have cut the member's size of 200.
  folder_.WriteBytes("b.img", std::vector<uint8_t>(200 * 512, 7));  // as long as its entry says
  ASSERT_TRUE(Read("[RAID]\r\nraidtype=-2\r\n"
                   "dev=0:100::2:-1:0:-1:0x0:512:100:\"a.img\"\r\n"
                   "dev=0:200::2:-1:0:-1:0x0:512:200:\"b.img\"\r\n"));
  const std::string with = Written(true);
  // The comment gives a member's first sector in the set and its length, so the second starts at
  // 100, where the first ends.
  EXPECT_NE(with.find(";LBA:0,100\r\ndev=0:100::"), std::string::npos);
  EXPECT_NE(with.find(";LBA:100,200\r\ndev=0:200::"), std::string::npos);
  const std::string text = RaidInfoToText(set_, false);
  EXPECT_EQ(text.find("[RAID]"), std::string::npos);
  EXPECT_EQ(text.find(";LBA"), std::string::npos);
  // The two lines are 13 and 12 characters long with their line ends. The stripe of 128 was not in
  // the text read; it is the set's starting value.
  EXPECT_EQ(text.substr(0, 25), "raidtype=-2\r\nstripe=128\r\n");
  // No base file is passed here, so the path is written in full.
  EXPECT_NE(text.find("dev=0:200::2:-1:0:-1:0x0:512:200:\"T:\\b.img\""), std::string::npos);
}

// Entries against the images they describe (128 sectors each, b.img 64 here):
// what is refused, what is cut, and what the user is told.
TEST_F(RaidDefinitionTest, EntriesAreCheckedAgainstTheirMembers) {
  // 32768 bytes are 64 sectors, half of what the entry for b.img claims.
  folder_.WriteBytes("b.img", std::vector<uint8_t>(32768, 7));
  const std::string a = "dev=0:128::2:-1:0:-1:0x0:512:128:\"a.img\"\r\n";
  const std::string c = "dev=0:128::2:-1:0:-1:0x0:512:128:\"c.img\"\r\n";
  // The notices are compared in full and in order. A definition that is refused must leave a total
  // of 0. With 4096-byte sectors each image of 128 small sectors shrinks to 16, so two give 32;
  // with the shorter b.img both members count 64, which gives 128.
  const struct {
    const char* name;
    std::string text;
    bool opens;
    int64_t total;
    std::vector<std::string> told;
  } cases[] = {
      {"a member twice", "[RAID]\r\nraidtype=0\r\nstripe=8\r\n" + a + a + c, false, 0,
       {"The RAID definition is not valid: a member listed twice"}},
      {"a start past the file", "[RAID]\r\nraidtype=0\r\nstripe=8\r\ndev=200:128::2:-1:0:-1:0x0:512:128:\"a.img\"\r\n" + c,
       false, 0, {"The RAID definition is not valid: member 0: its start lies past its end"}},
      {"a size of 10^15", "[RAID]\r\nraidtype=-2\r\ndev=0:1000000000000000::2:-1:0:-1:0x0:512:128:\"a.img\"\r\n" + c,
       true, 256, {"A member's size reaches past its end and is cut to it: member 0"}},
      {"raidbps=4096 over 512-byte images", "[RAID]\r\nraidtype=0\r\nstripe=2\r\nraidbps=4096\r\n" + a + c, true,
       32,
       {"A member's size reaches past its end and is cut to it: member 0",
        "A member's size reaches past its end and is cut to it: member 1"}},
      {"a shorter member", "[RAID]\r\nraidtype=0\r\nstripe=8\r\n" + a + "dev=0:128::2:-1:0:-1:0x0:512:128:\"b.img\"\r\n",
       true, 128,
       {"A member's size reaches past its end and is cut to it: member 1",
        "A member is shorter than the others; the set is cut to its size: 128"}},
      {"not a definition", "[OTHER]\r\nkey=1\r\n", false, 0, {"The file holds no RAID definition."}},
      {"a definition without members", "[RAID]\r\nraidtype=0\r\n", false, 0, {"The file holds no RAID definition."}},
  };
  // The hook is global, so it is taken out again after the loop to keep other tests from recording
  // into this list.
  SetDevAskHook(RecordNotice);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // Without this, a case would also see the notices of the cases before it.
    g_notices.clear();
    EXPECT_EQ(Read(k.text, true, true), k.opens);
    EXPECT_EQ(set_.totalSectors, k.total);
    EXPECT_EQ(g_notices, k.told);
  }
  SetDevAskHook(nullptr);
}

}  // namespace
}  // namespace zova

/*
 * Checks that a saved copy setting has the expected text, that parsing gives its values back, and
 * which hand-written input is accepted. The fixture saves to drive T:, which the test's
 * ImageMachine maps to the temporary folder, and reads the bytes back from that folder; each
 * fixture test therefore builds its machine before it saves. Parse() takes its text from memory
 * and needs no drive.
 */
#include "copy/copy_params_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/text_reader.h"
#include "copy/copy_resolve.h"
#include "copy/copy_test_support.h"
#include "device/descriptor_line.h"
#include "device/io_params_file.h"
#include "raid/definition.h"
#include "raid/layer.h"

namespace zova {
namespace {

using test::ImageMachine;
using test::kSs;
using test::TempFolder;

// Line buffers hold one byte more than this, as CopyParamsParse requires.
constexpr uint32_t kLineLimit = 1024;

bool Parse(const std::string& text, CopyParamsFileValues& v, IoParams& io) {
  TextReader reader;
  EXPECT_TRUE(
      TextReaderInit(&reader, false, 0, 0, '[', kLineLimit, int64_t(text.size()), const_cast<char*>(text.data())));
  // The line starts empty, so CopyParamsParse does not see its header there and searches from the
  // start of the text. No path is passed, so RAID members given by relative names need a direct
  // call instead.
  char line[kLineLimit + 1] = {};
  const bool found = CopyParamsParse(&reader, line, nullptr, io, v);
  TextReaderClose(&reader);
  return found;
}

class CopyParamsFileTest : public ::testing::Test {
 protected:
  CopyParamsFileTest() { folder_.WriteBytes("disk.img", test::RandomBytes(2048 * kSs, 5)); }
  // Returns the file exactly as written, line ends included. The path given to CopyParamsSave is
  // the file's own, since device lines are made relative to it.
  std::string Saved(const CopyParams& p, CopyParamsNotStored& notStored) {
    const int h = DosCreateWide(u"T:\\DEVCOPY.INI", 0);
    EXPECT_GE(h, 0);
    EXPECT_TRUE(CopyParamsSave(p, u"T:\\DEVCOPY.INI", uint16_t(h), notStored));
    // Closed before the bytes are read back through the folder, so that the file is complete by
    // then.
    DosCloseHandle(uint16_t(h));
    const std::vector<uint8_t> bytes = test::ReadBytes(folder_ / "DEVCOPY.INI");
    return std::string(bytes.begin(), bytes.end());
  }

  TempFolder folder_;
};

// A file source keeps no log and no I/O parameters.
TEST_F(CopyParamsFileTest, AFileToFileSettingKeepsOnlyItsFilesAndRange) {
  ImageMachine machine({}, folder_.path().string());
  CopyParams p;
  test::SetPath(p.srcfile, "T:\\disk.img");
  p.srcfileptr = p.srcfile;
  test::SetPath(p.dstfile, "T:\\out.img");
  p.dstfileptr = p.dstfile;
  p.srcofs = 1024;
  p.srcsize = 4096;
  p.dstofs = 512;
  p.copyback = true;
  // Set on purpose: without a source device CopyParamsSave returns before the log lines, so this
  // name must not show up in the text.
  test::SetPath(p.copylog, "T:\\copy.log");
  CopyParamsNotStored notStored;
  const std::string text = Saved(p, notStored);
  // Comparing the whole text also proves that no log, identity or I/O line was added.
  EXPECT_EQ(text,
            "[DevCopy]\r\nsrcfile=T:\\disk.img\r\ndstfile=T:\\out.img\r\nsrcofs=1024\r\nsrcsize=4096\r\n"
            "dstofs=512\r\ncopyback=1\r\n");
  CopyParamsFileValues v;
  IoParams io;
  ASSERT_TRUE(Parse(text, v, io));
  EXPECT_EQ(v.srcfile, u"T:\\disk.img");
  EXPECT_EQ(v.dstfile, u"T:\\out.img");
  EXPECT_EQ(v.srcofs, 1024);
  EXPECT_EQ(v.srcsize, 4096);
  EXPECT_EQ(v.dstofs, 512);
  EXPECT_TRUE(v.copyback);
  // The optional stays unset, which tells a missing "copylog=" line from an empty one.
  EXPECT_FALSE(v.copylog);
  EXPECT_FALSE(v.ioparams);
  // A file destination may start unattended; nothing else is needed.
  EXPECT_TRUE(CopyUnattendedStartAllowed(p, v));
}

// A device source writes its descriptor line, the log choices and its I/O
// parameters; a device destination its identity, without which a loaded
// setting never writes it unasked.
TEST_F(CopyParamsFileTest, DevicesAreStoredByTheirLinesAndTheDestinationByItsIdentity) {
  // One file may not be attached read-only and writable at once.
  folder_.WriteBytes("dest.img", test::RandomBytes(2048 * kSs, 6));
  // The second image is attached writable because it is opened below as the destination with
  // kWriteAllowed.
  ImageMachine machine({(folder_ / "disk.img").string(), (folder_ / "dest.img").string() + ",rw"},
                       folder_.path().string());
  ASSERT_TRUE(machine.ok());
  IoParams params;
  // Followed through the whole trip: into the saved text as "retries=7" and back into io.
  params.retries = 7;
  test::DevicePtr source = test::OpenBiosDisk(0x80, 0, params);
  test::DevicePtr dest = test::OpenBiosDisk(0x81, test::kWriteAllowed);
  ASSERT_TRUE(source && dest);
  CopyParams p;
  test::SourceDevice(p, *source);
  p.dstdev = dest.get();
  test::SetPath(p.copylog, "T:\\copy.log");
  p.copylogread = true;
  CopyParamsNotStored notStored;
  const std::string text = Saved(p, notStored);
  char line[400] = {};
  // The expected line is made with the same base path and flags that CopyParamsSave uses, because
  // the text depends on the device that was opened.
  ASSERT_GT(DescToText(source->descriptor, line, sizeof line, u"T:\\DEVCOPY.INI", false, false), 0);
  EXPECT_NE(text.find("srcdev=" + std::string(line) + "\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\ncopylog=T:\\copy.log\r\ncopylogblock="), std::string::npos) << text;
  // One search string fixes the order of the last two log keys, the blank line and the I/O header
  // behind them.
  EXPECT_NE(text.find("copylogread=1\r\ncopylogbads=0\r\n\r\n[DevCopyIO]\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\nretries=7\r\n"), std::string::npos) << text;

  CopyParamsFileValues v;
  IoParams io;
  ASSERT_TRUE(Parse(text, v, io));
  EXPECT_EQ(v.srcdev, line);
  EXPECT_FALSE(v.dstdev.empty());
  EXPECT_TRUE(v.ioparams);
  EXPECT_EQ(io.retries, 7);
  EXPECT_TRUE(v.copylogread);
  ASSERT_TRUE(v.dstidentity);
  // Both sides of the comparison come from dest: the CRC saved in the file and the one computed
  // now.
  EXPECT_TRUE(CopyUnattendedStartAllowed(p, v));
  // Another disk in its place (another size), or a file without the
  // identity: no unattended start.
  dest->geometry.totalSectors -= 1;
  // The size is part of the CRC, so a difference of one sector is enough to refuse.
  EXPECT_FALSE(CopyUnattendedStartAllowed(p, v));
  // The size is put back first, so that the next refusal can only come from the missing identity.
  dest->geometry.totalSectors += 1;
  v.dstidentity.reset();
  EXPECT_FALSE(CopyUnattendedStartAllowed(p, v));
  // The model and serial number count too.
  const uint32_t before = CopyDestinationIdentity(*dest);
  std::strcpy(dest->descriptor.identification.serial, "OTHER");
  EXPECT_NE(CopyDestinationIdentity(*dest), before);
}

// A composite source is stored as its definition before "[DevCopy]" and
// opened again before the keys are read, so that its object line finds it.
TEST_F(CopyParamsFileTest, ACompositeSourceTravelsAsItsRaidSection) {
  folder_.WriteBytes("m0.img", test::RandomBytes(64 * kSs, 1));
  folder_.WriteBytes("m1.img", test::RandomBytes(32 * kSs, 2));
  ImageMachine machine({}, folder_.path().string());
  RaidLayerInit();
  // Two members of 64 and 32 sectors, named relative to the definition file that baseFile gives.
  std::string definition =
      "[RAID]\r\nraidtype=-2\r\nstripe=1\r\n"
      "dev=0:64::2:-1:0:-1:0x0:512:64:\"m0.img\"\r\ndev=0:32::2:-1:0:-1:0x0:512:32:\"m1.img\"\r\n";
  TextReader reader;
  char line[kLineLimit + 1] = {};
  ASSERT_TRUE(TextReaderInit(&reader, false, 0, 0, '[', kLineLimit, int64_t(definition.size()), definition.data()));
  RaidReadOptions o;
  o.baseFile = u"T:\\raid.ini";
  // The section is named because line is still empty here; OpenRaidSection names none, as its
  // reader already stands on the header.
  o.section = kRaidSection;
  test::DevicePtr set(DevOpenRaidFile(reader, line, o));
  TextReaderClose(&reader);
  ASSERT_TRUE(set);
  ASSERT_TRUE(IsCompositeDevice(*set));
  CopyParams p;
  test::SourceDevice(p, *set);
  // Start and length in bytes: sectors 10 to 69, inside the 96 of the set.
  ASSERT_TRUE(SectorRangeObjectInit(*set, p.srcobjbuf, 10 * kSs, 60 * kSs));
  // CopyParamsSave looks at this pointer, not at the buffer, to decide whether there is an object
  // to store.
  p.srcobj = &p.srcobjbuf;
  test::SetPath(p.dstfile, "T:\\out.img");
  p.dstfileptr = p.dstfile;
  CopyParamsNotStored notStored;
  const std::string text = Saved(p, notStored);
  FileRefClose(p.srcobjbuf);
  // Searching backwards from position 0 can match only at the start, so the RAID section must come
  // first.
  EXPECT_EQ(text.rfind("[srcRAID]\r\nraidtype=-2\r\n", 0), 0u) << text;
  // The object line follows the header directly, with no device line between: 10 * 512 = 5120 and
  // 60 * 512 = 30720.
  EXPECT_NE(text.find("\r\n\r\n[DevCopy]\r\nsrcobj=5120:30720\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("srcdev="), std::string::npos) << text;
  EXPECT_FALSE(notStored.sourceObject);

  TextReader again;
  // The reader takes a pointer to writable characters, so it gets a copy and text stays as saved.
  std::string copy = text;
  ASSERT_TRUE(TextReaderInit(&again, false, 0, 0, '[', kLineLimit, int64_t(copy.size()), copy.data()));
  CopyParamsFileValues v;
  IoParams io;
  // The path is needed here, since the members are found relative to it.
  ASSERT_TRUE(CopyParamsParse(&again, line, nullptr, io, v, u"T:\\DEVCOPY.INI", false));
  TextReaderClose(&again);
  // Takes over the set, which the parser leaves to its caller.
  test::DevicePtr loaded(v.srcraid);
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(IsCompositeDevice(*loaded));
  // 64 + 32 sectors.
  EXPECT_EQ(loaded->geometry.totalSectors, 96);
  EXPECT_FALSE(v.dstraid);
  EXPECT_TRUE(v.srcdev.empty());
  ASSERT_TRUE(v.srcobj);
  EXPECT_EQ(v.srcobj->first, 10 * int64_t(kSs));

  // Without a "[DevCopy]" section the set opened on the way is closed again.
  std::string cut = text.substr(0, text.find("[DevCopy]"));
  ASSERT_TRUE(TextReaderInit(&again, false, 0, 0, '[', kLineLimit, int64_t(cut.size()), cut.data()));
  // v still holds the pointer that loaded owns. The parser overwrites it without closing it, so
  // the set is not closed twice.
  EXPECT_FALSE(CopyParamsParse(&again, line, nullptr, io, v, u"T:\\DEVCOPY.INI", false));
  TextReaderClose(&again);
  // The set opened during this call must not be left behind as a closed pointer.
  EXPECT_FALSE(v.srcraid);
}

// Feeds texts that CopyParamsSave would not write, such as keys without a value, ranges it never
// stores and sections it does not know. Bad values must leave their field unset without failing
// the file; only a missing "[DevCopy]" makes the parser return false.
TEST(CopyParamsParseTest, HandWrittenFiles) {
  struct Case {
    const char* name;
    const char* text;
    bool found;
    // Null where no section is found, as there are no values to look at.
    std::function<bool(const CopyParamsFileValues&)> check;
  } cases[] = {
      {"no [DevCopy]", "[other]\r\nsrcofs=5\r\n", false, nullptr},
      {"found after other sections", "[srcRAID]\r\nx=1\r\n\r\n[DevCopy]\r\nsrcofs=5\r\n", true,
       [](const CopyParamsFileValues& v) { return v.srcofs == 5; }},
      {"autostart without copylogread", "[DevCopy]\r\ncopyautostart=1\r\n", true,
       [](const CopyParamsFileValues& v) { return v.copyautostart && !v.copylogread; }},
      {"a number key without a number", "[DevCopy]\r\ncopylogblock=\r\nsrcsize=x\r\n", true,
       [](const CopyParamsFileValues& v) { return !v.copylogblock && !v.srcsize; }},
      {"an empty log name clears it", "[DevCopy]\r\ncopylog=\r\n", true,
       [](const CopyParamsFileValues& v) { return v.copylog && v.copylog->empty(); }},
      {"a negative or bad object range", "[DevCopy]\r\nsrcobj=-5:10\r\ndstobj=7\r\n", true,
       [](const CopyParamsFileValues& v) { return !v.srcobj && !v.dstobj; }},
      {"an object range", "[DevCopy]\r\nsrcobj=1024:4096\r\n", true,
       [](const CopyParamsFileValues& v) { return v.srcobj && v.srcobj->first == 1024 && v.srcobj->length == 4096; }},
      {"another section ends it", "[DevCopy]\r\nsrcofs=1\r\n[next]\r\nsrcofs=2\r\n", true,
       [](const CopyParamsFileValues& v) { return v.srcofs == 1; }},
      {"an identity out of range", "[DevCopy]\r\ndstidentity=99999999999\r\n", true,
       [](const CopyParamsFileValues& v) { return !v.dstidentity; }},
  };
  // Every case starts with fresh values, so nothing carries over from the one before; the name in
  // each message tells which case failed.
  for (const Case& c : cases) {
    CopyParamsFileValues v;
    IoParams io;
    EXPECT_EQ(Parse(c.text, v, io), c.found) << c.name;
    if (c.check) {
      EXPECT_TRUE(c.check(v)) << c.name;
    }
  }
}

}  // namespace
}  // namespace zova

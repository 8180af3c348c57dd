/*
 * Checks that a descriptor survives the trip to its text line and back, that bad lines are
 * refused, and that the small predicates and the shared counter behave as callers expect. The line
 * tests feed literal text to the reader and compare the fields, or hand a descriptor to the writer
 * and compare the exact string. Lines that would reach hardware or an image go to a fake opener,
 * whose records show what the reader asked for. Settings are process-wide state, so the test that
 * alters them puts the defaults back at its end.
 */
#include "device/descriptor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "device/descriptor_line.h"
#include "device/device_settings.h"

namespace zova {
namespace {

// Turns the array into a string so that EXPECT_EQ compares the text; two char16_t pointers would
// be compared by address.
std::u16string WideOf(const char16_t* s) { return std::u16string(s); }

// Stands in for the back ends: records what it was asked and fills what a
// probe would.
class FakeOpener : public DescriptorOpener {
 public:
  // Fills in a total of 777, which no test line uses, so a test can tell whether the geometry came
  // from the probe or from the line.
  bool DevDescribeUnit(DeviceDescriptor& d, DevInterface interface, int32_t choice, int32_t unit,
                       uint32_t flags) override {
    ++describes;
    lastChoice = choice;
    lastFlags = flags;
    d.interface = interface;
    d.unit = unit;
    d.isPhysicalDevice = 1;
    d.accessMethod = DevAccessMethod::BiosExtended;
    d.geometry.bytesPerSector = 512;
    d.geometry.totalSectors = 777;
    return succeed;
  }
  bool DevOpenImageFile(DeviceDescriptor& d, int32_t choice, uint32_t flags, const char16_t* path) override {
    ++opens;
    lastChoice = choice;
    lastFlags = flags;
    // The path is copied first and widePath is then filled from that copy, so the result is right
    // even if path points into d.
    lastPath = path;
    d.interface = DevInterface::Image;
    d.unit = -1;
    d.accessMethod = DevAccessMethod::ImageFile;
    // The writer takes its flags field from the options, so a line read with 0x1 can be written
    // back with 0x1.
    d.options = uint16_t(flags);
    std::copy(lastPath.begin(), lastPath.end(), d.widePath);
    d.widePath[lastPath.size()] = 0;
    d.geometry.bytesPerSector = 512;
    d.geometry.totalSectors = 4096;
    return succeed;
  }

  bool succeed = true;
  int describes = 0, opens = 0;
  // Starts at a value no test expects, so a check for choice 0 passes only after a real call.
  int32_t lastChoice = -99;
  uint32_t lastFlags = 0;
  std::u16string lastPath;
};

// A line of kind 0 needs no back end, which is why a null opener is enough here.
TEST(DescriptorLineTest, NullMemberCarriesTheLinesGeometry) {
  DeviceDescriptor d;
  ASSERT_TRUE(DevDescriptorFromTextEx(nullptr, d, nullptr, "0:-1:0:-1:0x0:512:1000:\"\"", false));
  EXPECT_TRUE(d.isNullMember);
  EXPECT_EQ(d.refCounter, nullptr);
  EXPECT_EQ(d.unit, -1);
  EXPECT_EQ(d.fixedMedia, -1);
  EXPECT_EQ(d.geometry.bytesPerSector, 512u);
  EXPECT_EQ(d.geometry.totalSectors, 1000);
  EXPECT_EQ(d.geometry.heads, 255);
  EXPECT_EQ(d.geometry.sectorsPerTrack, 63);
  // 1000 sectors are less than one cylinder of 255 * 63 = 16065 sectors, yet the count is 1 and
  // not 0.
  EXPECT_EQ(d.geometry.cylinders, 1);

  // A total of 0 is accepted for a NULL member but raised to 1, so the member never ends up
  // without sectors.
  ASSERT_TRUE(DevDescriptorFromTextEx(nullptr, d, nullptr, "0:-1:0:-1:0x0:512:0:\"\"", false));
  EXPECT_EQ(d.geometry.totalSectors, 1);
  // Read without describe, even a unit line is only a NULL member: nothing is probed.
  FakeOpener opener;
  ASSERT_TRUE(DevDescriptorFromText(&opener, d, nullptr, "1:1:4:128:0x0:512:2000:\"\"", false, false));
  EXPECT_TRUE(d.isNullMember);
  EXPECT_EQ(d.geometry.totalSectors, 2000);
  EXPECT_EQ(opener.describes + opener.opens, 0);
}

// Each row differs from a valid line in about one field, so a wrong answer points at one rule. A
// sector size of 0 passes and so does 65536, while 100 and 131072 fail. The largest 64-bit total
// is refused because its product with 65536 no longer fits a signed 64-bit size.
TEST(DescriptorLineTest, ReaderRejectsWhatItCannotTrust) {
  struct Case {
    const char* line;
    bool ok;
  } cases[] = {
      {"0:-1:0:-1:0x0:512:1000:\"\"", true},
      {"0:-1:0:-1:0x0:0:1000:\"\"", true},
      {"0:-1:0:-1:0x0:65536:1000:\"\"", true},
      {"0:-1:0:-1:0x0:100:1000:\"\"", false},
      {"0:-1:0:-1:0x0:131072:1000:\"\"", false},
      {"0:-1:0:-1:0x0:512:-5:\"\"", false},                  // a negative size
      {"0:-1:0:-1:0x0:65536:9223372036854775807:\"\"", false},  // bytes overflow
      {"0:-1:0:-1:0x0:512:1000", false},                      // partial match
      {"0:-1:0:-1:0x0:512:1000:\"\" trailing", true},         // text after the format is ignored
      {"7:-1:0:-1:0x0:512:1000:\"\"", false},                 // no such kind
      {"1:1:4:128:0x0:512:1000:\"\"", true},
      {"1:1:5:128:0x0:512:1000:\"\"", false},                 // not a BIOS method
      {"1:2:8:3:0x0:2048:1000:\"\"", true},
      {"1:3:7:0:0x0:512:1000:\"\"", true},                    // the one ASPI method
      {"1:3:5:0:0x0:512:1000:\"\"", false},                   // not an ASPI method
      {"1:0:-1:0:0x0:512:1000:\"\"", true},                   // automatic
      {"2:-1:0:-1:0x1:512:1000:\"a.img\"", true},
      {"2:-1:9:-1:0x1:512:1000:\"a.img\"", false},
      {"garbage", false},
  };
  for (const Case& c : cases) {
    DescLineFields f;
    // The line is printed on failure, since the loop gives no other hint which row went wrong.
    EXPECT_EQ(DescLineParse(nullptr, c.line, true, f), c.ok) << c.line;
  }
  DescLineFields f;
  // With conversion on, the stored method 4 comes back as a position in the interface's list of
  // choices, counted from 0. The flags are read as hexadecimal.
  ASSERT_TRUE(DescLineParse(nullptr, "1:1:4:128:0x12:512:1000:\"\"", true, f));
  EXPECT_EQ(f.kind, DescKind::Unit);
  EXPECT_EQ(f.method, 1);  // extended BIOS services are the second choice
  EXPECT_EQ(f.flags, 0x12u);
  ASSERT_TRUE(DescLineParse(nullptr, "1:2:8:3:0x0:2048:1000:\"\"", true, f));
  EXPECT_EQ(f.method, 2);
}

TEST(DescriptorLineTest, FailedLineIsKeptForTheMessage) {
  DeviceDescriptor d;
  // The sector size of 100 makes the parse fail, and widePath then holds the complete line instead
  // of a path.
  EXPECT_FALSE(DevDescriptorFromTextEx(nullptr, d, nullptr, "0:-1:0:-1:0x0:100:1000:\"\"", false));
  EXPECT_EQ(WideOf(d.widePath), u"0:-1:0:-1:0x0:100:1000:\"\"");
}

TEST(DescriptorLineTest, BareImageNameLivesBesideTheFileAndStaysBare) {
  const char16_t* base = u"C:\\RAID\\SET1.INI";
  FakeOpener opener;
  DeviceDescriptor d;
  ASSERT_TRUE(DevDescriptorFromText(&opener, d, base, "2:-1:0:-1:0x1:0:0:\"disk1.img\"", true, false));
  EXPECT_EQ(opener.lastPath, u"C:\\RAID\\disk1.img");
  EXPECT_EQ(opener.lastChoice, 0);
  EXPECT_EQ(d.geometry.totalSectors, 4096);  // 0 in the line keeps the probed values

  char line[600];
  ASSERT_GT(DescToText(d, line, sizeof line, base, false, false), 0);
  // The zeros of the line that was read have become the probed 512 and 4096, while the path has
  // lost the directory it shares with the base file.
  EXPECT_STREQ(line, "2:-1:0:-1:0x1:512:4096:\"disk1.img\"");
  // The same descriptor written into a file of another directory needs its full path, because a
  // bare name would be looked up beside that file.
  ASSERT_GT(DescToText(d, line, sizeof line, u"D:\\OTHER\\SET1.INI", false, false), 0);
  EXPECT_STREQ(line, "2:-1:0:-1:0x1:512:4096:\"C:\\RAID\\disk1.img\"");
  ASSERT_GT(DescToText(d, line, sizeof line, base, false, true), 0);
  EXPECT_STREQ(line, "2:-1:0:-1:0x1:512:4096:disk1.img");

  // Explicit paths are taken as they stand.
  ASSERT_TRUE(DevDescriptorFromText(&opener, d, base, "2:-1:0:-1:0x0:0:0:\"E:\\x.img\"", true, false));
  EXPECT_EQ(opener.lastPath, u"E:\\x.img");
  // A leading dot marks the path as explicit, so it is not joined to C:\RAID.
  ASSERT_TRUE(DevDescriptorFromText(&opener, d, base, "2:-1:0:-1:0x0:0:0:\"..\\x.img\"", true, false));
  EXPECT_EQ(opener.lastPath, u"..\\x.img");
}

// Shortened to .hidden.img, the path would be read back as explicit and lose its directory. The
// writer therefore keeps the full form, and the second half proves that it reads back unchanged.
TEST(DescriptorLineTest, RelativeFormIsWrittenOnlyWhenItReadsBackTheSame) {
  const char16_t* base = u"C:\\RAID\\SET1.INI";
  DeviceDescriptor d;
  const std::u16string hidden = u"C:\\RAID\\.hidden.img";  // "." would read as explicit
  std::copy(hidden.begin(), hidden.end(), d.widePath);
  d.geometry.bytesPerSector = 512;
  char line[600];
  ASSERT_GT(DescToText(d, line, sizeof line, base, false, false), 0);
  EXPECT_STREQ(line, "2:-1:0:-1:0x0:512:0:\"C:\\RAID\\.hidden.img\"");

  FakeOpener opener;
  DeviceDescriptor back;
  ASSERT_TRUE(DevDescriptorFromText(&opener, back, base, line, true, false));
  EXPECT_EQ(opener.lastPath, hidden);
}

TEST(DescriptorLineTest, PathsNeverCut) {
  // A path cut at 259 characters would name another file.
  std::u16string base = u"C:\\";
  // The directory takes 254 characters with its closing backslash; the 12 of disk0001.img bring
  // the joined path to 266.
  base += std::u16string(250, u'd');
  base += u"\\SET.INI";
  FakeOpener opener;
  DeviceDescriptor d;
  EXPECT_FALSE(DevDescriptorFromText(&opener, d, base.c_str(), "2:-1:0:-1:0x0:0:0:\"disk0001.img\"", true, false));
  // The refusal comes before the opener is called, so no shortened name can be opened by mistake.
  EXPECT_EQ(opener.opens, 0);
  // Here the path is too long by itself, 303 characters, without any base directory.
  const std::string longLine = "2:-1:0:-1:0x0:0:0:\"C:\\" + std::string(300, 'x') + "\"";
  EXPECT_FALSE(DevDescriptorFromText(&opener, d, nullptr, longLine.c_str(), true, false));

  // A line that does not fit the caller's buffer is not written at all.
  DeviceDescriptor img;
  std::copy(base.begin(), base.end(), img.widePath);
  char small[40];
  EXPECT_EQ(DescToText(img, small, sizeof small, nullptr, false, false), 0);
  // The buffer is left as an empty string, not with the part of the line that would have fitted.
  EXPECT_STREQ(small, "");
}

// Write permission is not kept in the text: the options hold two flags, but only 0x2 is written.
// When read, the permission depends on the caller and the settings, even if the line itself
// carries the bit.
TEST(DescriptorLineTest, UnitLineDropsTheWritePermissionAndGetsItFromTheCaller) {
  DeviceDescriptor d;
  d.isPhysicalDevice = 1;
  d.interface = DevInterface::Bios;
  d.unit = 0x80;
  d.accessMethod = DevAccessMethod::BiosExtended;
  d.options = kDevOptionWriteAllowed | kDevOptionLba48;
  d.geometry.bytesPerSector = 512;
  d.geometry.totalSectors = 1000000;
  char line[200];
  ASSERT_GT(DescToText(d, line, sizeof line, nullptr, false, false), 0);
  EXPECT_STREQ(line, "1:1:4:128:0x2:512:1000000:\"\"");

  struct Case {
    bool writable, editMode, readOnly;
    bool allowed;
  } cases[] = {
      {false, false, false, false},
      {true, false, false, true},
      {false, true, false, true},
      {false, true, true, false},  // read-only mode overrides the edit-mode setting
  };
  for (const Case& c : cases) {
    DevSettings().devloadEditMode = c.editMode;
    DevSettings().readOnly = c.readOnly;
    // A new opener for each row keeps the flags of the previous row out of the check.
    FakeOpener opener;
    DeviceDescriptor back;
    // The flags 0x4002 include the write bit on purpose; the first row shows that it is dropped
    // when neither the caller nor the settings allow writing.
    ASSERT_TRUE(DevDescriptorFromTextEx(&opener, back, nullptr, "1:1:4:128:0x4002:512:2000:\"\"", c.writable));
    EXPECT_EQ((opener.lastFlags & kDevOptionWriteAllowed) != 0, c.allowed);
    EXPECT_EQ(opener.lastFlags & ~uint32_t(kDevOptionWriteAllowed), 2u);
    EXPECT_EQ(back.geometry.totalSectors, 2000);  // the line's total wins over the probe
  }
  DevSettings() = DeviceSettings{};
}

TEST(DescriptorLineTest, NullMemberLineAndItsStoredText) {
  DeviceDescriptor d;
  ASSERT_TRUE(DevDescriptorFromTextEx(nullptr, d, nullptr, "0:-1:0:-1:0x0:512:1000:\"\"", false));
  char line[200];
  ASSERT_GT(DescToText(d, line, sizeof line, nullptr, false, false), 0);
  EXPECT_STREQ(line, "0:-1:0:-1:0x0:512:1000:\"\"");
  // The stored text differs from the geometry in size and total, so the result shows which of the
  // two was used. With keepNullText the stored line is returned as it stands.
  std::strcpy(d.narrowPath, "0:-1:0:-1:0x0:4096:5:\"lost member\"");
  ASSERT_GT(DescToText(d, line, sizeof line, nullptr, true, false), 0);
  EXPECT_STREQ(line, "0:-1:0:-1:0x0:4096:5:\"lost member\"");
}

TEST(DescriptorLineTest, SizeAndPathWithoutOpening) {
  int64_t size = -1;
  EXPECT_EQ(DevTextSize("2:-1:0:-1:0x1:2048:1000:\"E:\\cd.iso\"", &size), 2048u);
  EXPECT_EQ(size, 2048000);
  // The size still holds 2048000 from the call before, so the 0 shows that a failed parse
  // overwrites it.
  EXPECT_EQ(DevTextSize("nonsense", &size), 0u);
  EXPECT_EQ(size, 0);

  char16_t path[300];
  // The limit of 299 leaves one unit of the array for the terminating NUL. The result counts the
  // joined path, not the bare name.
  EXPECT_EQ(DescLinePathText(u"C:\\R\\A.INI", "2:-1:0:-1:0x1:512:1:\"b.img\"", path, 299), 10);
  EXPECT_EQ(WideOf(path), u"C:\\R\\b.img");
  EXPECT_EQ(DescLinePathText(nullptr, "not a line", path, 299), 10);
  EXPECT_EQ(WideOf(path), u"not a line");
}

TEST(DescriptorTest, Classification) {
  DeviceDescriptor image;
  EXPECT_TRUE(DescIsImageFile(image));
  EXPECT_TRUE(DescIsOpenImage(image));
  EXPECT_FALSE(DescIsHardDisk(image));

  std::strcpy(image.narrowPath, "C:\\CD\\DISC.ISO");
  EXPECT_TRUE(DescHasExtension(image, "ISO"));
  EXPECT_FALSE(DescHasExtension(image, "iso"));
  std::strcpy(image.narrowPath, "C:\\CD.D\\DISC");
  // The last dot belongs to the directory CD.D, so the text after it is not an extension although
  // it matches the argument.
  EXPECT_FALSE(DescHasExtension(image, "D\\DISC"));

  struct Case {
    DevAccessMethod method;
    uint8_t backendUnit;
    bool hardDisk, cd;
  } cases[] = {
      {DevAccessMethod::AtaDirect, 0, true, false},      {DevAccessMethod::AtapiDirect, 1, false, true},
      {DevAccessMethod::BiosChs, 0x00, false, false},    {DevAccessMethod::BiosExtended, 0x80, true, false},
      {DevAccessMethod::DosAbsolute, 1, false, false},   {DevAccessMethod::DosFat32, 2, true, false},
      {DevAccessMethod::Mscdex, 3, false, true},         {DevAccessMethod::Aspi, 0, false, false},
  };
  for (const Case& c : cases) {
    DeviceDescriptor d;
    // A default descriptor counts as an image file, as checked above, so each row must be marked
    // as a physical device.
    d.isPhysicalDevice = 1;
    d.accessMethod = c.method;
    d.backendUnit = c.backendUnit;
    EXPECT_EQ(DescIsHardDisk(d), c.hardDisk) << int(c.method);
    EXPECT_EQ(DescIsDirectAtaOrCd(d), c.cd) << int(c.method);
  }
}

// Two descriptors with the same counter are the same device even when their fields differ, hence
// the changed unit.
TEST(DescriptorTest, SharedCounterNamesOneOpenDevice) {
  DeviceDescriptor a;
  ASSERT_TRUE(DescRefCounterNew(a));
  DeviceDescriptor b = a;
  b.unit = 5;
  EXPECT_TRUE(DevSameDescriptor(a, b));
  // The copy b is counted here by hand, which brings the counter to 2 for two holders.
  DescAddRef(a);
  EXPECT_EQ(*a.refCounter, 2);
  EXPECT_FALSE(DescRefRelease(b));  // another copy is still alive
  EXPECT_EQ(*a.refCounter, 1);
  EXPECT_TRUE(DescRefRelease(a));   // the last one: the caller closes the handles
  EXPECT_EQ(a.refCounter, nullptr);

  DeviceDescriptor c, e;
  c.interface = e.interface = DevInterface::Bios;
  c.unit = e.unit = 0x81;
  // Without counters, a matching interface and unit are enough.
  EXPECT_TRUE(DevSameDescriptor(c, e));
  e.isNullMember = 1;
  EXPECT_FALSE(DevSameDescriptor(c, e));
  // A NULL member equals nothing, not even itself, so two missing members are not taken for one
  // device.
  EXPECT_FALSE(DevSameDescriptor(e, e));
}

}  // namespace
}  // namespace zova

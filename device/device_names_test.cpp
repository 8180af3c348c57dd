/*
 * Checks the exact texts for unit names, media profiles, descriptor details and GUIDs, including
 * the cases that give empty or shortened output. Each test calls the writers with a local buffer
 * and judges the text by the returned length. The ATA namer is shared by the whole process, so the
 * test that installs one also removes it.
 */
#include "device/device_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace zova {
namespace {

// Building the string from the returned count checks that count along with the text.
std::u16string UnitName(int32_t interface, int32_t unit, bool longForm) {
  char16_t out[64];
  const int n = DevUnitName(interface, unit, out, 64, longForm);
  return std::u16string(out, size_t(n));
}

TEST(DeviceNamesTest, UnitNamesByInterface) {
  // Interfaces are given as raw numbers so that 7, which has no name of its own, can be tried too.
  struct Case {
    int32_t interface, unit;
    bool longForm;
    const char16_t* name;
  } cases[] = {
      {-1, 3, true, u"Image"},
      {-1, 3, false, u"img"},
      {1, -1, true, u"Image"},
      {1, 0x00, true, u"Floppy\u00A00x00"},
      {1, 0x01, false, u"fd01"},
      {1, 0x81, true, u"Drive\u00A00x81"},
      {1, 0x8A, false, u"hdd8A"},
      {2, 2, true, u"Logical\u00A0disk\u00A0C:"},
      {2, 3, false, u"volD"},
      {3, 4, true, u"SCSI\u00A0dev\u00A04:"},
      {3, 4, false, u"sc4"},
      {7, 0, true, u"Unknown\u00A0device"},
      {7, 0, false, u"dev"},
      {0, 0, true, u""},  // ATA names come from the ATA back end
  };
  // Must run before a namer is installed, since the ATA row expects an empty name.
  for (const Case& c : cases) EXPECT_EQ(UnitName(c.interface, c.unit, c.longForm), c.name) << c.interface << " " << c.unit;

  // A lambda without captures converts to the plain function pointer the setter takes.
  SetAtaUnitNamer([](int32_t unit, char16_t* out, int, bool) {
    out[0] = u'a';
    out[1] = char16_t(u'0' + unit);
    out[2] = 0;
    return 2;
  });
  EXPECT_EQ(UnitName(0, 1, true), u"a1");
  SetAtaUnitNamer(nullptr);
}

TEST(DeviceNamesTest, MediaProfiles) {
  EXPECT_STREQ(MediaProfileName(0x00), "NO MEDIA");
  EXPECT_STREQ(MediaProfileName(0x10), "DVD-ROM");
  EXPECT_STREQ(MediaProfileName(0x5A), "HD DVD-RW Dual Layer");
  // 0x19 lies in a gap between two known codes; 0x5B lies just past the last one.
  EXPECT_STREQ(MediaProfileName(0x19), "Unknown Media");
  EXPECT_STREQ(MediaProfileName(0x5B), "Unknown Media");
}

TEST(DeviceNamesTest, DetailsAndListRows) {
  DeviceDescriptor d;
  d.interface = DevInterface::Bios;
  d.unit = 0x80;
  d.geometry.bytesPerSector = 512;
  d.geometry.totalSectors = 2048;
  std::strcpy(d.identification.model, "WDC WD10EZEX");
  std::strcpy(d.identification.serial, "WD-123");
  char16_t out[128];
  int n = DevDetailsText(d, out, 128);
  std::u16string text(out, size_t(n));
  // The separator before the model shows that another part, the size, was written first.
  EXPECT_NE(text.find(u"\u00A0-\u00A0WDC WD10EZEX\u00A0:WD-123"), std::u16string::npos) << n;
  EXPECT_NE(text.find(u'1'), std::u16string::npos);  // the size, 1 MiB of sectors

  std::strcpy(d.identification.revision, "01.01A01");
  n = DevDetailsText(d, out, 128);
  text.assign(out, size_t(n));
  // The descriptor is the same but for the revision, which changes how the serial is joined on.
  EXPECT_NE(text.find(u"WDC WD10EZEX\u00A0: 01.01A01\u00A0: WD-123"), std::u16string::npos);

  // Without identity texts an image shows its path.
  DeviceDescriptor img;
  const std::u16string path = u"C:\\IMG\\DISK.IMG";
  std::copy(path.begin(), path.end(), img.widePath);
  n = DevDetailsText(img, out, 128);
  // Equality also proves that no separator precedes the first part of a text.
  EXPECT_EQ(std::u16string(out, size_t(n)), path);
  EXPECT_EQ(DevDetailsTextOpt(1, 0x80, nullptr, out, 128), 0);

  n = DevDescribeLine(1, 0x80, &d, out, 128);
  text.assign(out, size_t(n));
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(text.rfind(u"Drive\u00A00x80 - ", 0), 0u);
  EXPECT_EQ(DevDescribeLine(1, -1, &d, out, 128), 0);
  // A small buffer is never overrun.
  out[12] = u'#';
  n = DevDescribeLine(1, 0x80, &d, out, 12);
  // Eleven characters and the terminator fill the 12 units passed as the size.
  EXPECT_LE(n, 11);
  EXPECT_EQ(out[12], u'#');
}

TEST(DeviceNamesTest, GuidTextsAndRandomGuids) {
  const uint8_t guid[16] = {0x28, 0x73, 0x2A, 0xC1, 0x1F, 0xF8, 0xD2, 0x11,
                            0xBA, 0x4B, 0x00, 0xA0, 0xC9, 0x3E, 0xC9, 0x3B};
  char text[kGuidTextChars + 1];
  EXPECT_EQ(FormatGuid(guid, text), kGuidTextChars);
  EXPECT_STREQ(text, "C12A7328-F81F-11D2-BA4B-00A0C93EC93B");  // the EFI system partition type

  uint8_t a[16], b[16];
  NewRandomGuid(a);
  NewRandomGuid(b);
  // With 122 random bits in each GUID, a chance match is negligible.
  EXPECT_NE(std::memcmp(a, b, 16), 0);
  EXPECT_EQ(a[7] >> 4, 4);  // version 4
  EXPECT_EQ(a[8] & 0xC0, 0x80);  // RFC 4122 variant
}

}  // namespace
}  // namespace zova

/*
 * Checks the exact status line for codes of each kind of back end, the table lookups on their own,
 * the delivery to the sink and the length limit. The descriptors carry nothing but an access
 * method, since that is the one field the text depends on.
 */
#include "device/status.h"

#include <gtest/gtest.h>

#include <string>

#include "device/descriptor.h"

namespace zova {
namespace {

// Builds the string from the returned count instead of the terminator, so a wrong count fails the
// comparison as well.
std::u16string Line(const DeviceDescriptor* d, DevStatus code) {
  char16_t out[kDevStatusLineUnits + 1];
  const int n = DevStatusLine(d, code, out, kDevStatusLineUnits);
  return std::u16string(out, size_t(n));
}

DeviceDescriptor WithMethod(DevAccessMethod method) {
  DeviceDescriptor d;
  d.accessMethod = method;
  return d;
}

TEST(DevStatusTest, LineDependsOnTheBackEnd) {
  const DeviceDescriptor dos = WithMethod(DevAccessMethod::DosAbsolute);
  const DeviceDescriptor fat32 = WithMethod(DevAccessMethod::DosFat32);
  const DeviceDescriptor image = WithMethod(DevAccessMethod::ImageFile);
  const DeviceDescriptor atapi = WithMethod(DevAccessMethod::AtapiDirect);
  const DeviceDescriptor bios = WithMethod(DevAccessMethod::BiosExtended);
  const DeviceDescriptor ata = WithMethod(DevAccessMethod::AtaDirect);
  // Equal codes may read differently by back end. The image code 37 is one past the last DOS
  // error, and the ATAPI code 0x0A hits a null sense key; both leave the prefix with nothing after
  // it.
  struct Case {
    const DeviceDescriptor* d;
    DevStatus code;
    const char16_t* line;
  } cases[] = {
      {&dos, 0x15, u"DOS I/O Error 15"},  // above 12: no critical-error text
      {&dos, 2, u"DOS Error 0x02. Disk drive not ready"},
      {&fat32, 0x100, u"DOS Error 0x100. Attempted write on write-protected disk"},  // low byte 0
      {&image, 5, u"DOS Error 0x05. File access denied"},
      {&image, 37, u"DOS Error 0x25. "},
      {&atapi, 0x24, u"SCSI Error 0x24. Hardware Error"},
      {&atapi, 0x0A, u"SCSI Error 0x0A. "},
      {&bios, 4, u"Error 0x04. Sector ID bad or not found"},
      {&bios, 7, u"Error 0x07. "},
      {&ata, 0xAA, u"Error 0xAA. Drive not ready"},
      {nullptr, 4, u"Error 0x04"},  // a back-end code without its back end
      {&bios, kDevErrInvalidSector, u"Invalid sector number"},
      {nullptr, kDevErrSkipUnmapped, u"Skip sectors"},
      {nullptr, kDevErrSkipped, u"Skip sectors"},
      {nullptr, kDevOk, u"No error"},
      {nullptr, kDevErrOverlayFull, u"Error 0xFFFF8600"},  // engine codes without a text
      {nullptr, -1234, u"Error 0xFFFFFB2E"},
  };
  // The code is printed on failure to tell which case broke.
  for (const Case& c : cases) EXPECT_EQ(Line(c.d, c.code), c.line) << c.code;
}

TEST(DevStatusTest, TablesSetTheirPrefixEvenWithoutText) {
  const char* prefix = nullptr;
  EXPECT_EQ(SenseKeyText(15, &prefix), nullptr);
  EXPECT_STREQ(prefix, "SCSI Error 0x%02lx. ");
  EXPECT_STREQ(SenseKeyText(7, &prefix), "Data protect");
  EXPECT_EQ(BiosDiskStatusText(0x100, &prefix), nullptr);
  EXPECT_STREQ(prefix, "Error 0x%02lx. ");
  EXPECT_STREQ(DosErrorText(36, &prefix), "Sharing buffer overflow");
  EXPECT_EQ(DosErrorText(0, &prefix), nullptr);
  EXPECT_STREQ(prefix, "DOS Error 0x%02lx. ");
}

// Global because the sink is a plain function pointer, so the lambda cannot capture.
std::u16string g_shown;

TEST(DevStatusTest, LastErrorGoesToTheStatusLine) {
  SetDevStatusLineSink([](const char16_t* line) { g_shown = line; });
  DevSetLastError(nullptr, kDevErrAborted);
  EXPECT_EQ(g_shown, u"Aborted by user");
  // The sink outlives the test; removing it also sets up the next check.
  SetDevStatusLineSink(nullptr);
  DevSetLastError(nullptr, kDevErrTimeout);  // nowhere to show: nothing happens
  EXPECT_EQ(g_shown, u"Aborted by user");
}

TEST(DevStatusTest, LongLinesStayInsideTheBuffer) {
  const DeviceDescriptor dos = WithMethod(DevAccessMethod::DosAbsolute);
  // With a limit of 10, units 0 to 9 may hold text and unit 10 the terminator; unit 11 is a guard
  // that must keep its mark.
  char16_t out[12];
  std::fill(std::begin(out), std::end(out), u'#');
  // The full prefix, "DOS Error 0x03. ", has 16 characters and already exceeds the limit by
  // itself.
  const int n = DevStatusLine(&dos, 3, out, 10);
  EXPECT_LE(n, 10);
  EXPECT_EQ(out[n], 0);
  EXPECT_EQ(out[11], u'#');
}

}  // namespace
}  // namespace zova

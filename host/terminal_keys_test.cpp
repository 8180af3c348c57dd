/*
 * Checks that keystrokes built from typed bytes, named keys and code-page characters turn into the
 * expected port 60h bytes, and that byte and modifier combinations the BIOS has no code for give
 * an empty optional.
 */
#include "host/terminal_keys.h"

#include <gtest/gtest.h>

#include <vector>

namespace zova {
namespace {

// Cuts the fixed array to its count, so unused trailing bytes do not take part in the comparison
// and a count of 0 equals {}.
std::vector<uint8_t> Bytes(const ScanCodeSequence& s) { return {s.bytes.begin(), s.bytes.begin() + s.count}; }

TEST(PortScanCodesTest, ModifiersWrapTheKeyAndGreyKeysGetE0) {
  struct Case {
    KeyStroke key;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {*AsciiKeyStroke('a', 0), {0x1E, 0x9E}},
      {*AsciiKeyStroke('A', 0), {0x2A, 0x1E, 0x9E, 0xAA}},
      {*AsciiKeyStroke(0x03, 0), {0x1D, 0x2E, 0xAE, 0x9D}},                  // Ctrl+C
      {*AsciiKeyStroke(0x1B, 0), {0x01, 0x81}},
      {*AsciiKeyStroke('\r', 0), {0x1C, 0x9C}},
      {NamedKeyStroke(NamedKey::kUp, 0), {0xE0, 0x48, 0xE0, 0xC8}},
      {NamedKeyStroke(NamedKey::kUp, kShiftFlagCtrl), {0x1D, 0xE0, 0x48, 0xE0, 0xC8, 0x9D}},
      {NamedKeyStroke(NamedKey::kF4, kShiftFlagAlt), {0x38, 0x3E, 0xBE, 0xB8}},
      {NamedKeyStroke(NamedKey::kF12, 0), {0x58, 0xD8}},
      {NamedKeyStroke(NamedKey::kHome, kShiftFlagLeftShift | kShiftFlagCtrl | kShiftFlagAlt),
       {0x2A, 0x1D, 0x38, 0xE0, 0x47, 0xE0, 0xC7, 0xB8, 0x9D, 0xAA}},
      {TextKeyStroke(0x82), {}},  // no key of the keyboard types it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.code);
    EXPECT_EQ(Bytes(PortScanCodes(c.key)), c.bytes);
  }
}

TEST(AsciiKeyStrokeTest, CombinationsTheBiosIgnoresGiveNothing) {
  EXPECT_FALSE(AsciiKeyStroke('1', kShiftFlagCtrl).has_value());
  EXPECT_FALSE(AsciiKeyStroke(0x80, 0).has_value());
  // ASSERT rather than EXPECT: the next line dereferences the optional, so the test has to stop
  // here when it is empty.
  ASSERT_TRUE(AsciiKeyStroke('2', kShiftFlagCtrl).has_value());
  EXPECT_EQ(AsciiKeyStroke('2', kShiftFlagCtrl)->code, 0x0300);
}

}  // namespace
}  // namespace zova

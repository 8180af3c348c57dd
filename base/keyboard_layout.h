#pragma once
// The keyboard's static tables: two layouts of the keys with scan codes
// 01h-39h (layout 1 the US layout in ASCII, layout 2 the Russian standard
// layout in code page 866), each with a lower row (Caps Lock xor Shift off)
// and an upper row; the keypad digits under Num Lock; and the BIOS codes of
// combined keys.
#include <cstdint>

namespace zova {

constexpr uint8_t kLayoutFirstScan = 0x01;
constexpr uint8_t kLayoutLastScan = 0x39;
constexpr int kLayoutUs = 1;
constexpr int kLayoutRussian = 2;

// The key's character as a byte (ASCII, or code page 866 for layout 2);
// 0 for scan codes outside the table and keys without a character.
uint8_t LayoutChar(int layout, bool upper, uint8_t scan);
// The same character in UTF-16.
char16_t LayoutCharWide(int layout, bool upper, uint8_t scan);

constexpr uint8_t kKeypadFirstScan = 0x47;
constexpr uint8_t kKeypadLastScan = 0x53;
// The keypad's character under Num Lock; 0 outside 47h-53h.
uint8_t KeypadChar(uint8_t scan);

constexpr uint8_t kBiosCombinedFirstScan = 0x54;
constexpr uint8_t kBiosCombinedLastScan = 0xA5;
// The key word (base scan code high, modifier bits low) of a BIOS scan code
// 54h-A5h that stands for a combined key; 0 when it stands for none.
uint16_t BiosCombinedKeyWord(uint8_t biosScan);

}  // namespace zova

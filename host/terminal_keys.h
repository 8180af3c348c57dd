#pragma once
// Keystrokes as the PC BIOS and keyboard present them: the enhanced int 16h
// code of a key with the modifiers held, the shift flags the BIOS shows at
// 0040h:0017h meanwhile, and the scan-code set 1 bytes the keyboard
// controller hands to port 60h for it.
#include <array>
#include <cstdint>
#include <optional>

namespace zova {

// Bits of the BIOS shift flags a keystroke can carry.
constexpr uint8_t kShiftFlagRightShift = 0x01;
constexpr uint8_t kShiftFlagLeftShift = 0x02;
constexpr uint8_t kShiftFlagCtrl = 0x04;
constexpr uint8_t kShiftFlagAlt = 0x08;
constexpr uint8_t kShiftFlagsEitherShift = kShiftFlagRightShift | kShiftFlagLeftShift;

struct KeyStroke {
  uint16_t code = 0;       // scan code high, character low: what int 16h 10h returns
  uint8_t shiftFlags = 0;  // modifiers held for it (terminals report the left-hand keys)
  uint8_t makeCode = 0;    // make code of the key pressed; 0 when no key of the keyboard types it
  bool extended = false;   // a grey key: its make and break codes follow an E0h prefix
  bool operator==(const KeyStroke&) const = default;
};

// The cursor and editing block and the function keys.
enum class NamedKey : uint8_t {
  kUp, kDown, kRight, kLeft, kHome, kEnd, kPageUp, kPageDown, kInsert, kDelete,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
};

KeyStroke NamedKeyStroke(NamedKey key, uint8_t modifiers);

// A byte typed on the main keyboard (printable ASCII, a control byte or DEL)
// with the modifiers held. Printable upper-row characters add Shift; control
// bytes are Ctrl with their letter (08h Ctrl+H), DEL is Backspace. Empty when
// the BIOS has no code for it.
std::optional<KeyStroke> AsciiKeyStroke(uint8_t byte, uint8_t modifiers);

// A code-page character no key of the US layout types (from UTF-8 input).
// It carries a scan code the BIOS never reports otherwise (the Ctrl key's),
// so the character is kept and no key binding or hot key can mistake it.
KeyStroke TextKeyStroke(uint8_t codePageByte);

// Port 60h bytes of pressing and releasing the key: the modifiers' make
// codes, the key's make and break codes (after E0h for grey keys), then the
// modifiers' break codes. A keystroke without a make code gives none.
struct ScanCodeSequence {
  std::array<uint8_t, 10> bytes{};
  uint8_t count = 0;
};
ScanCodeSequence PortScanCodes(const KeyStroke& key);

}  // namespace zova

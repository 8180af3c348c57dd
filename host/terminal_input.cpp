#include "host/terminal_input.h"

#include <algorithm>
#include <optional>

namespace zova {

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kTab = 0x09;
constexpr uint8_t kDel = 0x7F;  // Backspace
constexpr unsigned kModifyOtherKeys = 27;  // CSI 27;m;c ~
// Parameter and intermediate bytes accepted before a sequence counts as runaway.
constexpr size_t kMaxSequence = 32;
constexpr unsigned kNumberCap = 65535;
constexpr unsigned kPixelsPerCell = 8;
constexpr unsigned kMaxCell = 0xFFFF / kPixelsPerCell + 1;  // 1-based cells whose pixel fits 16 bits
constexpr uint8_t kClassicMouseOffset = 32;

// Mouse report button-code bits.
constexpr unsigned kMouseButtonMask = 0x03;
constexpr unsigned kMouseNoButton = 0x03;
constexpr unsigned kMouseShift = 0x04;
constexpr unsigned kMouseMeta = 0x08;
constexpr unsigned kMouseCtrl = 0x10;
constexpr unsigned kMouseMotion = 0x20;
constexpr unsigned kMouseWheelOrExtra = 0xC0;
constexpr uint8_t kDriverButtonOf[3] = {0x01, 0x04, 0x02};  // left, middle, right
constexpr uint8_t kAllDriverButtons = 0x07;

bool IsParameter(uint8_t c) { return c >= 0x30 && c <= 0x3F; }
bool IsIntermediate(uint8_t c) { return c >= 0x20 && c <= 0x2F; }
bool IsFinal(uint8_t c) { return c >= 0x40 && c <= 0x7E; }
// ESC [ starts a CSI sequence, ESC O an SS3 one.
bool IntroducesSequence(uint8_t c) { return c == '[' || c == 'O'; }

// "n;m;..." into at most `max` numbers (an empty field is 0); false for
// anything else. count is 0 for an empty text.
bool ParseNumbers(std::string_view s, unsigned* out, int max, int& count) {
  count = 0;
  if (s.empty()) return true;
  unsigned value = 0;
  for (size_t i = 0;; ++i) {
    if (i == s.size() || s[i] == ';') {
      if (count == max) return false;
      out[count++] = value;
      value = 0;
      if (i == s.size()) return true;
    } else if (s[i] >= '0' && s[i] <= '9') {
      value = std::min(value * 10 + unsigned(s[i] - '0'), kNumberCap);
    } else {
      return false;
    }
  }
}

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl); higher bits (Meta) are ignored.
uint8_t ModifiersOf(unsigned param) {
  if (param < 2) return 0;
  unsigned bits = (param - 1) & 7;
  uint8_t m = 0;
  if (bits & 1) m |= kShiftFlagLeftShift;
  if (bits & 2) m |= kShiftFlagAlt;
  if (bits & 4) m |= kShiftFlagCtrl;
  return m;
}

std::optional<NamedKey> LetterKey(uint8_t final) {
  switch (final) {
    case 'A': return NamedKey::kUp;
    case 'B': return NamedKey::kDown;
    case 'C': return NamedKey::kRight;
    case 'D': return NamedKey::kLeft;
    case 'H': return NamedKey::kHome;
    case 'F': return NamedKey::kEnd;
    case 'P': return NamedKey::kF1;
    case 'Q': return NamedKey::kF2;
    case 'R': return NamedKey::kF3;
    case 'S': return NamedKey::kF4;
    default: return std::nullopt;
  }
}

// CSI n ~ as xterm, the Linux console, rxvt and tmux send it.
std::optional<NamedKey> TildeKey(unsigned n) {
  switch (n) {
    case 1: case 7: return NamedKey::kHome;
    case 2: return NamedKey::kInsert;
    case 3: return NamedKey::kDelete;
    case 4: case 8: return NamedKey::kEnd;
    case 5: return NamedKey::kPageUp;
    case 6: return NamedKey::kPageDown;
    case 11: return NamedKey::kF1;
    case 12: return NamedKey::kF2;
    case 13: return NamedKey::kF3;
    case 14: return NamedKey::kF4;
    case 15: return NamedKey::kF5;
    case 17: return NamedKey::kF6;
    case 18: return NamedKey::kF7;
    case 19: return NamedKey::kF8;
    case 20: return NamedKey::kF9;
    case 21: return NamedKey::kF10;
    case 23: return NamedKey::kF11;
    case 24: return NamedKey::kF12;
    default: return std::nullopt;
  }
}

void PushKey(const KeyStroke& key, std::vector<TerminalEvent>& out) {
  TerminalEvent e;
  e.kind = TerminalEvent::Kind::kKey;
  e.key = key;
  out.push_back(e);
}

void PushAscii(uint8_t byte, uint8_t modifiers, std::vector<TerminalEvent>& out) {
  if (auto key = AsciiKeyStroke(byte, modifiers)) PushKey(*key, out);
}

uint16_t CellToPixel(unsigned cell) { return uint16_t((std::clamp(cell, 1u, kMaxCell) - 1) * kPixelsPerCell); }

}  // namespace

void TerminalInput::feed(std::span<const uint8_t> bytes, Events& out) {
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  drain(false, out);
}

void TerminalInput::flushPending(Events& out) { drain(true, out); }

void TerminalInput::drain(bool complete, Events& out) {
  size_t pos = 0;
  while (pos < pending_.size()) {
    size_t used = decodeOne(Bytes(pending_).subspan(pos), complete, out);
    if (used == 0) break;  // an unfinished sequence waits for more
    pos += used;
  }
  pending_.erase(pending_.begin(), pending_.begin() + ptrdiff_t(pos));
}

// Each decoder returns the bytes it used, or 0 when it needs more of them
// (never when `complete` is set).
size_t TerminalInput::decodeOne(Bytes b, bool complete, Events& out) {
  if (b[0] == kEsc) return decodeEscape(b, complete, out);
  if (b[0] >= 0x80) return decodeUtf8(b, complete, out);
  PushAscii(b[0] == eraseByte_ ? kDel : b[0], 0, out);
  return 1;
}

size_t TerminalInput::decodeEscape(Bytes b, bool complete, Events& out) {
  if (b.size() == 1) {
    if (!complete) return 0;
    PushAscii(kEsc, 0, out);
    return 1;
  }
  uint8_t next = b[1];
  if (IntroducesSequence(next)) return decodeIntroduced(b, 1, 0, complete, out);
  if (next == kEsc) {
    // ESC ESC [ ...: Alt with a cursor or function key. Otherwise the first
    // ESC is the Esc key and the second starts afresh.
    if (b.size() == 2 && !complete) return 0;
    if (b.size() > 2 && IntroducesSequence(b[2])) return decodeIntroduced(b, 2, kShiftFlagAlt, complete, out);
    PushAscii(kEsc, 0, out);
    return 1;
  }
  if (next < 0x80) {
    PushAscii(next, kShiftFlagAlt, out);
    return 2;
  }
  PushAscii(kEsc, 0, out);  // Alt with a non-ASCII character has no BIOS code
  return 1;
}

size_t TerminalInput::decodeIntroduced(Bytes b, size_t at, uint8_t modifiers, bool complete, Events& out) {
  const bool csi = b[at] == '[';
  size_t j = at + 1;
  if (j == b.size()) {
    if (!complete) return 0;
    PushAscii(b[at], uint8_t(modifiers | kShiftFlagAlt), out);  // Alt+[ or Alt+Shift+O
    return b.size();
  }
  if (csi && b[j] == '[') {  // the Linux console's F1-F5: ESC [ [ A..E
    if (j + 1 == b.size()) return complete ? b.size() : 0;
    uint8_t f = b[j + 1];
    if (f >= 'A' && f <= 'E') {
      PushKey(NamedKeyStroke(NamedKey(size_t(NamedKey::kF1) + (f - 'A')), modifiers), out);
      return j + 2;
    }
    return IsFinal(f) ? j + 2 : j + 1;
  }
  if (csi && b[j] == 'M') return decodeClassicMouse(b, j + 1, complete, out);

  size_t k = j;
  while (k < b.size() && IsParameter(b[k])) ++k;
  size_t paramsEnd = k;
  while (k < b.size() && IsIntermediate(b[k])) ++k;
  if (k - j > kMaxSequence) return k;  // runaway: drop what came
  if (k == b.size()) return complete ? b.size() : 0;
  if (!IsFinal(b[k])) return k;  // broken: drop it, but keep the byte that broke it
  if (paramsEnd == k) {
    std::string_view params(reinterpret_cast<const char*>(b.data() + j), paramsEnd - j);
    if (csi) csiKey(params, b[k], modifiers, out);
    else ss3Key(params, b[k], modifiers, out);
  }
  return k + 1;
}

size_t TerminalInput::decodeClassicMouse(Bytes b, size_t at, bool complete, Events& out) {
  constexpr size_t kReportBytes = 3;
  if (b.size() < at + kReportBytes) return complete ? b.size() : 0;
  if (b[at] >= kClassicMouseOffset) {
    mouse(b[at] - kClassicMouseOffset, unsigned(b[at + 1]) - std::min<unsigned>(b[at + 1], kClassicMouseOffset),
          unsigned(b[at + 2]) - std::min<unsigned>(b[at + 2], kClassicMouseOffset), false, out);
  }
  return at + kReportBytes;
}

size_t TerminalInput::decodeUtf8(Bytes b, bool complete, Events& out) {
  uint8_t lead = b[0];
  size_t length;
  char32_t cp;
  uint8_t low = 0x80, high = 0xBF;  // the second byte's range, narrowed against overlong forms and surrogates
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 1;  // not a lead byte
  }
  for (size_t i = 1; i < length; ++i) {
    if (i == b.size()) return complete ? b.size() : 0;
    uint8_t c = b[i];
    if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF)) return i;
    cp = cp << 6 | (c & 0x3F);
  }
  if (auto byte = lookup_.byteOf(cp)) {
    if (*byte < 0x80) PushAscii(*byte, 0, out);  // a code page may draw an ASCII byte differently
    else PushKey(TextKeyStroke(*byte), out);
  }
  return length;
}

void TerminalInput::csiKey(std::string_view params, uint8_t final, uint8_t modifiers, Events& out) {
  if ((final == 'M' || final == 'm') && params.starts_with('<')) {
    sgrMouse(params.substr(1), final == 'm', out);
    return;
  }
  unsigned n[3] = {0, 0, 0};
  int count = 0;
  if (!ParseNumbers(params, n, 3, count)) return;  // private forms (?, >, =) and colon sub-parameters
  modifiers |= ModifiersOf(n[1]);
  // An ASCII key with its modifiers spelled out: CSI c;m u, CSI 27;m;c ~.
  const bool otherKey = final == '~' && count == 3 && n[0] == kModifyOtherKeys;
  if (final == 'u' || otherKey) {
    const unsigned c = otherKey ? n[2] : n[0];
    if (c <= kDel) PushAscii(uint8_t(c), modifiers, out);
    return;
  }
  if (count > 2) return;
  if (final == 'Z') {
    PushAscii(kTab, uint8_t(modifiers | kShiftFlagLeftShift), out);
    return;
  }
  if (final == '~') {
    if (auto key = TildeKey(n[0])) PushKey(NamedKeyStroke(*key, modifiers), out);
    return;
  }
  // Keys send no first parameter or 1; anything else (a cursor position
  // report, CSI row;column R) is not a key.
  if (n[0] > 1) return;
  if (auto key = LetterKey(final)) PushKey(NamedKeyStroke(*key, modifiers), out);
}

void TerminalInput::ss3Key(std::string_view params, uint8_t final, uint8_t modifiers, Events& out) {
  unsigned n[2] = {0, 0};
  int count = 0;
  if (!ParseNumbers(params, n, 2, count)) return;
  // Older xterms put the modifier alone: ESC O 5 P.
  modifiers |= ModifiersOf(count == 1 ? n[0] : n[1]);
  if (auto key = LetterKey(final)) PushKey(NamedKeyStroke(*key, modifiers), out);
}

void TerminalInput::sgrMouse(std::string_view params, bool released, Events& out) {
  unsigned n[3];
  int count = 0;
  if (!ParseNumbers(params, n, 3, count) || count != 3) return;
  mouse(n[0], n[1], n[2], released, out);
}

void TerminalInput::mouse(unsigned code, unsigned column, unsigned row, bool released, Events& out) {
  if (code & kMouseWheelOrExtra) return;  // the wheel and buttons 4+ have no use here
  unsigned button = code & kMouseButtonMask;
  MouseReport m;
  if (code & kMouseMotion) {
    if (button == kMouseNoButton) buttons_ = 0;
    else buttons_ |= kDriverButtonOf[button];
    m.action = MouseReport::Action::kMove;
  } else if (released || button == kMouseNoButton) {
    // A classic report's release does not say which button went up.
    buttons_ &= uint8_t(~(button == kMouseNoButton ? kAllDriverButtons : kDriverButtonOf[button]));
    m.action = MouseReport::Action::kRelease;
  } else {
    buttons_ |= kDriverButtonOf[button];
    m.action = MouseReport::Action::kPress;
  }
  m.buttons = buttons_;
  m.x = CellToPixel(column);
  m.y = CellToPixel(row);
  if (code & kMouseShift) m.shiftFlags |= kShiftFlagLeftShift;
  if (code & kMouseMeta) m.shiftFlags |= kShiftFlagAlt;
  if (code & kMouseCtrl) m.shiftFlags |= kShiftFlagCtrl;
  TerminalEvent e;
  e.kind = TerminalEvent::Kind::kMouse;
  e.mouse = m;
  out.push_back(e);
}

}  // namespace zova

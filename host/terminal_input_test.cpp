/*
 * Feeds byte strings to TerminalInput and compares the BIOS codes, shift flags and mouse reports
 * that come out. Key tables go through ExpectKeys, which decodes each string in one piece and
 * again byte by byte and wants the same keys from both. Both ways end with flushPending(), because
 * a lone ESC or a cut-off sequence is settled only there. Tests of the erase byte, another glyph
 * table, waiting bytes or mouse reports drive a decoder of their own.
 */
#include "host/terminal_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zova {
namespace {

// The decoder sets the left Shift bit for any Shift, so expected flags use that one.
constexpr uint8_t kShift = kShiftFlagLeftShift;
constexpr uint8_t kCtrl = kShiftFlagCtrl;
constexpr uint8_t kAlt = kShiftFlagAlt;

// The part of a KeyStroke the key tests compare. The make code and the extended mark are left out,
// so a change to those does not show here.
struct Key {
  uint16_t code;
  uint8_t flags;
  bool operator==(const Key&) const = default;
};

// Lets a failed comparison print keys in hex, for example {5E00 flags 04} if the flag bit were
// 04h. The longest text is 15 characters, well within the buffer.
std::ostream& operator<<(std::ostream& os, const Key& k) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "{%04X flags %02X}", k.code, k.flags);
  return os << buf;
}

// Mouse events are skipped, so a key test does not notice a stray mouse report. The mouse test
// covers dropped reports by expecting an empty list.
std::vector<Key> KeysOf(const std::vector<TerminalEvent>& events) {
  std::vector<Key> keys;
  for (const TerminalEvent& e : events) {
    if (e.kind == TerminalEvent::Kind::kKey) keys.push_back({e.key.code, e.key.shiftFlags});
  }
  return keys;
}

// A new decoder for each call keeps waiting bytes and held buttons of one case out of the next.
// After the flush nothing may wait, since with complete set every decoding step uses at least one
// byte.
std::vector<Key> DecodeAtOnce(const std::string& bytes) {
  TerminalInput in;
  std::vector<TerminalEvent> events;
  in.feed(bytes, events);
  in.flushPending(events);
  EXPECT_EQ(in.pendingBytes(), 0u);
  return KeysOf(events);
}

// Every byte on its own, as a slow link delivers them.
std::vector<Key> DecodeByteByByte(const std::string& bytes) {
  TerminalInput in;
  std::vector<TerminalEvent> events;
  // The explicit length lets a zero byte through, which a C string would end at. There is no flush
  // between bytes, or the ESC of a sequence would come out as the Esc key.
  for (char c : bytes) in.feed(std::string_view(&c, 1), events);
  in.flushPending(events);
  return KeysOf(events);
}

// A literal turned into bytes stops at its first zero byte, so a case that needs one has to build
// the string with a length, as Ctrl+Space does.
struct KeyCase {
  std::string bytes;
  std::vector<Key> keys;
};

void ExpectKeys(const std::vector<KeyCase>& cases) {
  for (const KeyCase& c : cases) {
    std::string shown;
    // Control and non-ASCII bytes are spelled out, so a failure message does not send escape
    // sequences to the terminal that shows it. The loop variable is unsigned so that bytes from
    // 80h up compare as large values, not negative ones.
    for (unsigned char ch : c.bytes) shown += ch < 0x20 || ch >= 0x7F ? "\\x" + std::to_string(ch) + " " : std::string(1, char(ch));
    SCOPED_TRACE(shown);
    EXPECT_EQ(DecodeAtOnce(c.bytes), c.keys);
    EXPECT_EQ(DecodeByteByByte(c.bytes), c.keys);
  }
}

// xterm's modifier parameters for Shift, Ctrl and Alt, in the order of the
// BIOS code columns below.
constexpr int kModParam[3] = {2, 5, 3};
// Entry m belongs to kModParam[m] and to column m + 1 of a row's codes. Parameter 5, for example,
// is 1 + 4, which is Ctrl, and goes with code[2].
constexpr uint8_t kModFlags[3] = {kShift, kCtrl, kAlt};

// One key in its plain form and the three pieces of its modified form. For F1 with Ctrl the pieces
// "\x1b[1;", "5" and "P" join to ESC [1;5P, which must give 5E00h.
struct FunctionKeyRow {
  const char* plain;
  const char* prefix;  // modified form: prefix, modifier parameter, suffix
  const char* suffix;
  uint16_t code[4];    // plain, Shift, Ctrl, Alt
};

// F1 to F4 come as SS3 letters when plain and as CSI 1;m letters when modified. From F5 on both
// forms are CSI numbers with a tilde, and those numbers have gaps: 16 and 22 are no keys.
TEST(TerminalInputTest, FunctionKeysPlainAndWithShiftCtrlAlt) {
  const FunctionKeyRow rows[] = {
      {"\x1bOP", "\x1b[1;", "P", {0x3B00, 0x5400, 0x5E00, 0x6800}},
      {"\x1bOQ", "\x1b[1;", "Q", {0x3C00, 0x5500, 0x5F00, 0x6900}},
      {"\x1bOR", "\x1b[1;", "R", {0x3D00, 0x5600, 0x6000, 0x6A00}},
      {"\x1bOS", "\x1b[1;", "S", {0x3E00, 0x5700, 0x6100, 0x6B00}},
      {"\x1b[15~", "\x1b[15;", "~", {0x3F00, 0x5800, 0x6200, 0x6C00}},
      {"\x1b[17~", "\x1b[17;", "~", {0x4000, 0x5900, 0x6300, 0x6D00}},
      {"\x1b[18~", "\x1b[18;", "~", {0x4100, 0x5A00, 0x6400, 0x6E00}},
      {"\x1b[19~", "\x1b[19;", "~", {0x4200, 0x5B00, 0x6500, 0x6F00}},
      {"\x1b[20~", "\x1b[20;", "~", {0x4300, 0x5C00, 0x6600, 0x7000}},
      {"\x1b[21~", "\x1b[21;", "~", {0x4400, 0x5D00, 0x6700, 0x7100}},
      {"\x1b[23~", "\x1b[23;", "~", {0x8500, 0x8700, 0x8900, 0x8B00}},
      {"\x1b[24~", "\x1b[24;", "~", {0x8600, 0x8800, 0x8A00, 0x8C00}},
  };
  std::vector<KeyCase> cases;
  for (const FunctionKeyRow& r : rows) {
    cases.push_back({r.plain, {{r.code[0], 0}}});
    for (int m = 0; m < 3; ++m) {
      // Column 0 is the plain code, hence m + 1. The F5 row with m = 1 gives ESC [15;5~ and
      // expects 6200h with the Ctrl flag.
      cases.push_back({std::string(r.prefix) + std::to_string(kModParam[m]) + r.suffix, {{r.code[m + 1], kModFlags[m]}}});
    }
  }
  ExpectKeys(cases);
}

// The low byte E0h marks a grey key, but with Alt it is 00h. Shift does not change the code, so
// Shift+Up is 48E0h like Up and only the flags tell them apart.
TEST(TerminalInputTest, CursorAndEditingKeysAreGreyKeys) {
  const FunctionKeyRow rows[] = {
      {"\x1b[A", "\x1b[1;", "A", {0x48E0, 0x48E0, 0x8DE0, 0x9800}},
      {"\x1b[B", "\x1b[1;", "B", {0x50E0, 0x50E0, 0x91E0, 0xA000}},
      {"\x1b[C", "\x1b[1;", "C", {0x4DE0, 0x4DE0, 0x74E0, 0x9D00}},
      {"\x1b[D", "\x1b[1;", "D", {0x4BE0, 0x4BE0, 0x73E0, 0x9B00}},
      {"\x1b[H", "\x1b[1;", "H", {0x47E0, 0x47E0, 0x77E0, 0x9700}},
      {"\x1b[F", "\x1b[1;", "F", {0x4FE0, 0x4FE0, 0x75E0, 0x9F00}},
      {"\x1b[5~", "\x1b[5;", "~", {0x49E0, 0x49E0, 0x84E0, 0x9900}},
      {"\x1b[6~", "\x1b[6;", "~", {0x51E0, 0x51E0, 0x76E0, 0xA100}},
      {"\x1b[2~", "\x1b[2;", "~", {0x52E0, 0x52E0, 0x92E0, 0xA200}},
      {"\x1b[3~", "\x1b[3;", "~", {0x53E0, 0x53E0, 0x93E0, 0xA300}},
  };
  std::vector<KeyCase> cases;
  for (const FunctionKeyRow& r : rows) {
    cases.push_back({r.plain, {{r.code[0], 0}}});
    for (int m = 0; m < 3; ++m) {
      cases.push_back({std::string(r.prefix) + std::to_string(kModParam[m]) + r.suffix, {{r.code[m + 1], kModFlags[m]}}});
    }
  }
  ExpectKeys(cases);
}

// The code follows the strongest modifier while the flags keep all of them: parameter 6 is 1 +
// Shift + Ctrl, so Up gives the Ctrl code 8DE0h with both flags. Parameter 9 minus 1 is 8, whose
// low three bits are 0, so no modifier is left.
TEST(TerminalInputTest, OtherTerminalsFormsOfTheSameKeys) {
  ExpectKeys({
      {"\x1bOA", {{0x48E0, 0}}},                   // application cursor mode
      {"\x1bOH", {{0x47E0, 0}}},
      {"\x1bOF", {{0x4FE0, 0}}},
      {"\x1b[1~", {{0x47E0, 0}}},                  // Linux console and tmux Home/End
      {"\x1b[4~", {{0x4FE0, 0}}},
      {"\x1b[7~", {{0x47E0, 0}}},                  // rxvt
      {"\x1b[8~", {{0x4FE0, 0}}},
      {"\x1b[1;5H", {{0x77E0, kCtrl}}},
      {"\x1b[[A", {{0x3B00, 0}}},                  // Linux console F1-F5
      {"\x1b[[C", {{0x3D00, 0}}},
      {"\x1b[[E", {{0x3F00, 0}}},
      {"\x1b[11~", {{0x3B00, 0}}},                 // VT220-style F1-F4
      {"\x1b[14~", {{0x3E00, 0}}},
      {"\x1bO5P", {{0x5E00, kCtrl}}},              // older xterm: modifier without "1;"
      {"\x1bO1;2S", {{0x5700, kShift}}},
      {"\x1b\x1b[A", {{0x9800, kAlt}}},            // Alt as ESC before the sequence
      {"\x1b\x1bOP", {{0x6800, kAlt}}},
      {"\x1b[1;6A", {{0x8DE0, kShift | kCtrl}}},   // Ctrl wins over Shift
      {"\x1b[1;7D", {{0x9B00, kCtrl | kAlt}}},     // Alt wins over Ctrl
      {"\x1b[3;8~", {{0xA300, kShift | kCtrl | kAlt}}},
      {"\x1b[1;9A", {{0x48E0, 0}}},                // Meta alone has no BIOS meaning
  });
}

// Backspace arrives as 7Fh but its code carries the character 08h. Two ESC bytes could still begin
// an Alt sequence, so they wait together, and the flush turns them into two Esc keys.
TEST(TerminalInputTest, EnterTabEscBackspace) {
  ExpectKeys({
      {"\r", {{0x1C0D, 0}}},
      {"\t", {{0x0F09, 0}}},
      {"\x1b[Z", {{0x0F00, kShift}}},
      {"\x1b", {{0x011B, 0}}},
      {"\x1b\x1b", {{0x011B, 0}, {0x011B, 0}}},
      {"\x7f", {{0x0E08, 0}}},
      {"\x1b\x7f", {{0x0E00, kAlt}}},
      {"\x1b\r", {{0x1C00, kAlt}}},
      {"\x1b\t", {{0xA500, kAlt}}},
  });
}

// The low byte of the code is the control byte itself: 01h is the A key, scan 1Eh, and gives
// 1E01h. 0Ah counts as Ctrl+J, not Enter. 09h, 0Dh and 1Bh are missing here because they decode as
// Tab, Enter and Esc.
TEST(TerminalInputTest, CtrlLetters) {
  ExpectKeys({
      {"\x01", {{0x1E01, kCtrl}}},
      {"\x08", {{0x2308, kCtrl}}},  // Ctrl+H: Backspace comes as DEL
      {"\x03", {{0x2E03, kCtrl}}},
      {"\x0a", {{0x240A, kCtrl}}},
      {"\x11", {{0x1011, kCtrl}}},
      {"\x1a", {{0x2C1A, kCtrl}}},
      {std::string(1, '\0'), {{0x3920, kCtrl}}},  // Ctrl+Space
      {"\x1c", {{0x2B1C, kCtrl}}},
      {"\x1d", {{0x1B1D, kCtrl}}},
      {"\x1e", {{0x071E, kCtrl}}},
      {"\x1f", {{0x0C1F, kCtrl}}},
  });
}

// Backspace and Ctrl+H apart: DEL and 08h, or the CSI u and modifyOtherKeys
// forms; a terminal whose erase character is 08h sends it for Backspace.
TEST(TerminalInputTest, BackspaceAndCtrlHApart) {
  // Both long forms carry the character as a decimal number: 104 is h, so with Ctrl it gives
  // 2308h, and 127 is Backspace, which with Ctrl gives 0E7Fh. Numbers above 127 yield no key.
  ExpectKeys({
      {"\x1b[104;5u", {{0x2308, kCtrl}}},
      {"\x1b[27;5;104~", {{0x2308, kCtrl}}},
      {"\x1b[127u", {{0x0E08, 0}}},
      {"\x1b[127;5u", {{0x0E7F, kCtrl}}},
      {"\x1b[27;5;127~", {{0x0E7F, kCtrl}}},
      {"\x1b[97;3u", {{0x1E00, kAlt}}},  // Alt+A
      {"\x1b[13u", {{0x1C0D, 0}}},
      {"\x1b[955u", {}},  // not an ASCII key
  });
  // ExpectKeys decodes with the default erase byte, so this check needs its own decoder.
  TerminalInput in;
  in.setEraseByte(0x08);
  std::vector<TerminalEvent> events;
  // The raw 08h matches the erase byte and becomes Backspace. The CSI u form does not pass that
  // comparison, so it remains Ctrl+H in the same feed.
  in.feed("\x08\x1b[104;5u", events);
  EXPECT_EQ(KeysOf(events), (std::vector<Key>{{0x0E08, 0}, {0x2308, kCtrl}}));
}

// Some literals are split because a hex escape takes every hex digit that follows: "\x1ba" would
// be one escape, not ESC and a. Capital X adds the Shift flag, yet the code stays the Alt code
// 2D00h.
TEST(TerminalInputTest, AltLettersDigitsAndPunctuation) {
  ExpectKeys({
      {"\x1bx", {{0x2D00, kAlt}}},
      {"\x1bX", {{0x2D00, kAlt | kShift}}},
      {"\x1b" "a", {{0x1E00, kAlt}}},
      {"\x1b" "1", {{0x7800, kAlt}}},
      {"\x1b" "0", {{0x8100, kAlt}}},
      {"\x1b-", {{0x8200, kAlt}}},
      {"\x1b=", {{0x8300, kAlt}}},
      {"\x1b,", {{0x3300, kAlt}}},
      {"\x1b\x01", {{0x1E00, kAlt | kCtrl}}},
      {"\x1b[", {{0x1A00, kAlt}}},              // ESC [ that nothing followed
      {"\x1bO", {{0x1800, kAlt | kShift}}},
  });
}

// A terminal sends only the character, so Shift is deduced from it: ! is the upper character of
// key 02h and gives 0221h with Shift. Space is the same with and without Shift and counts as
// unshifted.
TEST(TerminalInputTest, PrintableCharactersCarryTheirKeyAndShift) {
  ExpectKeys({
      {"a", {{0x1E61, 0}}},
      {"A", {{0x1E41, kShift}}},
      {"1", {{0x0231, 0}}},
      {"!", {{0x0221, kShift}}},
      {" ", {{0x3920, 0}}},
      {"~", {{0x297E, kShift}}},
      {"/", {{0x352F, 0}}},
      {"hi", {{0x2368, 0}, {0x1769, 0}}},
  });
}

// Characters outside ASCII have no key in the table, so their code is 1Dh followed by the
// code-page byte: é is byte 82h and gives 1D82h.
TEST(TerminalInputTest, Utf8TextMapsThroughTheGlyphTable) {
  ExpectKeys({
      {"\xc3\xa9", {{0x1D82, 0}}},      // é is CP437 82h
      {"\xe2\x95\x94", {{0x1DC9, 0}}},  // ╔ is C9h
      {"\xe2\x82\xac", {}},             // € has no CP437 byte
      {"\xc2\xa7", {}},                 // § only at 15h, a control byte: never typed
      {"\xc3\xa9x", {{0x1D82, 0}, {0x2D78, 0}}},
  });
  // The changed entry is the one place this table holds ф. The bytes D1h 84h decode to U+0444,
  // which must come back as A4h and give 1DA4h.
  GlyphTable cyrillic = Cp437Glyphs();
  cyrillic[0xA4] = U'ф';
  TerminalInput in(cyrillic);
  std::vector<TerminalEvent> events;
  in.feed("\xd1\x84", events);
  EXPECT_EQ(KeysOf(events), (std::vector<Key>{{0x1DA4, 0}}));
}

// The ordinary key behind the garbage shows where the decoder picked up again: it is missing if
// too much was dropped, and extra keys appear if too little was. In the report ESC [24;80R the
// first number is above 1, so R is not taken for F3. The last check feeds its 100 digits in one
// piece, so the whole run is dropped at once.
TEST(TerminalInputTest, GarbageIsDroppedAndTheNextKeyStillDecodes) {
  ExpectKeys({
      {"\x1b[99~x", {{0x2D78, 0}}},           // unknown key number
      {"\x1b[?1;2cq", {{0x1071, 0}}},         // device attributes reply
      {"\x1b[24;80Rq", {{0x1071, 0}}},        // cursor position report, not Shift+F3
      {"\x1b[1;2;3Aq", {{0x1071, 0}}},        // too many parameters
      {"\x1b[1:2Aq", {{0x1071, 0}}},          // sub-parameters
      {"\x1b[1 Aq", {{0x1071, 0}}},           // intermediate byte
      {"\x1b[12\x03", {{0x2E03, kCtrl}}},     // cut short by a control byte, which counts
      {"\x1b[12\x1b[A", {{0x48E0, 0}}},       // cut short by the next sequence
      {"\x1b[[Zq", {{0x1071, 0}}},            // not a Linux F-key
      {"\x1bOzq", {{0x1071, 0}}},             // unknown SS3 key
      {"\x1b[<64;1;1Mq", {{0x1071, 0}}},      // wheel
      {"\x1b[M`!!q", {{0x1071, 0}}},          // classic-form wheel
      {"\xffq", {{0x1071, 0}}},               // not UTF-8
      {"\xc3(", {{0x0A28, kShift}}},          // broken UTF-8 keeps the byte that broke it
      {"\xc0\xafq", {{0x1071, 0}}},           // overlong form
      {"\xed\xa0\x80q", {{0x1071, 0}}},       // surrogate
  });
  // A sequence that never ends is dropped rather than buffered without bound.
  EXPECT_EQ(DecodeAtOnce("\x1b[" + std::string(100, '1') + "q"), (std::vector<Key>{{0x1071, 0}}));
}

TEST(TerminalInputTest, UnfinishedSequencesWaitAndFlushDecidesThem) {
  TerminalInput in;
  std::vector<TerminalEvent> events;
  in.feed("\x1b[1;", events);
  EXPECT_TRUE(events.empty());
  // ESC, [, 1 and ; all wait, as no final byte has come yet.
  EXPECT_EQ(in.pendingBytes(), 4u);
  in.feed("5A", events);
  EXPECT_EQ(KeysOf(events), (std::vector<Key>{{0x8DE0, kCtrl}}));
  EXPECT_EQ(in.pendingBytes(), 0u);

  // feed() appends to the list, so the earlier key has to go before the next checks.
  events.clear();
  in.feed("\x1b[1;", events);
  in.flushPending(events);  // cut off: dropped
  // Had the flush left the cut-off bytes behind, this ESC would break that sequence instead of
  // standing alone.
  in.feed("\x1b", events);
  EXPECT_TRUE(events.empty());
  in.flushPending(events);  // the Esc key after the caller's timeout
  // The ESC has already been given out as the Esc key, so this is a plain a and not Alt+A.
  in.feed("a", events);
  EXPECT_EQ(KeysOf(events), (std::vector<Key>{{0x011B, 0}, {0x1E61, 0}}));
}

// The expected reports list action, held buttons, x, y and shift flags, in that order.
struct MouseCase {
  std::string bytes;
  std::vector<MouseReport> reports;
};

using A = MouseReport::Action;

// Cells count from 1 and pixels from 0, 8 to a cell: column 80 gives 79 * 8 = 632. Terminal button
// 1 is the middle one and becomes bit 4, button 2 the right one and becomes bit 2. Buttons add up,
// so left and right give 3, and releasing the left leaves 2. Huge cells are held at 8192, which
// gives 65528, the last multiple of 8 in 16 bits. In the classic form each byte is 32 too high, so
// # is 3, a release of all buttons.
TEST(TerminalInputTest, MouseReportsInDriverPixels) {
  const MouseCase cases[] = {
      {"\x1b[<0;1;1M\x1b[<0;1;1m", {{A::kPress, 1, 0, 0, 0}, {A::kRelease, 0, 0, 0, 0}}},
      {"\x1b[<0;80;25M\x1b[<32;79;25M\x1b[<0;79;24m",
       {{A::kPress, 1, 632, 192, 0}, {A::kMove, 1, 624, 192, 0}, {A::kRelease, 0, 624, 184, 0}}},
      {"\x1b[<2;5;3M", {{A::kPress, 2, 32, 16, 0}}},
      {"\x1b[<1;5;3M", {{A::kPress, 4, 32, 16, 0}}},
      {"\x1b[<0;2;2M\x1b[<2;2;2M\x1b[<0;2;2m", {{A::kPress, 1, 8, 8, 0}, {A::kPress, 3, 8, 8, 0}, {A::kRelease, 2, 8, 8, 0}}},
      {"\x1b[<16;1;1M", {{A::kPress, 1, 0, 0, kCtrl}}},
      {"\x1b[<4;1;1M", {{A::kPress, 1, 0, 0, kShift}}},
      {"\x1b[<35;3;1M", {{A::kMove, 0, 16, 0, 0}}},           // motion without a button
      {"\x1b[<0;0;0M", {{A::kPress, 1, 0, 0, 0}}},            // off the edge: clamped to the first cell
      {"\x1b[<0;99999;9000M", {{A::kPress, 1, 65528, 65528, 0}}},
      {"\x1b[M !!\x1b[M#\"!", {{A::kPress, 1, 0, 0, 0}, {A::kRelease, 0, 8, 0, 0}}},  // classic form
      {"\x1b[<65;1;1M\x1b[<128;1;1M\x1b[<0;1M", {}},         // wheel, extra button, short report
  };
  for (const MouseCase& c : cases) {
    SCOPED_TRACE(c.bytes.substr(1));
    for (bool split : {false, true}) {
      // The decoder remembers held buttons between feeds, and many cases end with one still down,
      // so each run needs a fresh one.
      TerminalInput in;
      std::vector<TerminalEvent> events;
      if (split) {
        for (char ch : c.bytes) in.feed(std::string_view(&ch, 1), events);
      } else {
        in.feed(c.bytes, events);
      }
      in.flushPending(events);
      std::vector<MouseReport> got;
      for (const TerminalEvent& e : events) {
        ASSERT_EQ(e.kind, TerminalEvent::Kind::kMouse);
        got.push_back(e.mouse);
      }
      // The loop below indexes both lists, so a different length has to end the test here.
      ASSERT_EQ(got.size(), c.reports.size());
      for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(int(got[i].action), int(c.reports[i].action));
        EXPECT_EQ(got[i].buttons, c.reports[i].buttons);
        EXPECT_EQ(got[i].x, c.reports[i].x);
        EXPECT_EQ(got[i].y, c.reports[i].y);
        EXPECT_EQ(got[i].shiftFlags, c.reports[i].shiftFlags);
      }
    }
  }
}

// Keys and reports share one list in the order of their bytes, and a report needs no flush before
// the next key. Column 3 and row 4 give pixels 16 and 24.
TEST(TerminalInputTest, KeysAndMouseInterleave) {
  TerminalInput in;
  std::vector<TerminalEvent> events;
  in.feed("a\x1b[<0;3;4Mb", events);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].key.code, 0x1E61);
  EXPECT_EQ(events[1].kind, TerminalEvent::Kind::kMouse);
  EXPECT_EQ(events[1].mouse.x, 16);
  EXPECT_EQ(events[1].mouse.y, 24);
  EXPECT_EQ(events[2].key.code, 0x3062);
}

}  // namespace
}  // namespace zova

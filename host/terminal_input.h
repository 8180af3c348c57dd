#pragma once
// The decoder: bytes from an xterm-compatible terminal become BIOS
// keystrokes and mouse reports. It understands the CSI and SS3 key forms
// with their ;2..;8 modifiers, the Linux console's and tmux's variants, the
// CSI u and modifyOtherKeys (CSI 27;m;c ~) forms of ASCII keys, ESC
// as the Alt prefix, SGR (1006) and classic mouse reports, and UTF-8 text.
// Unknown or broken sequences are dropped whole, and the bytes after them
// still decode. Whether a lone ESC is the Esc key depends on time, which the
// caller keeps: it calls flushPending() when nothing followed soon enough.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "host/terminal_glyphs.h"
#include "host/terminal_keys.h"

namespace zova {

struct MouseReport {
  enum class Action : uint8_t { kPress, kRelease, kMove };
  Action action = Action::kMove;
  uint8_t buttons = 0;     // held after the report: bit 0 left, 1 right, 2 middle
  uint16_t x = 0, y = 0;   // the mouse driver's virtual pixels: 8 per cell, from 0
  uint8_t shiftFlags = 0;  // Shift/Ctrl/Alt held, in BIOS shift-flag bits
  bool operator==(const MouseReport&) const = default;
};

struct TerminalEvent {
  enum class Kind : uint8_t { kKey, kMouse };
  Kind kind = Kind::kKey;
  KeyStroke key;      // kKey
  MouseReport mouse;  // kMouse
};

class TerminalInput {
 public:
  TerminalInput() : TerminalInput(Cp437Glyphs()) {}
  explicit TerminalInput(const GlyphTable& glyphs) : lookup_(glyphs) {}

  // The screen code page changed: typed characters map through its glyphs.
  void setGlyphs(const GlyphTable& glyphs) { lookup_ = GlyphLookup(glyphs); }
  // The byte the terminal sends for Backspace (its erase character): DEL,
  // or 08h, which then cannot be Ctrl+H unless it comes in a CSI form.
  void setEraseByte(uint8_t byte) { eraseByte_ = byte; }

  // Decodes the bytes onto out; an unfinished sequence at the end waits.
  void feed(std::span<const uint8_t> bytes, std::vector<TerminalEvent>& out);
  void feed(std::string_view bytes, std::vector<TerminalEvent>& out) {
    feed(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), out);
  }
  // Nothing followed within the caller's timeout: what waits is taken as it
  // stands (a lone ESC is the Esc key, ESC [ is Alt+[, a cut-off report is dropped).
  void flushPending(std::vector<TerminalEvent>& out);
  // Bytes of an unfinished sequence that wait for more or for flushPending().
  size_t pendingBytes() const { return pending_.size(); }

 private:
  using Bytes = std::span<const uint8_t>;
  using Events = std::vector<TerminalEvent>;

  void drain(bool complete, Events& out);
  size_t decodeOne(Bytes b, bool complete, Events& out);
  size_t decodeEscape(Bytes b, bool complete, Events& out);
  size_t decodeIntroduced(Bytes b, size_t at, uint8_t modifiers, bool complete, Events& out);
  size_t decodeClassicMouse(Bytes b, size_t at, bool complete, Events& out);
  size_t decodeUtf8(Bytes b, bool complete, Events& out);
  void csiKey(std::string_view params, uint8_t final, uint8_t modifiers, Events& out);
  void ss3Key(std::string_view params, uint8_t final, uint8_t modifiers, Events& out);
  void sgrMouse(std::string_view params, bool released, Events& out);
  void mouse(unsigned buttonCode, unsigned column, unsigned row, bool released, Events& out);

  GlyphLookup lookup_;
  std::vector<uint8_t> pending_;
  uint8_t buttons_ = 0;
  uint8_t eraseByte_ = 0x7F;
};

}  // namespace zova

/*
 * Keeps the current colour table, starting from built-in defaults, and answers lookups from it.
 * ColorSetTable overwrites its leading entries, ColorResetTable restores them all, and ColorGet
 * reads whatever is current at the time of the call.
 */
#include "ui/colors.h"

#include <algorithm>
#include <array>

namespace zova {
namespace {

// Entry(0x70, 0x74) packs to 0x00740070; the one-argument form gives the hot key the text's own
// attribute.
constexpr uint32_t Entry(uint8_t text, uint8_t hot) { return text | (uint32_t(hot) << 16); }
constexpr uint32_t Entry(uint8_t text) { return Entry(text, text); }

constexpr std::array<uint32_t, kColorCount> kDefaults = {
    Entry(0x3F, 0x3E), Entry(0x3F, 0x3E), Entry(0x0F), Entry(0x37), Entry(0x3F),       // 0-4
    Entry(0x3E), Entry(0x1F), Entry(0x1E), Entry(0x3F), Entry(0x1F),                   // 5-9
    Entry(0x3E), Entry(0x3E), Entry(0x1E), Entry(0x3F), Entry(0x37),                   // 10-14
    Entry(0x3F), Entry(0x1F), Entry(0x78), Entry(0x3E), Entry(0x70, 0x74),             // 15-19
    Entry(0x70, 0x74), Entry(0x1F), Entry(0x1E), Entry(0x1B), Entry(0x1B),             // 20-24
    Entry(0x1F), Entry(0x1B), Entry(0x1E), Entry(0x1B, 0x1E), Entry(0x3F),             // 25-29
    Entry(0x1F), Entry(0x1E), Entry(0x3E), Entry(0x1E), Entry(0x70, 0x74),             // 30-34
    Entry(0x3E), Entry(0x1E), Entry(0x73), Entry(0x70), Entry(0x1F),                   // 35-39
    Entry(0x3F), Entry(0x4F), Entry(0x2F), Entry(0x07), Entry(0x08),                   // 40-44
};

std::array<uint32_t, kColorCount> g_colors = kDefaults;

// Frame colours stand apart from the table, so ColorSetTable does not change them.
constexpr FrameColors kWindowFrames{0x1F, 0x17};
constexpr FrameColors kDialogFrames{0x7F, 0x78};

}  // namespace

// An index outside the table yields 0 instead of reading past the array.
uint32_t ColorGet(int entry) { return entry >= 0 && entry < kColorCount ? g_colors[size_t(entry)] : 0; }

void ColorSetTable(const uint32_t* values, int count) {
  // A short list changes only the first entries and leaves the rest as they are; a negative count
  // copies nothing.
  std::copy(values, values + std::clamp(count, 0, kColorCount), g_colors.begin());
}

void ColorResetTable() { g_colors = kDefaults; }

uint32_t ColorBackground(bool dialog) { return ColorText(ColorGet(dialog ? kColorDialogText : kColorWindowButton)); }

FrameColors WindowFrameColors(bool dialog) { return dialog ? kDialogFrames : kWindowFrames; }

}  // namespace zova

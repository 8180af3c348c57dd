/*
 * Builds the short texts that describe a selection. The category texts share one path:
 * RecoveryExcludedCategories works out a mask of what is left out and passes it to
 * RecoveryCategoryGlyphs, which draws the base categories and then the extended ones into a single
 * GlyphText, so both parts share its room.
 */
#include "recovery/recovery_selection_text.h"

#include <array>
#include <cstdio>

#include "base/datetime.h"
#include "volume/fs_volume.h"
#include "volume/recovery_options.h"
#include "volume/vfs_node_text.h"

namespace zova {
namespace {

constexpr uint32_t kExtendedViews = kRecoveryPresentExtendedViews;
// Category bit k is repeated at k + 12, k + 16 and k + 20, one copy for each view. The order must
// match viewGlyphs in BaseCategories: base, plus, minus.
constexpr int32_t kViewShift[] = {12, 16, 20};
constexpr std::array<const char16_t*, 4> kBaseGlyphs = {u" . ", u" x ", u" f ", u" xf"};
constexpr std::array<const char16_t*, 4> kPlusGlyphs = {u"+. ", u"+x ", u"+f ", u"+xf"};
constexpr std::array<const char16_t*, 4> kMinusGlyphs = {u"-. ", u"-x ", u"-f ", u"-xf"};
// Entry k belongs to bit 0x80 << k, so the order of the glyphs is fixed by the mask.
constexpr std::array<const char16_t*, 5> kExtendedGlyphs = {u"+. ", u"+.+", u"+.-", u"+.~", u" .+"};
constexpr uint32_t kFirstExtendedBit = 0x80;
constexpr size_t kGlyphUnits = 3;

// Appends glyphs within the room; once it runs out, "!" ends the text.
class GlyphText {
 public:
  explicit GlyphText(size_t room) : room_(room) {}
  bool Add(const char16_t* glyph, bool separated) {
    // Once full, the text stays closed, so a shorter piece cannot slip in behind a dropped glyph.
    // With room for 7 units, two separated glyphs fit (3 + 1 + 3) and a third closes the text.
    if (full_) return false;
    const size_t need = kGlyphUnits + (separated && !text_.empty() ? 1 : 0);
    if (text_.size() + need > room_) {
      text_ += u'!';
      full_ = true;
      return false;
    }
    if (separated && !text_.empty()) text_ += u',';
    text_ += glyph;
    return true;
  }
  void Mark(char16_t c) {
    if (full_) return;
    if (text_.size() + 1 > room_) {
      full_ = true;
      return;
    }
    text_ += c;
  }
  const std::u16string& text() const { return text_; }

 private:
  std::u16string text_;
  size_t room_;
  bool full_ = false;
};

void BaseCategories(GlyphText& g, uint32_t mask) {
  const bool views = mask & kExtendedViews;
  for (uint32_t k = 0; k < kBaseGlyphs.size(); ++k) {
    // The plain bit decides first, even with views on: view bits without it draw nothing.
    if (!(mask & (1u << k))) continue;
    if (!views) {
      g.Add(kBaseGlyphs[k], true);
      continue;
    }
    const char16_t* viewGlyphs[] = {kBaseGlyphs[k], kPlusGlyphs[k], kMinusGlyphs[k]};
    bool any = false;
    for (size_t v = 0; v < std::size(kViewShift); ++v) {
      if (!(mask & (1u << (k + uint32_t(kViewShift[v]))))) continue;
      g.Add(viewGlyphs[v], true);
      any = true;
    }
    // A category chosen with no view at all shows as "!" instead of vanishing.
    if (!any) g.Mark(u'!');
  }
}

void ExtendedCategories(GlyphText& g, uint32_t mask) {
  if (!(mask & kRecoveryExtendedCategories)) return;
  g.Mark(u';');
  bool first = true;
  for (size_t k = 0; k < kExtendedGlyphs.size(); ++k) {
    if (!(mask & (kFirstExtendedBit << k))) continue;
    if (!first) g.Mark(u',');
    // Added unseparated because the text already holds the ";", after which Add would put a comma
    // before the first glyph.
    g.Add(kExtendedGlyphs[k], false);
    first = false;
  }
}

std::u16string DateText(int64_t fileTime) {
  DateTimeRec t{};
  // Zero stands for an open end and skips the conversion, leaving the cleared record to print as
  // 0000-00-00.
  if (fileTime != 0) FileTimeToDateTime(&t, uint64_t(fileTime));
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", unsigned(t.year % 10000), unsigned(t.month), unsigned(t.day));
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

}  // namespace

std::u16string RecoverSourcePathText(const RecoveryOptions& o) {
  const std::u16string name(o.sourceEntry.name, size_t(std::max(o.sourceEntry.nameLength, 0)));
  if (!o.volume || o.sourceItem.node < 0) return name.substr(0, kSourceTextUnits);
  char16_t path[kSourceTextUnits + 1] = {};
  const int32_t n = VfsNodePath(*o.volume, o.sourceItem.node, path, true, int32_t(kSourceTextUnits + 1));
  std::u16string text(path, size_t(std::max(n, 0)));
  if (o.sourceItem.entry < 0) return text;
  // One unit is always kept for the backslash: a path of 500 and a name of 10 fit in 511, while a
  // name of 11 falls back to the name alone.
  if (text.size() + 1 + name.size() > kSourceTextUnits) return name.substr(0, kSourceTextUnits);
  if (!text.empty() && text.back() != u'\\') text += u'\\';
  return text + name;
}

std::u16string RecoveryOptionsText(const RecoveryOptions& o) {
  std::u16string text;
  if (o.directoryWalk) text = o.dirsWithoutFiles ? u"+Subdirs(all)" : u"+Subdirs(files)";
  if (o.selection & kRecoveryAlternateStreams) {
    if (!text.empty()) text += u' ';
    text += u"+AltStreams";
  }
  return text;
}

std::u16string RecoveryCategoryGlyphs(uint32_t mask, size_t room) {
  GlyphText g(room);
  BaseCategories(g, mask);
  ExtendedCategories(g, mask);
  return g.text();
}

std::u16string RecoveryExcludedCategories(uint32_t selection, uint32_t present) {
  const bool views = selection & kExtendedViews;
  uint32_t mask = present & (kRecoveryBaseCategories | kRecoveryExtendedCategories);
  if (views) {
    // Spreads each category present over all three views, so that views missing from the selection
    // can be found one by one. If only category 0 is present and it is selected with bit 12 alone,
    // bits 16 and 20 remain and the text is "+. ,-. ".
    for (const int32_t shift : kViewShift) mask |= (present & kRecoveryBaseCategories) << shift;
  }
  mask &= ~selection;
  if (views) {
    // Sets the plain bit again for each category with a view left over; the selection may have
    // cleared it, and BaseCategories would then skip the category.
    for (const int32_t shift : kViewShift) mask |= (mask >> shift) & kRecoveryBaseCategories;
    mask |= kExtendedViews;
  }
  return RecoveryCategoryGlyphs(mask);
}

std::u16string RecoveryDateRangeText(int64_t from, int64_t to) { return DateText(from) + u" - " + DateText(to); }

}  // namespace zova

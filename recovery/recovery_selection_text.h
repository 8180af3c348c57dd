#pragma once
// The texts that describe a recovery's selection in the report's header and
// at the end of a file list: the source path, the walk options, the file
// categories chosen and those left out, and the date range of the filter.
#include <cstdint>
#include <string>

namespace zova {

struct RecoveryOptions;

constexpr size_t kSourceTextUnits = 511;
constexpr size_t kGlyphTextUnits = 255;

// The source item as the volume names it: a node's path, or the node's
// path and the entry's name; the name alone when both do not fit.
std::u16string RecoverSourcePathText(const RecoveryOptions& options);
// "+Subdirs(all)" / "+Subdirs(files)" for a tree walk, then "+AltStreams".
std::u16string RecoveryOptionsText(const RecoveryOptions& options);
// Three units per category of the mask; "!" where the room ends.
std::u16string RecoveryCategoryGlyphs(uint32_t mask, size_t room = kGlyphTextUnits);
// The categories the source holds that the selection leaves out.
std::u16string RecoveryExcludedCategories(uint32_t selection, uint32_t present);
// The two dates of the filter, a zero date for an open end.
std::u16string RecoveryDateRangeText(int64_t from, int64_t to);

}  // namespace zova

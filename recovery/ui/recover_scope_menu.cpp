/*
 * Builds the popup menu of recovery scopes and applies a scope to a request. For each available
 * mode a copy of the options is prepared and its source opened, so the listing itself changes
 * nothing in the caller's request. RecoverScopeSet and RecoverSourceRefresh use the same pattern:
 * they prepare a copy, assign it back only on success, then update the source. A refused scope
 * therefore leaves the options as they were.
 */
#include "recovery/ui/recover_scope_menu.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/message_ids.h"
#include "base/path_shorten.h"
#include "recovery/recovery_options.h"
#include "recovery/recovery_selection_text.h"
#include "recovery/recovery_source.h"
#include "ui/menu.h"
#include "ui/menu_view.h"
#include "ui/view.h"
#include "volume/fs_volume.h"
#include "volume/item_filter.h"

namespace zova {
namespace {

constexpr size_t kSourceNameUnits = 30;
constexpr size_t kEntryUnits = 120;

struct Candidate {
  int32_t mode = 0;
  VfsItemId item;
  bool single = false;
  std::u16string text;
};

// Read afresh from the options for each prepared scope, and it also picks between the "selected"
// and "focused" labels.
bool MarkedOnly(const RecoveryOptions& o) { return (o.selection & kStateMaskMarkedOnly) != 0; }

bool PrepareMode(RecoveryOptions& o, int32_t mode) {
  return o.volume && VolumePrepareScope(*o.volume, o, o.panel, false, MarkedOnly(o), true, mode);
}

// The source's name in at most 30 units.
std::u16string Shortened(const std::u16string& name) {
  char16_t text[kSourceNameUnits + 1] = {};
  if (name.size() <= kSourceNameUnits) return name;
  const int n = ShortenPathText(name.c_str(), int(name.size()), text, true, int(kSourceNameUnits));
  // A negative result becomes 0, since cast straight to size_t it would ask for an enormous
  // string.
  return std::u16string(text, size_t(std::max(n, 0)));
}

// A mode without a case gives 0, and EntryText then leaves out both the label and the " - " after
// it.
TextArg LabelOf(int32_t mode, bool markedOnly) {
  switch (mode) {
    case kRecoveryScopeAllFrom:
    case kRecoveryScopeDirectory: return kMsgOverall;
    case kRecoveryScopeDirectoryOrVolume: return markedOnly ? kMsgSelectedItem : kMsgFocusedItem;
    case kRecoveryScopeCurrentDirectory: return kMsgCurrentDirectory;
    default: return 0;
  }
}

std::u16string EntryText(const RecoveryOptions& o, int32_t mode) {
  std::u16string text;
  if (const TextArg label = LabelOf(mode, MarkedOnly(o))) {
    char16_t buffer[64] = {};
    TextListItemCopyWide(label, 0, buffer, int(std::size(buffer)) - 1);
    text = std::u16string(buffer) + u" - ";
  }
  char16_t scope[kGlyphTextUnits + 1] = {};
  RecoverScopeText(o, scope, int32_t(kGlyphTextUnits));
  text += std::u16string(scope) + u" \"" + Shortened(RecoverSourcePathText(o)) + u"\"";
  return text.substr(0, kEntryUnits);
}

// One candidate per source: a later mode that leads to the same item with
// the same flags is dropped unless it is the scope in force.
std::vector<Candidate> Candidates(const RecoveryOptions& options) {
  std::vector<Candidate> kept;
  for (int32_t mode = 0; mode < kRecoveryScopeModes; ++mode) {
    // Bit n of scopesAvailable stands for mode n: 0x05 offers modes 0 and 2.
    if (!(options.scopesAvailable & (1u << mode))) continue;
    RecoveryOptions copy = options;
    if (!PrepareMode(copy, mode) || !RecoverOpenSource(copy)) continue;
    Candidate c{mode, copy.sourceItem, RecoverSourceFlags(copy), EntryText(copy, mode)};
    bool merged = false;
    for (Candidate& k : kept) {
      // The node, the entry and the source flag must all agree to merge. The panel-files scope
      // stays an entry of its own even when its item equals another's.
      if (k.item.node != c.item.node || k.item.entry != c.item.entry || k.single != c.single ||
          (k.mode == kRecoveryScopePanelFiles) != (mode == kRecoveryScopePanelFiles))
        continue;
      // Replacing in place keeps the entry's position and gives it the current mode. Without this
      // RecoverScopeMenu would find no entry to check.
      if (mode == options.scope) k = c;
      merged = true;
    }
    if (!merged) kept.push_back(c);
  }
  return kept;
}

}  // namespace

void RecoverScopeMenu(View* owner, const RecoveryOptions& options, View* below) {
  const std::vector<Candidate> candidates = Candidates(options);
  if (candidates.empty()) return;
  Menu* menu = MenuNew();
  if (!menu) return;
  for (const Candidate& c : candidates) {
    const int16_t command = int16_t(kCmdRecoverScopeMode + c.mode);
    // UTF-16: the names and the scope's non-breaking space as they are.
    MenuAppend(menu, TextPtr(c.text.c_str()), nullptr, uint16_t(command), false, true);
    MenuCheckCommand(menu, command, c.mode == options.scope);
  }
  Point at{0, 1};
  if (below) ViewMakeGlobal(below, Point{0, 1}, at);
  PopupMenuRun(owner, at, menu, 0, 0);
}

bool RecoverScopeSet(RecoveryOptions& options, int32_t mode) {
  // Choosing the current scope again reopens nothing; RecoverSourceRefresh is the way to do that.
  if (mode == options.scope) return false;
  RecoveryOptions copy = options;
  if (!PrepareMode(copy, mode)) return false;
  options = copy;
  RecoverSourceUpdate(options);
  return true;
}

bool RecoverSourceRefresh(RecoveryOptions& options) {
  RecoveryOptions copy = options;
  if (!PrepareMode(copy, options.scope)) return false;
  options = copy;
  RecoverSourceUpdate(options);
  return true;
}

}  // namespace zova

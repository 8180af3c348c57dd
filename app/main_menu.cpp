/*
 * Builds the menu bars from one constant row table and composes the key hints of the status line.
 * BuildMenuTree drops the rows whose condition fails and passes the rest, in order, to the
 * MenuBuild helpers, which either extend the tree or, in accelerator-only mode, mark key table
 * entries. GetMenuTree caches finished trees, so settings and key bindings count as of the build
 * until FreeMenuCache runs. StatusHintText decodes a hint word and collects its parts in a
 * HintText, which keeps them within the caller's maximum.
 */
#include "app/main_menu.h"

#include "app/language.h"
#include "app/shell_settings.h"
#include "base/command_ids.h"
#include "base/message_ids.h"
#include "base/strings.h"
#include "base/utf.h"

namespace zova {
namespace {

enum class Row : uint8_t { kItem, kPlain, kSeparator, kBegin, kEnd };
enum class When : uint8_t { kAlways, kDebug, kOldSearch, kEditor };

struct MenuRow {
  Row row;
  uint32_t text;  // message id, or an index into kPlainTexts for plain items
  uint16_t command;
  When when;
};

// The debug items keep their English texts.
constexpr const char* kPlainTexts[] = {"Find Function...", "Dump Fixed Cache to Virtual RAID...",
                                       "Dump Modification to Virtual RAID...", "Dumping I/O to .dat File..."};

constexpr MenuRow I(uint32_t text, uint16_t command, When when = When::kAlways) {
  return {Row::kItem, text, command, when};
}
// plain indexes kPlainTexts: P(2, ...) shows "Dump Modification to Virtual RAID...". The debug
// condition is built in, so the table need not name it.
constexpr MenuRow P(uint32_t plain, uint16_t command) { return {Row::kPlain, plain, command, When::kDebug}; }
constexpr MenuRow S(When when = When::kAlways) { return {Row::kSeparator, 0, 0, when}; }
constexpr MenuRow B(uint32_t text, When when = When::kAlways) { return {Row::kBegin, text, 0, when}; }
constexpr MenuRow E(When when = When::kAlways) { return {Row::kEnd, 0, 0, when}; }

constexpr When kE = When::kEditor;

// Begin and end rows must pair up under each condition, so a conditional submenu carries the same
// condition on both: B(1134, kE) is closed by E(kE). A plain E() there would, in the main bar,
// close a submenu that was never begun.
constexpr MenuRow kMenuRows[] = {
    B(1110), I(1111, kCmdSelectDisk), I(1112, kCmdOpenImage), I(1113, kCmdConstructRaid), I(1114, kCmdPartitions),
    I(1117, kCmdDeviceParams), I(1209, kCmdGlobalReadOnly), S(When::kDebug), P(0, kCmdFindFunction),
    P(1, kCmdDumpFixedCache), P(2, kCmdDumpModification), P(3, kCmdIoLog), S(), I(1210, kCmdLoadDump),
    I(1211, kCmdDumpChanges), I(1212, kCmdUndoChanges), I(1213, kCmdRedoChanges), I(1214, kCmdResetChanges),
    I(1215, kCmdApplyChanges), S(), I(1116, kCmdExit), E(),
    B(1174), I(1183, kCmdFullScanDevice), S(When::kOldSearch), I(1118, kCmdOldNtfsSearch, When::kOldSearch),
    I(1119, kCmdOldFatSearch, When::kOldSearch), S(), I(1177, kCmdAllFound), I(1176, kCmdSearchInFolders),
    I(1175, kCmdRecover), S(), I(1178, kCmdUpdateClusterMap), I(1661, kCmdClusterMapReport),
    I(1179, kCmdReopenVolumeParams), B(1194), I(1220, kCmdNtfsCreateAttrList, When::kDebug),
    I(1195, kCmdNtfsCopyFileIn), I(1196, kCmdNtfsCreateDirectory), I(1197, kCmdNtfsRemove),
    I(1198, kCmdNtfsRepairDirectory), E(), S(), I(1193, kCmdCopySectors), I(1192, kCmdFillSectors), S(),
    I(1182, kCmdSearchSpecial), I(1181, kCmdSearchString), I(1191, kCmdSearchAgain), S(), I(1184, kCmdInvokeRow), E(),
    B(1120), I(1121, kCmdDirectoryTree), I(1122, kCmdFilePanel), I(1124, kCmdEditor), I(1167, kCmdClusterMap),
    I(1659, kCmdClusterMapCompact), I(1123, kCmdSearchInFolders), S(), I(1298, kCmdClose), I(3120, kCmdNextTab),
    I(1127, kCmdMoveToNewTab), B(1125), I(1128, kCmdLayoutFirst), I(1129, kCmdLayoutAllHorizontally),
    I(1130, kCmdLayoutTreeFullHeight), I(1131, kCmdLayoutEditorFullWidth), I(1132, kCmdLayoutLast), E(), E(),
    B(1156), I(1157, kCmdPartitionsTable), I(1158, kCmdBootSector), I(1159, kCmdBootCopy), I(1160, kCmdRootDirectory),
    I(1161, kCmdMainTable), I(1162, kCmdSecondTable), I(1163, kCmdFileRecord), I(1164, kCmdVolumeCluster),
    I(1165, kCmdVolumeSector), I(1166, kCmdPhysicalSectors), S(kE), I(1169, kCmdGotoFileData, kE),
    I(1170, kCmdGotoDirEntry, kE), I(1171, kCmdGotoFsEntry, kE), I(1172, kCmdClusterMap, kE), S(kE),
    I(1173, kCmdGotoOffset, kE), I(1246, kCmdPreviousObject, kE), I(1247, kCmdNextObject, kE), E(),
    B(1134, kE), I(1135, kCmdHexText, kE), I(1137, kCmdModeFatDir, kE), I(1138, kCmdModeFatTable, kE),
    I(1139, kCmdModePartition, kE), I(1140, kCmdModeBoot, kE), I(1141, kCmdModeNtfsDir, kE), I(1142, kCmdModeMft, kE),
    I(1145, kCmdTemplates, kE), S(kE), I(1143, kCmdRawSectors, kE), S(kE), I(1144, kCmdEncoding, kE), E(kE),
    B(1133, kE), I(1147, kCmdFillZero, kE), I(1148, kCmdCopy, kE), I(1149, kCmdPaste, kE), I(1150, kCmdPasteFile, kE),
    I(1151, kCmdSelectBlock, kE), I(1152, kCmdSelectAll, kE), I(1153, kCmdExportText, kE), S(kE),
    I(1154, kCmdReread, kE), I(1230, kCmdHideChanges, kE), I(1231, kCmdUndo, kE), I(1232, kCmdRedo, kE), S(kE),
    I(1155, kCmdEditMode, kE), E(kE),
    B(1200), I(1200, kCmdHelp), I(1206, kCmdDebugFeatures), I(1199, kCmdLanguage), I(1201, kCmdAboutZova), E(),
};

// Accelerator-only mode lets the editor rows through for either kind, so editor commands in the
// key table get marked too; debug and old-search rows still depend on the settings.
bool RowExists(When when, int kind, bool acceleratorOnly) {
  switch (when) {
    case When::kDebug: return Shell().debugMode;
    case When::kOldSearch: return Shell().oldSearch;
    case When::kEditor: return kind == kMenuKindEditor || acceleratorOnly;
    default: return true;
  }
}

// Index 1 is the editor bar, 0 the main one. Null means not built, so a build that returned null
// is tried again on the next call.
Menu* g_menuCache[2] = {};

// The status-line text being built: parts are joined by two blanks.
class HintText {
 public:
  // maximum leaves out the terminator, so out needs maximum + 1 units.
  HintText(char16_t* out, int maximum) : out_(out), maximum_(maximum) { Clear(); }
  void Clear() {
    length_ = 0;
    out_[0] = 0;
  }
  // room is the least space worth starting a part in, not the part's length; a longer text is
  // still cut at the maximum when it is put.
  bool Fits(int room) const { return length_ + room <= maximum_; }
  void Put(const char16_t* text) {
    length_ += WStrLCopy(out_ + length_, text, maximum_ - length_);
  }
  void PutMessage(uint32_t id) { length_ += GetMsgText(out_ + length_, id, maximum_ - length_); }
  void Separate() {
    if (length_ > 0) Put(u"  ");
  }
  void Append(uint32_t id) {
    Separate();
    PutMessage(id);
  }
  // "[key] " and the message; nothing when the command has no key.
  bool AppendKeyPart(uint16_t command, uint32_t id) {
    // The key is looked up before the separator goes in, so a command without a key leaves no
    // stray blanks.
    const char* key = KeyNameForCommand(command);
    if (!key) return false;
    Separate();
    PutKey(key);
    PutMessage(id);
    return true;
  }
  void PutKey(const char* key) {
    char16_t wide[64];
    Utf8ToWideN(key, wide, -1, 63);
    Put(u"[");
    Put(wide);
    Put(u"] ");
  }
  int length() const { return length_; }

 private:
  char16_t* out_;
  int maximum_;
  int length_ = 0;
};

// The lowest flag, kHintDetails, is bit 18, so a message id in these 15 bits cannot be mistaken
// for a flag.
constexpr uint32_t kHintIdMask = 0x7FFF;

}  // namespace

// The lookup serves both modes: normally the entry found supplies the key hint, in
// accelerator-only mode it is marked used and the builder is not touched. A command missing from
// the table becomes an item without a hint.
void MenuBuildItem(MenuTreeBuilder& b, TextArg text, uint16_t command) {
  const int found = AccelTableFindCommand(b.table, command);
  const char* hint = found >= 0 ? b.table->entries[found].keyName : nullptr;
  if (b.acceleratorOnly) {
    if (found >= 0) b.table->entries[found].used = true;
    return;
  }
  MenuBuilderAddItem(b.builder, text, false, int16_t(command), hint);
}

// There is no table lookup here, so a plain item shows no key and marks no entry.
void MenuBuildPlainItem(MenuTreeBuilder& b, const char* text, uint16_t command) {
  if (!b.acceleratorOnly) MenuBuilderAddItem(b.builder, TextPtr(text), false, int16_t(command), nullptr);
}

void MenuBuildSeparator(MenuTreeBuilder& b) {
  if (!b.acceleratorOnly) MenuBuilderAddItem(b.builder, 0, false, 0, nullptr);
}

void MenuBuildSubmenuBegin(MenuTreeBuilder& b, TextArg text) {
  if (!b.acceleratorOnly) MenuBuilderBeginSubmenu(b.builder, text);
}

void MenuBuildSubmenuEnd(MenuTreeBuilder& b) {
  if (!b.acceleratorOnly) MenuBuilderEndSubmenu(b.builder);
}

Menu* BuildMenuTree(int kind, AccelTable* table, bool acceleratorOnly) {
  MenuTreeBuilder b;
  b.acceleratorOnly = acceleratorOnly;
  b.table = table;
  if (!acceleratorOnly && !MenuBuilderBegin(b.builder)) return nullptr;
  for (const MenuRow& r : kMenuRows) {
    if (!RowExists(r.when, kind, acceleratorOnly)) continue;
    switch (r.row) {
      case Row::kItem: MenuBuildItem(b, r.text, r.command); break;
      case Row::kPlain: MenuBuildPlainItem(b, kPlainTexts[r.text], r.command); break;
      case Row::kSeparator: MenuBuildSeparator(b); break;
      case Row::kBegin: MenuBuildSubmenuBegin(b, r.text); break;
      case Row::kEnd: MenuBuildSubmenuEnd(b); break;
    }
  }
  if (acceleratorOnly) return nullptr;
  return MenuSetBarStyle(&b.builder.root);
}

Menu* GetMenuTree(int kind) {
  Menu*& slot = g_menuCache[kind == kMenuKindEditor ? 1 : 0];
  if (!slot) {
    AccelTable* table = AccelTableForKind(kind);
    slot = BuildMenuTree(kind, table, false);
    AccelTableFree(table);
  }
  return slot;
}

void FreeMenuCache() {
  // Trees handed out earlier are gone after this; the null lets GetMenuTree build afresh.
  for (Menu*& menu : g_menuCache) {
    MenuFree(menu);
    menu = nullptr;
  }
}

int StatusHintText(char16_t* out, uint32_t word, int maximum) {
  HintText text(out, maximum);
  // The whole word is compared, so 46 combined with a flag is read as an ordinary message id.
  if (word == kHintWordExitMenu) word = kMsgExitMenu;
  if (word & kHintBack) text.PutMessage(kMsgMainMenuBack);
  if ((word & kHintPartitions) && text.Fits(12)) text.AppendKeyPart(kCmdPartitions, kMsgMainMenuPartitions);
  // This hint replaces what was collected so far: kHintBack with kHintContextMenu gives just "[F2]
  // Context menu". The parts below are still appended.
  if (word & kHintContextMenu) {
    text.Clear();
    text.PutMessage(kMsgContextMenu);
  }
  if (const uint32_t id = word & kHintIdMask) {
    // Two ids borrow the key bound to their command: 1111 becomes "[Ctrl+D] Select Disk /
    // &Task..." and is left out if no key is bound. Other ids are appended as their message
    // stands.
    const uint16_t keyed = id == kMsgSelectDisk ? kCmdSelectDisk : id == kMsgBootSector ? kCmdBootSector : 0;
    if (keyed) {
      text.AppendKeyPart(keyed, id);
    } else {
      text.Append(id);
    }
  }
  // On a short line the later parts lose: one that finds fewer than its 10 or 12 units left is
  // skipped.
  if ((word & kHintDetails) && text.Fits(10)) text.Append(kMsgDetails);
  if ((word & kHintBootSectorType) && text.Fits(10)) text.AppendKeyPart(kCmdModeBoot, kMsgBootSectorType);
  if ((word & kHintSelect) && text.Fits(12)) text.Append(kMsgSelect);
  if ((word & kHintRecover) && text.Fits(12)) text.AppendKeyPart(kCmdRecover, kMsgMainMenuRecover);
  if ((word & kHintClose) && text.Fits(12)) text.AppendKeyPart(kCmdClose, kMsgClose);
  if ((word & kHintMenu) && text.Fits(12)) text.Append(kMsgMainMenuMenu);
  return text.length();
}

}  // namespace zova

#include "app/main_menu.h"

#include "app/language.h"
#include "app/shell_settings.h"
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
constexpr MenuRow P(uint32_t plain, uint16_t command) { return {Row::kPlain, plain, command, When::kDebug}; }
constexpr MenuRow S(When when = When::kAlways) { return {Row::kSeparator, 0, 0, when}; }
constexpr MenuRow B(uint32_t text, When when = When::kAlways) { return {Row::kBegin, text, 0, when}; }
constexpr MenuRow E(When when = When::kAlways) { return {Row::kEnd, 0, 0, when}; }

constexpr When kE = When::kEditor;

constexpr MenuRow kMenuRows[] = {
    B(1110), I(1111, 0x1040), I(1112, 0x1041), I(1113, 0x1043), I(1114, 0x1044), I(1117, 0x1050), I(1209, 0x1053),
    S(When::kDebug), P(0, 0x1071), P(1, 0x1068), P(2, 0x1069), P(3, 0x106a), S(), I(1210, 0x1062), I(1211, 0x1067),
    I(1212, 0x1063), I(1213, 0x1064), I(1214, 0x1065), I(1215, 0x1061), S(), I(1116, 0x000a), E(),
    B(1174), I(1183, 0x1286), S(When::kOldSearch), I(1118, 0x1282, When::kOldSearch),
    I(1119, 0x1283, When::kOldSearch), S(), I(1177, 0x1297), I(1176, 0x3812), I(1175, 0x1290), S(),
    I(1178, 0x1294), I(1661, 0x1295), I(1179, 0x129c), B(1194), I(1220, 0x12c4, When::kDebug), I(1195, 0x12c1),
    I(1196, 0x12c2), I(1197, 0x12c5), I(1198, 0x12c3), E(), S(), I(1193, 0x12b0), I(1192, 0x12b2), S(),
    I(1182, 0x12a2), I(1181, 0x12a0), I(1191, 0x12a1), S(), I(1184, 0x12a4), E(),
    B(1120), I(1121, 0x1320), I(1122, 0x1321), I(1124, 0x1322), I(1167, 0x141b), I(1659, 0x141c), I(1123, 0x3812),
    S(), I(1298, 0x0008), I(3120, 0x0011), I(1127, 0x0902), B(1125), I(1128, 0x0903), I(1129, 0x0904),
    I(1130, 0x0905), I(1131, 0x0906), I(1132, 0x0907), E(), E(),
    B(1156), I(1157, 0x1411), I(1158, 0x1412), I(1159, 0x1413), I(1160, 0x1414), I(1161, 0x1415), I(1162, 0x1416),
    I(1163, 0x1418), I(1164, 0x1419), I(1165, 0x141a), I(1166, 0x1410), S(kE), I(1169, 0x1445, kE),
    I(1170, 0x1440, kE), I(1171, 0x1441, kE), I(1172, 0x141b, kE), S(kE), I(1173, 0x1446, kE), I(1246, 0x1447, kE),
    I(1247, 0x1448, kE), E(),
    B(1134, kE), I(1135, 0x1670, kE), I(1137, 0x1674, kE), I(1138, 0x1675, kE), I(1139, 0x1672, kE),
    I(1140, 0x1673, kE), I(1141, 0x1676, kE), I(1142, 0x1677, kE), I(1145, 0x167b, kE), S(kE), I(1143, 0x1678, kE),
    S(kE), I(1144, 0x1679, kE), E(kE),
    B(1133, kE), I(1147, 0x1802, kE), I(1148, 0x0015, kE), I(1149, 0x0016, kE), I(1150, 0x1803, kE),
    I(1151, 0x1804, kE), I(1152, 0x1805, kE), I(1153, 0x180c, kE), S(kE), I(1154, 0x1807, kE), I(1230, 0x1809, kE),
    I(1231, 0x180a, kE), I(1232, 0x180b, kE), S(kE), I(1155, 0x1808, kE), E(kE),
    B(1200), I(1200, 0x001d), I(1206, 0x1cf5), I(1199, 0x1cf1), I(1201, 0x1cd1), E(),
};

bool RowExists(When when, int kind, bool acceleratorOnly) {
  switch (when) {
    case When::kDebug: return Shell().debugMode;
    case When::kOldSearch: return Shell().oldSearch;
    case When::kEditor: return kind == kMenuKindEditor || acceleratorOnly;
    default: return true;
  }
}

Menu* g_menuCache[2] = {};

// The status-line text being built: parts are joined by two blanks.
class HintText {
 public:
  HintText(char16_t* out, int maximum) : out_(out), maximum_(maximum) { Clear(); }
  void Clear() {
    length_ = 0;
    out_[0] = 0;
  }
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

constexpr uint32_t kHintIdMask = 0x7FFF;

}  // namespace

void MenuBuildItem(MenuTreeBuilder& b, TextArg text, uint16_t command) {
  const int found = AccelTableFindCommand(b.table, command);
  const char* hint = found >= 0 ? b.table->entries[found].keyName : nullptr;
  if (b.acceleratorOnly) {
    if (found >= 0) b.table->entries[found].used = true;
    return;
  }
  MenuBuilderAddItem(b.builder, text, false, int16_t(command), hint);
}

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
  for (Menu*& menu : g_menuCache) {
    MenuFree(menu);
    menu = nullptr;
  }
}

int StatusHintText(char16_t* out, uint32_t word, int maximum) {
  HintText text(out, maximum);
  if (word == kHintWordExitMenu) word = kMsgExitMenu;
  if (word & kHintBack) text.PutMessage(kMsgMainMenuBack);
  if ((word & kHintPartitions) && text.Fits(12)) text.AppendKeyPart(0x1044, kMsgMainMenuPartitions);
  if (word & kHintContextMenu) {
    text.Clear();
    text.PutMessage(kMsgContextMenu);
  }
  if (const uint32_t id = word & kHintIdMask) {
    const uint16_t keyed = id == kMsgSelectDisk ? 0x1040 : id == kMsgBootSector ? 0x1412 : 0;
    if (keyed) {
      text.AppendKeyPart(keyed, id);
    } else {
      text.Append(id);
    }
  }
  if ((word & kHintDetails) && text.Fits(10)) text.Append(kMsgDetails);
  if ((word & kHintBootSectorType) && text.Fits(10)) text.AppendKeyPart(0x1673, kMsgBootSectorType);
  if ((word & kHintSelect) && text.Fits(12)) text.Append(kMsgSelect);
  if ((word & kHintRecover) && text.Fits(12)) text.AppendKeyPart(0x1290, kMsgMainMenuRecover);
  if ((word & kHintClose) && text.Fits(12)) text.AppendKeyPart(0x0008, kMsgClose);
  if ((word & kHintMenu) && text.Fits(12)) text.Append(kMsgMainMenuMenu);
  return text.length();
}

}  // namespace zova

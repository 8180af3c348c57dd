/*
 * Answers which command a key name runs and which key name a command has, from the user's bindings
 * and a built-in table. AccelLookup does the walking for its three modes and Answers judges each
 * candidate; the user list comes first, so its entries win. Tables collected for a menu kind
 * borrow their key names from these two sources, so they must not be used after UserAccelClear has
 * freed the user's names. CollectAcceleratorHints collects such a table, builds the menu with it
 * and returns what stayed unused.
 */
#include "app/accelerators.h"

#include <cstring>
#include <new>

#include "app/main_menu.h"
#include "base/command_ids.h"
#include "base/strings.h"

namespace zova {
namespace {

enum AccelKinds : uint8_t { kAllKinds, kNotEditor, kEditorOnly };

struct DefaultAccel {
  const char* keyName;
  uint16_t command;
  AccelKinds kinds;
};

// Row order matters because the first match wins. In the editor F4 answers kCmdModeFatDir,
// although kCmdModeNtfsDir has the same key further down, and kCmdClose is reported as Ctrl+W, the
// first of its three rows. The two F2 rows do not compete because they apply to different kinds.
constexpr DefaultAccel kDefaultAccelTable[] = {
    {"Ctrl+Q", kCmdExit, kAllKinds},                 {"Ctrl+D", kCmdSelectDisk, kAllKinds},
    {"Ctrl+O", kCmdOpenImage, kAllKinds},            {"Ctrl+P", kCmdPartitions, kAllKinds},
    {"Ctrl+S", kCmdApplyChanges, kAllKinds},         {"Ctrl+U", kCmdRecover, kAllKinds},
    {"Ctrl+Alt+W", kCmdCopySectors, kAllKinds},      {"Ctrl+F", kCmdSearchString, kAllKinds},
    {"F3", kCmdSearchAgain, kAllKinds},              {"F2", kCmdInvokeRow, kNotEditor},
    {"Ctrl+F1", kCmdDirectoryTree, kAllKinds},       {"Ctrl+F2", kCmdFilePanel, kAllKinds},
    {"Ctrl+F3", kCmdEditor, kAllKinds},              {"Ctrl+M", kCmdClusterMap, kAllKinds},
    {"Ctrl+W", kCmdClose, kAllKinds},                {"Ctrl+F4", kCmdClose, kAllKinds},
    {"Shift+Ctrl+F4", kCmdClose, kAllKinds},         {"Ctrl+F6", kCmdNextTab, kAllKinds},
    {"Shift+Enter", kCmdMoveToNewTab, kAllKinds},    {"Ctrl+Alt+A", kCmdPartitionsTable, kAllKinds},
    {"Ctrl+Alt+B", kCmdBootSector, kAllKinds},       {"Ctrl+Alt+V", kCmdBootCopy, kAllKinds},
    {"Ctrl+Alt+R", kCmdRootDirectory, kAllKinds},    {"Ctrl+Alt+1", kCmdMainTable, kAllKinds},
    {"Ctrl+Alt+2", kCmdSecondTable, kAllKinds},      {"Ctrl+Alt+F", kCmdFileRecord, kAllKinds},
    {"Ctrl+Alt+C", kCmdVolumeCluster, kAllKinds},    {"Ctrl+Alt+S", kCmdVolumeSector, kAllKinds},
    {"Ctrl+Alt+P", kCmdPhysicalSectors, kAllKinds},  {"Ctrl+Alt+D", kCmdGotoFileData, kEditorOnly},
    {"Ctrl+Alt+E", kCmdGotoDirEntry, kEditorOnly},   {"Ctrl+T", kCmdGotoFsEntry, kEditorOnly},
    {"Alt+G", kCmdGotoOffset, kEditorOnly},          {"Alt+Left", kCmdPreviousObject, kEditorOnly},
    {"Alt+Right", kCmdNextObject, kEditorOnly},      {"F2", kCmdHexText, kEditorOnly},
    {"F4", kCmdModeFatDir, kEditorOnly},             {"F5", kCmdModeFatTable, kEditorOnly},
    {"F6", kCmdModePartition, kEditorOnly},          {"F7", kCmdModeBoot, kEditorOnly},
    {"F4", kCmdModeNtfsDir, kEditorOnly},            {"Alt+F5", kCmdModeMft, kEditorOnly},
    {"F12", kCmdTemplates, kEditorOnly},             {"Ctrl+I", kCmdRawSectors, kEditorOnly},
    {"F8", kCmdEncoding, kEditorOnly},               {"Ctrl+C", kCmdCopy, kEditorOnly},
    {"Ctrl+V", kCmdPaste, kEditorOnly},              {"Ctrl+B", kCmdSelectBlock, kEditorOnly},
    {"Ctrl+A", kCmdSelectAll, kEditorOnly},          {"Ctrl+R", kCmdReread, kEditorOnly},
    {"Ctrl+H", kCmdHideChanges, kEditorOnly},        {"Ctrl+Z", kCmdUndo, kEditorOnly},
    {"Ctrl+Y", kCmdRedo, kEditorOnly},               {"Ctrl+E", kCmdEditMode, kEditorOnly},
    {"Ctrl+G", kCmdSearchSpecialAgain, kAllKinds},   {"Esc", kCmdReturnToPrevious, kAllKinds},
};

struct UserAccelList {
  int count = 0;
  UserAccel entries[kAccelMax];
};

UserAccelList& Users() {
  static UserAccelList list;
  return list;
}

// A null name equals nothing, not even another null, so several user entries without a key can
// stand side by side.
bool SameName(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

bool KindHasRow(int kind, AccelKinds kinds) {
  switch (kinds) {
    case kNotEditor: return kind != kMenuKindEditor;
    case kEditorOnly: return kind == kMenuKindEditor;
    default: return true;
  }
}

// A user entry takes the default row's place: it rebinds the row's command
// or owns the row's key.
bool DefaultScreened(const DefaultAccel& row) {
  const UserAccelList& users = Users();
  for (int i = 0; i < users.count; ++i) {
    const UserAccel& u = users.entries[i];
    // A replacing entry screens every default row of its command: rebinding Ctrl+W also retires
    // Ctrl+F4 and Shift+Ctrl+F4. A plain entry screens only rows with its own key name.
    if ((u.command == row.command && u.replaces) || SameName(u.keyName, row.keyName)) return true;
  }
  return false;
}

// Whether the candidate answers the lookup.
bool Answers(AccelTable* table, uint16_t filter, const char** name, uint16_t command, const char* keyName) {
  // The modes are tried in the order filter, name, collect. Filter mode writes through name, which
  // must not be null then. Collect mode returns false even after adding, so that the walk goes on
  // to the last row.
  if (filter) {
    if (command != filter) return false;
    *name = keyName;
    return true;
  }
  if (name && *name) return SameName(keyName, *name);
  if (table) AccelTableAdd(table, command, keyName);
  return false;
}

}  // namespace

// A repeated key name or a full list drops the new entry without a report. The name is copied, so
// the caller keeps its own buffer.
void UserAccelAdd(uint16_t command, const char* keyName, bool replaces) {
  UserAccelList& users = Users();
  if (users.count >= kAccelMax) return;
  for (int i = 0; i < users.count; ++i)
    if (SameName(users.entries[i].keyName, keyName)) return;
  UserAccel& u = users.entries[users.count++];
  u.command = command;
  u.keyName = keyName ? StrDup(keyName) : nullptr;
  u.replaces = replaces;
}

void UserAccelRebind(const char* defaultKeyName, const char* newKeyName) {
  if (!defaultKeyName) return;
  // The command is found through the bindings as they are now, in the editor kind: F2 gives
  // kCmdHexText, not kCmdInvokeRow, and a key already rebound away finds nothing. A null new name
  // still adds a replacing entry, which screens the command's default keys.
  const uint16_t command = CommandForKeyName(defaultKeyName);
  if (command) UserAccelAdd(command, newKeyName, true);
}

void UserAccelClear() {
  UserAccelList& users = Users();
  for (int i = 0; i < users.count; ++i) StrFreeAndNil(users.entries[i].keyName);
  users.count = 0;
}

int UserAccelCount() { return Users().count; }

uint16_t AccelLookup(AccelTable* table, int kind, uint16_t filter, const char** name) {
  if (!filter && !(name && *name) && !table) return 0;
  const UserAccelList& users = Users();
  for (int i = 0; i < users.count; ++i) {
    const UserAccel& u = users.entries[i];
    if (u.command == 0 || !u.keyName) continue;
    if (Answers(table, filter, name, u.command, u.keyName)) return u.command;
  }
  for (const DefaultAccel& row : kDefaultAccelTable) {
    if (!KindHasRow(kind, row.kinds)) continue;
    // Filter mode leaves screened rows in, so a command whose key the user gave to another command
    // still reports that key.
    if (!filter && DefaultScreened(row)) continue;
    if (Answers(table, filter, name, row.command, row.keyName)) return row.command;
  }
  return 0;
}

uint16_t CommandForKeyName(const char* keyName) {
  if (!keyName) return 0;
  return AccelLookup(nullptr, kMenuKindEditor, 0, &keyName);
}

const char* KeyNameForCommand(uint16_t command) {
  if (!command) return nullptr;
  const char* name = nullptr;
  // Rows marked kNotEditor are not seen here, so kCmdInvokeRow has no name unless the user bound
  // one.
  return AccelLookup(nullptr, kMenuKindEditor, command, &name) ? name : nullptr;
}

AccelTable* AccelTableCreate() { return new (std::nothrow) AccelTable(); }

void AccelTableFree(AccelTable* table) {
  if (!table) return;
  table->count = 0;
  delete table;
}

int AccelTableFindCommand(const AccelTable* table, uint16_t command) {
  for (int i = 0; table && i < table->count; ++i)
    if (table->entries[i].command == command) return i;
  return -1;
}

int AccelTableFindName(const AccelTable* table, const char* keyName) {
  for (int i = 0; table && i < table->count; ++i)
    if (SameName(table->entries[i].keyName, keyName)) return i;
  return -1;
}

void AccelTableAdd(AccelTable* table, uint16_t command, const char* keyName) {
  // The first entry for a name stays, so user keys collected earlier hold their place against the
  // defaults. The name pointer is stored, not copied.
  if (AccelTableFindName(table, keyName) >= 0 || table->count >= kAccelMax) return;
  table->entries[table->count++] = AccelEntry{keyName, command, false};
}

AccelTable* AccelTableForKind(int kind) {
  AccelTable* table = AccelTableCreate();
  if (table) AccelLookup(table, kind, 0, nullptr);
  return table;
}

int CollectAcceleratorHints(int kind, AccelPair* pairs, int capacity) {
  AccelTable* table = AccelTableForKind(kind);
  if (!table) return 0;
  // Entries start with used false. The menu is built with the table before the loop reads that
  // flag, so that a key a menu item shows, such as Ctrl+W for Close, is left out below.
  BuildMenuTree(kind, table, true);
  int count = 0;
  for (int i = 0; i < table->count; ++i) {
    const AccelEntry& e = table->entries[i];
    if (e.used) continue;
    const KeyWord key = KeyNameParse(e.keyName);
    if (!key) continue;
    if (count >= capacity) break;
    pairs[count++] = AccelPair{key, e.command};
  }
  AccelTableFree(table);
  return count;
}

}  // namespace zova

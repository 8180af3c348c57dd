#include "app/accelerators.h"

#include <cstring>
#include <new>

#include "app/main_menu.h"
#include "base/strings.h"

namespace zova {
namespace {

enum AccelKinds : uint8_t { kAllKinds, kNotEditor, kEditorOnly };

struct DefaultAccel {
  const char* keyName;
  uint16_t command;
  AccelKinds kinds;
};

constexpr DefaultAccel kDefaultAccelTable[] = {
    {"Ctrl+Q", 0x000a, kAllKinds},        {"Ctrl+D", 0x1040, kAllKinds},      {"Ctrl+O", 0x1041, kAllKinds},
    {"Ctrl+P", 0x1044, kAllKinds},        {"Ctrl+S", 0x1061, kAllKinds},      {"Ctrl+U", 0x1290, kAllKinds},
    {"Ctrl+Alt+W", 0x12b0, kAllKinds},    {"Ctrl+F", 0x12a0, kAllKinds},      {"F3", 0x12a1, kAllKinds},
    {"F2", 0x12a4, kNotEditor},           {"Ctrl+F1", 0x1320, kAllKinds},     {"Ctrl+F2", 0x1321, kAllKinds},
    {"Ctrl+F3", 0x1322, kAllKinds},       {"Ctrl+M", 0x141b, kAllKinds},      {"Ctrl+W", 0x0008, kAllKinds},
    {"Ctrl+F4", 0x0008, kAllKinds},       {"Shift+Ctrl+F4", 0x0008, kAllKinds}, {"Ctrl+F6", 0x0011, kAllKinds},
    {"Shift+Enter", 0x0902, kAllKinds},   {"Ctrl+Alt+A", 0x1411, kAllKinds},  {"Ctrl+Alt+B", 0x1412, kAllKinds},
    {"Ctrl+Alt+V", 0x1413, kAllKinds},    {"Ctrl+Alt+R", 0x1414, kAllKinds},  {"Ctrl+Alt+1", 0x1415, kAllKinds},
    {"Ctrl+Alt+2", 0x1416, kAllKinds},    {"Ctrl+Alt+F", 0x1418, kAllKinds},  {"Ctrl+Alt+C", 0x1419, kAllKinds},
    {"Ctrl+Alt+S", 0x141a, kAllKinds},    {"Ctrl+Alt+P", 0x1410, kAllKinds},  {"Ctrl+Alt+D", 0x1445, kEditorOnly},
    {"Ctrl+Alt+E", 0x1440, kEditorOnly},  {"Ctrl+T", 0x1441, kEditorOnly},    {"Alt+G", 0x1446, kEditorOnly},
    {"Alt+Left", 0x1447, kEditorOnly},    {"Alt+Right", 0x1448, kEditorOnly}, {"F2", 0x1670, kEditorOnly},
    {"F4", 0x1674, kEditorOnly},          {"F5", 0x1675, kEditorOnly},        {"F6", 0x1672, kEditorOnly},
    {"F7", 0x1673, kEditorOnly},          {"F4", 0x1676, kEditorOnly},        {"Alt+F5", 0x1677, kEditorOnly},
    {"F12", 0x167b, kEditorOnly},         {"Ctrl+I", 0x1678, kEditorOnly},    {"F8", 0x1679, kEditorOnly},
    {"Ctrl+C", 0x0015, kEditorOnly},      {"Ctrl+V", 0x0016, kEditorOnly},    {"Ctrl+B", 0x1804, kEditorOnly},
    {"Ctrl+A", 0x1805, kEditorOnly},      {"Ctrl+R", 0x1807, kEditorOnly},    {"Ctrl+H", 0x1809, kEditorOnly},
    {"Ctrl+Z", 0x180a, kEditorOnly},      {"Ctrl+Y", 0x180b, kEditorOnly},    {"Ctrl+E", 0x1808, kEditorOnly},
    {"Ctrl+G", 0x12a3, kAllKinds},        {"Esc", 0x4401, kAllKinds},
};

struct UserAccelList {
  int count = 0;
  UserAccel entries[kAccelMax];
};

UserAccelList& Users() {
  static UserAccelList list;
  return list;
}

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
    if ((u.command == row.command && u.replaces) || SameName(u.keyName, row.keyName)) return true;
  }
  return false;
}

// Whether the candidate answers the lookup.
bool Answers(AccelTable* table, uint16_t filter, const char** name, uint16_t command, const char* keyName) {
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

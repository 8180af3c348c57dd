#pragma once
// Accelerators: key names bound to commands, from the built-in table and the
// user's settings lines, per menu kind (0 the main window, 1 the editor
// windows). Lookups take the first match.
#include <cstdint>

#include "ui/key_names.h"

namespace zova {

constexpr int kAccelMax = 128;
constexpr int kMenuKindMain = 0;
constexpr int kMenuKindEditor = 1;

struct UserAccel {
  uint16_t command = 0;
  char* keyName = nullptr;  // owned; may be null
  bool replaces = false;    // made by an "accel[" line: takes the default's place
};

struct AccelEntry {
  const char* keyName = nullptr;  // borrowed
  uint16_t command = 0;
  bool used = false;
};

struct AccelTable {
  int count = 0;
  AccelEntry entries[kAccelMax];
};

struct AccelPair {
  KeyWord key;
  uint16_t command;
};

void UserAccelAdd(uint16_t command, const char* keyName, bool replaces);
void UserAccelRebind(const char* defaultKeyName, const char* newKeyName);
// Empties the user list (the program keeps it for the whole run).
void UserAccelClear();
int UserAccelCount();

// Filter mode (filter not 0), name mode (*name given) or collect mode
// (table given); the command that answered, or 0.
uint16_t AccelLookup(AccelTable* table, int kind, uint16_t filter, const char** name);
uint16_t CommandForKeyName(const char* keyName);
const char* KeyNameForCommand(uint16_t command);

AccelTable* AccelTableCreate();
void AccelTableFree(AccelTable* table);
int AccelTableFindCommand(const AccelTable* table, uint16_t command);
int AccelTableFindName(const AccelTable* table, const char* keyName);
void AccelTableAdd(AccelTable* table, uint16_t command, const char* keyName);
AccelTable* AccelTableForKind(int kind);
// The bindings of the kind that no menu item shows, as key and command.
int CollectAcceleratorHints(int kind, AccelPair* pairs, int capacity);

}  // namespace zova

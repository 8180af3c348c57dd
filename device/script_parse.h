#pragma once
// The line syntax of the handler script:
//
//   -- a comment              (also an empty line)
//   :retry                    a label: the characters '0' to 'z' after the colon
//   IF [!] expr [op expr] WORD argument
//
// Expressions are numbers and %VARIABLE% references joined by + - * / %,
// strictly left to right; "--" ends one. Conditions compare with = == != <>
// > >= < <=. Words, names and labels are case-sensitive, and a word must not
// be followed by an upper-case letter. Text arguments expand %VARIABLE%,
// %VARIABLE:format% (digits and flags, then X, x, o or b) and %%.
#include <cstddef>
#include <cstdint>

#include "device/script.h"

namespace zova {

enum class ScriptVar : int32_t {
  Confirm,
  DiskNum,
  TryNum,
  Lba,
  SecNum,
  LoadNum,
  Error,
  Line,
  Service,
  LastRes,
  LastErr,
  AtaStatus,
  AtaError,
};
constexpr int32_t kScriptVarCount = 13;

struct ScriptVariables {
  int64_t values[kScriptVarCount] = {};
  int64_t& operator[](ScriptVar v) { return values[int32_t(v)]; }
  int64_t operator[](ScriptVar v) const { return values[int32_t(v)]; }
};

// What a line asks for; Confirm: ask the user before the line can be
// decided, Invalid: the line does not parse.
enum class ScriptCode : int32_t {
  Invalid = -1,
  Nothing = 0,
  Confirm = 1,
  ShowDlg = 2,
  Delay = 3,
  ExecCmdQ = 4,
  ExecCmd = 5,
  ExecQ = 6,
  Exec = 7,
  MsDos = 8,
  Goto = 9,
  Return = 10,
  RetRetry = 11,
  RetIgnore = 12,
  RetAbort = 13,
  AddLog = 14,
  CancelIo = 15,
  OvlReslt = 16,
  ResetHandle = 17,
  Wait = 20,
  ResetDevList = 21,
};

constexpr int kScriptTextBytes = 512;  // 511 and the NUL

struct ScriptStatement {
  char text[kScriptTextBytes] = {};    // the first text: a command tail, a program or a log file
  char second[kScriptTextBytes] = {};  // the text after a program or log file
  int64_t value = 0;                   // DELAY and OVLRESLT; the target line of GOTO
};

// vars null: only whether the line is valid (conditions not evaluated).
ScriptCode DevIoScriptParseLine(DevIoScript& script, int32_t line, const ScriptVariables* vars,
                                ScriptStatement& out);

struct ScriptValue {
  const char* end = nullptr;  // null: not a valid expression
  int64_t value = 0;
  bool usesConfirm = false;
};
ScriptValue DevIoScriptEval(const char* text, const ScriptVariables* vars, bool operators);
// False when a formatted value did not fit; out is cut there.
bool DevIoScriptExpand(const char* text, char* out, size_t capacity, const ScriptVariables* vars);

}  // namespace zova

#pragma once
// Message boxes: every message, warning, error and question is one request
// turned into item records and run; the answer is the ending command.
#include <cstdint>

#include "base/format.h"
#include "base/msgtext.h"
#include "ui/item_dialog.h"

namespace zova {

// Choice kinds besides an item type.
constexpr int32_t kChoiceCluster = 0;
constexpr int32_t kChoiceButtonColumn = 11;

struct MsgBoxRequest {
  uint16_t helpId = 0;
  TextArg title = 0;
  bool titleWide = false;
  TextArg message = 0;
  const ArgRecord* messageArgs = nullptr;
  TextArg argument = 0;
  TextArg description = 0;
  uint32_t flags = 0;
  int32_t choiceKind = kChoiceCluster;
  uint32_t choiceFlags = 0;
  const TextArg* secondLines = nullptr;  // one per button of a button column
  TextArg choices = 0;
  int32_t choiceCount = 0;
  uint32_t choiceMask1 = 0;
  uint32_t choiceMask2 = 0;
  uint16_t choiceCommand = 0;
  TextArg buttonCaptions = 0;
  ItemHook hook = nullptr;
  uintptr_t hookData = 0;
};

// value: the choice's value in and out, or the chosen button's position.
int32_t MsgBoxRun(View* owner, const MsgBoxRequest& request, int32_t* value);
int32_t MsgBoxId(View* owner, TextArg message, uint32_t flags);
int32_t MsgBoxIdArg(View* owner, TextArg message, TextArg argument, uint32_t flags);
int32_t MsgBoxIdArgs(View* owner, TextArg message, const ArgRecord& args, uint32_t flags, TextArg captions);
int32_t MsgBoxIdFmt(View* owner, TextArg message, const ArgRecord& args, uint32_t flags);
int32_t MsgBoxFmt2(View* owner, TextArg message, TextArg argument, TextArg description, uint32_t flags,
                   TextArg captions);
// The question hook's form: a 16-bit flag word widened to DialogFlags.
int32_t MsgBoxIdFlags16(View* owner, TextArg message, TextArg argument, uint16_t flags);
uint32_t DialogFlagsFrom16(uint16_t flags);

}  // namespace zova

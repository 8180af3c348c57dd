#include "partition/ui/edit_boxes.h"

#include <string>

#include "base/format.h"
#include "base/strings.h"
#include "base/translit.h"
#include "base/utf.h"
#include "device/ui/select_sectors.h"
#include "partition/edit_ask.h"
#include "ui/dialog.h"
#include "ui/file_dialog.h"
#include "ui/input_box.h"
#include "ui/message_box.h"

namespace zova {
namespace {

constexpr int kPathUnits = kFilePathMax;
constexpr int kDescriptionUnits = 511;

View* g_owner = nullptr;

// A description as the boxes show it, in UTF-8: "~" a fixed blank.
std::string Description(const char* text) {
  char16_t wide[kDescriptionUnits + 1];
  const int units = FormatWide(wide, text, ArgRecord{}, kDescriptionUnits);
  char narrow[4 * kDescriptionUnits + 1];
  const int n = WideToUtf8(wide, narrow, units < 0 ? 0 : units, int(sizeof narrow) - 1);
  return std::string(narrow, size_t(n < 0 ? 0 : n));
}

int32_t Ask(const PartMessage& m) {
  const TextArg captions = m.captions ? TextPtr(m.captions) : 0;
  if (m.rowText) return MsgBoxFmt2(g_owner, TextPtr(m.text), TextPtr(m.rowText), 0, m.flags, captions);
  if (m.description) {
    const std::string below = Description(m.description);
    return MsgBoxFmt2(g_owner, TextPtr(m.text), 0, TextPtr(below.c_str()), m.flags, captions);
  }
  if (m.argument)
    return MsgBoxFmt2(g_owner, TextPtr(m.text), TextPtr(m.argument), 0, m.flags & ~kPartWithRow, captions);
  if (m.sector >= 0) {
    ArgRecord args;
    args.u64(uint64_t(m.sector));
    return MsgBoxIdFmt(g_owner, TextPtr(m.text), args, m.flags);
  }
  return MsgBoxId(g_owner, TextPtr(m.text), m.flags);
}

int32_t Choose(const PartChoice& c) {
  std::string items;
  for (int32_t i = 0; i < c.count; ++i) items.append(c.items[i]).push_back('\0');
  items.push_back('\0');
  int32_t value = c.preset;
  const std::string limits = c.limits ? Description(c.limits) : std::string();
  const int32_t answer = MsgBoxOptions(g_owner, c.helpId, TextPtr(c.text), 0, c.limits ? TextPtr(limits.c_str()) : 0, 0,
                                       0, TextPtr(items.c_str()), c.count, c.enabledMask, 0, 0, &value);
  return answer == kCmdOk ? value : -1;
}

// The sector range of a new partition, proposed as it was worked out.
bool SelectSectors(DeviceObject* device, int64_t& first, int64_t& count) {
  SelectSectorsRequest request;
  request.device = device;
  return SelectSectorsDialog(g_owner, first, count, request);
}

bool OpenFile(const char* title, const char* mask, std::string& path) {
  char16_t buffer[kPathUnits + 1] = {};
  Utf8ToWide(buffer, mask, kPathUnits);
  if (!FileDialogRun(g_owner, buffer, mask, TextPtr(title), 0)) return false;
  char narrow[4 * kPathUnits + 1];
  const int n = WideToUtf8(buffer, narrow, WStrLenMax(buffer, kPathUnits), int(sizeof narrow) - 1);
  narrow[n < 0 ? 0 : n] = 0;
  path = narrow;
  return true;
}

const PartEditHooks kHooks = {Ask, Choose, SelectSectors, OpenFile};

}  // namespace

void SetPartEditOwner(View* owner) { g_owner = owner; }
void InstallPartEditBoxes() { SetPartEditHooks(&kHooks); }
void RemovePartEditBoxes() { SetPartEditHooks(nullptr); }

}  // namespace zova

#pragma once
// The Copy Sectors command: the dialog, the confirmations, opening the
// destination, the run with its progress window and the statistics report;
// with a log in use the dialog comes back after each run.
#include <cstdint>

#include "base/msgtext.h"
#include "device/device.h"
#include "volume/file_ref.h"

namespace zova {

class View;

// True when the dialog was accepted at least once. position and length are
// bytes: a length below 2 stands for the one sector at position.
bool CopySectorsCommand(View* owner, FileRef* callerobj, int64_t callerselofs, int64_t callersellen,
                        DeviceObject* callerdev, int64_t position, int64_t length, const char* presetfile);

// An item dialog with the question, the two side texts, the second line and,
// for a size, "&Confirm overwriting" that governs the default button; the
// ending command.
int32_t CopyConfirmDialog(View* owner, TextArg question, TextArg second, int64_t size, uint32_t flags,
                          const char16_t* srctext, const char16_t* dsttext);

}  // namespace zova

#pragma once
// What the copy and fill engines ask of the user interface, which installs
// these at start (copy/ui/). Without an asker every question is answered
// Cancel and no message shows; without a progress opener long work runs
// without a window and is never aborted.
#include <cstdint>
#include <memory>

#include "base/format.h"
#include "base/msgtext.h"

namespace zova {

struct DeviceObject;

// The message kinds the engines ask with (the user interface's DialogFlags).
constexpr uint32_t kCopyAskNotice = 0x2;            // an error box with OK
constexpr uint32_t kCopyAskErrorLine = 0x20002;     // the same with the argument as a second line
constexpr uint32_t kCopyAskYesNo = 0x311;           // Yes and No, No the default
constexpr uint32_t kCopyAskYesNoCancel = 0xB01;     // Yes, No and Cancel
constexpr uint32_t kCopyAskOk = 0x400;              // a notice with OK

// argument: a UTF-16 line shown under the message, or null. The ending
// command: 1 OK, 2 Cancel, 6 Yes, 7 No.
using CopyAskHook = int32_t (*)(void* owner, TextArg message, const char16_t* argument, uint32_t flags);
void SetCopyAskHook(CopyAskHook hook);
int32_t CopyAsk(void* owner, TextArg message, const char16_t* argument, uint32_t flags);

// The progress window of one run as the engines see it.
class CopyProgress {
 public:
  virtual ~CopyProgress() = default;
  // text: a message id or a UTF-8 format, formatted with args.
  virtual void SetText(TextArg text, const ArgRecord& args, int32_t percent) = 0;
  virtual void SetPercent(int32_t percent) = 0;
  // Shows what waits; force: now, whatever the time since the last refresh.
  virtual void Pump(bool force) = 0;
  // True when the user asked to stop and confirmed; with a device, the
  // device's own abort handling takes part.
  virtual bool PollAbort(DeviceObject* device) = 0;
  // As if the user had pressed Abort: the next poll asks.
  virtual void RequestAbort() = 0;
};

// A window of the engine's own (the log reader's, an export's); null when
// none can be had. abortQuestion: its Abort asks that question (0 the
// standard one).
using CopyProgressOpenHook = std::unique_ptr<CopyProgress> (*)(void* owner, TextArg abortQuestion);
void SetCopyProgressOpenHook(CopyProgressOpenHook hook);
std::unique_ptr<CopyProgress> CopyProgressOpen(void* owner, TextArg abortQuestion);

}  // namespace zova

#pragma once
// I/O error questions: the one-line report of a failed request, the
// per-class "ask" switches with their "Ignore all" scope, and the pending
// answer that the error dialog's buttons post into the device's progress
// slot and the engine polls between tries.
#include <cstdint>

#include "base/msgtext.h"
#include "device/device.h"

namespace zova {

// Pending action codes.
constexpr uint16_t kActionNone = 0;
constexpr uint16_t kActionAbort = 3;
constexpr uint16_t kActionRetry = 4;  // also extends the retry limits
constexpr uint16_t kActionIgnore = 5;
constexpr uint16_t kActionRetrySame = 1024;
constexpr uint16_t kActionIgnoreAll = 1025;
constexpr uint16_t kActionParameters = 1033;
constexpr uint16_t kActionAtaReset = 1054;
constexpr uint16_t kActionConfirm = 1043;
constexpr uint16_t kActionScriptSecond = 1044;
constexpr uint16_t kActionStopScript = 1045;
constexpr uint16_t kActionScriptReplaced = 1046;

// Bits of DevSetIgnoreAll and DevGetIgnoreAll.
constexpr uint32_t kIgnoreIoErrors = 1;
constexpr uint32_t kIgnoreNotReady = 2;

// Builds the report, shows it in the status line and opens the error
// dialog when the request and the class ask for it (or force does).
bool DevReportError(DeviceObject& device, DevRequestBlock& block, uint32_t count, int64_t first, uint32_t tryNumber,
                    DevStatus status, DevErrorClass errorClass, bool force);

// Inside an operation the effective switches hold, outside the configured ones.
bool DevQuestionOff(const DeviceObject& device, DevErrorClass errorClass);
void DevSetIgnoreAll(DeviceObject& device, uint32_t bits);
uint32_t DevGetIgnoreAll(const DeviceObject& device);
void DevIgnoreScope(DeviceObject& device, bool enter);
// Leaving the outermost level (or force) restores the configured switches.
void DevIgnoreScopeLeave(DeviceObject& device, bool force);
void DevIgnoreAllReset(DeviceObject& device);

// Inside an operation a sector is asked about once: after the user answered
// for it, its later errors go on as after Ignore. Kept for I/O errors only:
// a drive that is not ready is asked again.
bool DevSectorAnswered(const DeviceObject& device, const DevRequestBlock& block, int64_t sector);
void DevNoteSectorAnswered(DeviceObject& device, const DevRequestBlock& block, int64_t sector);

void DevSetPendingAction(DeviceObject& device, uint16_t code, bool clearAbort, bool disableRetry);
void DevSetPendingActionSimple(DeviceObject& device, uint16_t code, bool clearAbort);

// A progress window whose Abort reaches the requests is attached.
bool DevAbortableProgress(const DeviceObject& device);
// Before a request: the answer to what waits in the slot (an abort pressed
// in the progress window). Without an abortable window nothing waits: the
// pending code goes, with clearBytes also the abort and question bytes.
uint16_t DevPendingQuestion(DeviceObject& device, bool clearBytes);

// consume: the engine takes the answer; clear: the pending code goes.
uint16_t DevTakeAnswer(DeviceObject& device, bool consume, bool clear);
// mode 0: take, pump the dialog's events once, take again; -1: until an answer.
uint16_t DevWaitAnswer(DeviceObject& device, int mode, bool clear);
uint16_t DevAskAndWait(DeviceObject& device, DevRequestBlock& block, bool clear, bool open, DevErrorClass errorClass);
uint16_t DevPollAnswer(DeviceObject& device, DevRequestBlock& block, DevErrorClass errorClass, bool clear);

}  // namespace zova

#pragma once
// The Select Disk / Task dialog: the user picks a disk through one of four
// interfaces, an image or log file, or one of the tasks Construct RAID and
// Copy Sectors. A chosen device comes back described, holding its reference.
#include <cstdint>

#include "device/descriptor.h"

namespace zova {

class View;

// Request word bits.
constexpr uint16_t kSelectOfferRaid = 0x10;      // in: offer the task; out: it was chosen
constexpr uint16_t kSelectOfferCopy = 0x20;      // in: offer the task; out: it was chosen
constexpr uint16_t kSelectOpenCaption = 0x100;   // OK reads "&Open"; the parameters show "Hex Editor"
constexpr uint16_t kSelectForWriting = 0x200;    // with kSelectWriteGiven: describe for writing
constexpr uint16_t kSelectWriteGiven = 0x400;    // take the write choice from kSelectForWriting

// Task codes: the interfaces 0-3, then these.
constexpr int32_t kTaskNone = -2;
constexpr int32_t kTaskImages = -1;
constexpr int32_t kTaskRaid = 5;
constexpr int32_t kTaskCopy = 6;

// Kept for the whole run; the shell saves and restores them around its own
// flows.
struct SelectDiskMemory {
  int32_t lastTask = kTaskNone;
  int32_t lastUnit = -1;
};
SelectDiskMemory& SelectDiskValues();

// Runs the dialog (made on first use and kept). True with a device in out
// (request 0) or a task (request kSelectOfferRaid / kSelectOfferCopy).
bool SelectDiskDialog(View* owner, uint16_t* request, DeviceDescriptor* out);
void SelectDiskDialogFree();

// The file dialog the image task opens: the answer is a folder and names,
// each ending in NUL, then an empty name (or one whole path). Replaceable
// for tests.
using SelectDiskFileDialogProc = bool (*)(View* owner, const char* masks, uint16_t title, uint32_t flags,
                                          char16_t* buffer, int32_t length);
bool SelectDiskFileDialogRun(View* owner, const char* masks, uint16_t title, uint32_t flags, char16_t* buffer,
                             int32_t length);
extern SelectDiskFileDialogProc SelectDiskFileDialogHook;

// "Open Image / Log...": one file chosen from the folder of the last image
// path becomes the image path. False when none was chosen.
bool ChooseImageFile(View* owner);
// Lists the image path and makes the next dialog open on it. False when the
// list could not take it.
bool PreselectImage(const char16_t* path);

}  // namespace zova

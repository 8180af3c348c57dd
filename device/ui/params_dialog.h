#pragma once
// "Device I/O parameters": the access method and its options, writing
// permission, geometry, reactions to I/O errors, buffer size and timeouts
// of one device, or of a descriptor about to be opened.
#include <cstdint>

#include "device/device.h"

namespace zova {

class View;

// Called after the access settings changed, with the access choice of the
// interface and the wanted option bits; the answer is not used.
using DevParamsChangeProc = bool (*)(DeviceDescriptor& descriptor, int32_t accessChoice, uint32_t options,
                                     void* arg);

struct DevParamsRequest {
  uint8_t openOnInterfacePage = 0;  // else the "I/O Errors" page
  DeviceObject* device = nullptr;
  IoParams* params = nullptr;  // null: those of the reference descriptor
  uint8_t scriptFlag = 0;
  DeviceDescriptor* descriptor = nullptr;
  uint8_t notDescribed = 0;  // the caller's mark; not used here
  uint8_t showHexEditor = 0;
  uint8_t* hexEditorOut = nullptr;  // receives the inverted state of "Hex Editor"
  DevParamsChangeProc onChange = nullptr;
  void* onChangeArg = nullptr;
};

// Made on first use and kept; the ending command.
int32_t DevParamsDialogRun(View* owner, DevParamsRequest& request);
int32_t DevParamsDialogFor(View* owner, DeviceObject* device);
void DevParamsDialogFree();

}  // namespace zova

#include "editor/file_ref_editor.h"

namespace zova {

bool FileRefHasData(const FileRef& ref) { return FileRefGetBlockCount(ref) != 0; }

bool FileRefViewToggleState(const FileRef& ref) { return ref.reader ? ref.reader->AltViewState(ref.handle) : true; }

bool FileRefHasViewToggle(const FileRef& ref) { return ref.reader && ref.reader->OffersAltView(ref.handle); }

bool FileRefToggleView(const FileRef& ref) { return ref.reader ? ref.reader->ToggleAltView(ref.handle) : true; }

void FileRefInitDevice(FileRef& ref, DeviceObject& device) {
  FileRefInitSectors(ref, &device, nullptr, int32_t(device.blockSize));
}

void FileRefClearInitDevice(FileRef& ref, DeviceObject& device) {
  ref = FileRef{};
  FileRefInitDevice(ref, device);
}

void DeviceFreeWholeReader(DeviceObject& device) { device.wholeDeviceReader.reset(); }

}  // namespace zova

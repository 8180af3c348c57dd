#pragma once
// The current-volume bytes a scan log keeps for its device, the value of
// "scan_currvol=": "0;FIRST;COUNT;" and two upper-case hex digits and a comma
// per byte, between double quotes, continued with a backslash on the next
// line once a line reaches 80 characters. The shell owns what the bytes
// mean; a device for which it keeps none writes no line.
#include <cstdint>
#include <functional>
#include <vector>

namespace zova {

struct DeviceObject;
struct TextReader;

struct CurrentVolumeList {
  DeviceObject* device = nullptr;  // set by the caller
  int32_t firstIndex = 0;
  std::vector<uint8_t> bytes;
};

// The shell's answer for list.device: true with the bytes filled, false
// (or none installed) when it keeps none.
using CurrentVolumeListSource = std::function<bool(CurrentVolumeList& list)>;
void SetCurrentVolumeListSource(CurrentVolumeListSource source);

// The key and the device's list; nothing (true) when it has none. False
// when a line could not be written.
bool RaidByteListWrite(DeviceObject& device, uint16_t handle, const char* keyPrefix);
// text: the value behind the key in line; continuation lines come through
// the reader. False (list emptied) for a value that does not parse; a list
// that ends before its count keeps the bytes read.
bool RaidByteListRead(TextReader* reader, char* line, const char* text, CurrentVolumeList& list);
void RaidByteListFree(CurrentVolumeList& list);

}  // namespace zova

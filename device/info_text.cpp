#include "device/info_text.h"

#include <cstring>

#include "base/dos_file.h"
#include "base/endian.h"
#include "base/utf.h"
#include "device/display_name.h"

namespace zova {
namespace {

constexpr int kLineBytes = 1024;
constexpr int kWideLineUnits = 1025;
constexpr int kDisplayNameUnits = 511;
constexpr int kLabelBytes = 32;
constexpr int kIdentityTextBytes = 127;

// Builds one line at a time and writes it whole.
class LineWriter {
 public:
  LineWriter(uint16_t handle, const char* lineEnd, bool wide) : handle_(handle), lineEnd_(lineEnd), wide_(wide) {}

  void Add(const char* text, int maximum) {
    const int room = kLineBytes - 1 - length_;
    const int n = int(strnlen(text, size_t(maximum < room ? maximum : room)));
    memcpy(line_ + length_, text, size_t(n));
    length_ += n;
  }
  bool Write() {
    Add(lineEnd_, kLineBytes);
    const bool ok = wide_ ? WriteWide() : WriteBytes(line_, uint32_t(length_));
    if (ok) length_ = 0;
    return ok;
  }

 private:
  bool WriteBytes(const void* bytes, uint32_t count) {
    uint32_t written = 0;
    return DosWriteHandle(handle_, bytes, count, &written) && written == count;
  }
  bool WriteWide() {
    char16_t units[kWideLineUnits + 1];
    const int n = Utf8ToWideN(line_, units, length_, kWideLineUnits);
    uint8_t bytes[kWideLineUnits * 2];
    for (int i = 0; i < n; ++i) StoreLe16(bytes + 2 * i, units[i]);
    return WriteBytes(bytes, uint32_t(n) * 2);
  }

  uint16_t handle_;
  const char* lineEnd_;
  bool wide_;
  char line_[kLineBytes] = {};
  int length_ = 0;
};

// The identity texts are fixed arrays: never read past them.
template <size_t N>
bool LabelledLine(LineWriter& w, const char* label, const char (&text)[N]) {
  w.Add(label, kLabelBytes);
  w.Add(" ", 1);
  w.Add(text, int(N) < kIdentityTextBytes ? int(N) : kIdentityTextBytes);
  return w.Write();
}

bool DescriptorLines(LineWriter& w, const DeviceDescriptor& d) {
  const DeviceIdentity& id = d.identification;
  if (d.isPhysicalDevice && (id.model[0] != 0 || id.serial[0] != 0)) {
    return LabelledLine(w, "Manufacturer/Model:", id.model) && LabelledLine(w, "Revision:", id.revision) &&
           LabelledLine(w, "Serial:", id.serial);
  }
  char16_t name[kDisplayNameUnits + 1];
  DevDisplayName(nullptr, &d, name, kDisplayNameUnits + 1, true, false);
  char utf8[kLineBytes];
  WideToUtf8(name, utf8, -1, kLineBytes - 1);
  w.Add(utf8, kLineBytes);
  return w.Write();
}

}  // namespace

bool DevInfoText(uint16_t handle, const DeviceObject& device, const char* lineEnd, bool wide) {
  LineWriter w(handle, lineEnd, wide);
  return DescriptorLines(w, device.descriptor);
}

}  // namespace zova

#pragma once
// Test support for the copy engine: a source image with a fault map on an
// emulated disk, files on drive T:, a progress window that can stop a run,
// and an asker that notes what it was asked.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/dos_file.h"
#include "base/dos_wide.h"
#include "base/utf.h"
#include "copy/copy_hooks.h"
#include "copy/copy_params.h"
#include "device/change_questions.h"
#include "device/test_image_machine.h"
#include "device/test_open_device.h"

namespace zova::test {

constexpr uint32_t kSs = 512;

// Notes every poll; stops the run at the poll given.
class StopAtPoll : public CopyProgress {
 public:
  explicit StopAtPoll(int stopAt = -1) : stopAt_(stopAt) {}
  void SetText(TextArg, const ArgRecord&, int32_t) override {}
  void SetPercent(int32_t) override {}
  void Pump(bool) override {}
  bool PollAbort(DeviceObject*) override { return stopAt_ >= 0 && ++polls_ >= stopAt_; }
  void RequestAbort() override { stopAt_ = polls_ + 1; }
  int polls() const { return polls_; }

 private:
  int stopAt_;
  int polls_ = 0;
};

struct AskLog {
  std::vector<std::string> messages;
  int32_t answer = kAnswerCancel;
};
inline AskLog& Asked() {
  static AskLog log;
  return log;
}
inline int32_t NoteAsk(void*, TextArg message, const char16_t*, uint32_t) {
  Asked().messages.push_back(TextArgIsId(message) ? std::to_string(message) : reinterpret_cast<const char*>(message));
  return Asked().answer;
}

inline std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> bytes(n);
  std::mt19937 random(seed);
  for (size_t i = 0; i < n; i += 4) {
    const uint32_t v = random();
    std::memcpy(bytes.data() + i, &v, std::min<size_t>(4, n - i));
  }
  return bytes;
}

inline std::u16string Wide(const std::string& text) {
  std::u16string w(text.size() + 1, u'\0');
  w.resize(size_t(Utf8ToWideN(text.c_str(), w.data(), -1, int(text.size()))));
  return w;
}

inline void SetPath(char16_t (&field)[kCopyPathUnits], const std::string& dosPath) {
  const std::u16string w = Wide(dosPath);
  std::copy(w.begin(), w.end(), field);
  field[w.size()] = 0;
}

// The whole device as the source, with its I/O parameters.
inline void SourceDevice(CopyParams& p, DeviceObject& device) {
  p.srcdev = &device;
  p.srctotal = device.geometry.totalSectors * device.blockSize;
  p.srcofs = 0;
  p.srcsize = p.srctotal;
  IoParamsCopy(device.descriptor.ioParams, p.srcioparams, false);
}

inline bool FileDestination(CopyParams& p, const std::string& dosPath) {
  SetPath(p.dstfile, dosPath);
  p.dstfileptr = p.dstfile;
  p.dsthandle = DosOpenExWide(p.dstfile, kDosModeReadWrite, kDosActionOpenOrCreate, 0);
  p.dsttotal = p.dsthandle >= 0 ? DosFileSizeHandle(uint16_t(p.dsthandle)) : 0;
  return p.dsthandle >= 0;
}

inline bool OpenLog(CopyParams& p, const std::string& dosPath) {
  SetPath(p.copylog, dosPath);
  p.loghandle = DosOpenExWide(p.copylog, kDosModeReadWrite, kDosActionOpenOrCreate, 0);
  p.logopen = p.loghandle >= 0;
  return p.logopen;
}

inline void CloseFiles(CopyParams& p) {
  if (p.dsthandle >= 0) DosCloseHandle(uint16_t(p.dsthandle));
  if (p.loghandle >= 0) DosCloseHandle(uint16_t(p.loghandle));
  p.dsthandle = p.loghandle = -1;
  p.logopen = false;
}

}  // namespace zova::test

#include "scan/raw/ui/test_file_signatures.h"

#include <string>

#include "base/format.h"
#include "base/message_ids.h"
#include "base/msgtext.h"
#include "base/utf.h"
#include "device/device.h"
#include "device/enumerate.h"
#include "scan/raw/raw_file_end.h"
#include "scan/raw/raw_sample_check.h"
#include "ui/file_dialog.h"
#include "ui/item_dialog.h"
#include "ui/message_box.h"
#include "ui/progress.h"

namespace zova {
namespace {

constexpr int32_t kPathUnits = 260;
constexpr int32_t kMessageUnits = 511;
constexpr uint32_t kErrorBox = kDlgOk | 0x2;
constexpr uint32_t kPlainBox = kDlgOk;

std::u16string Text(TextArg id, const ArgRecord* args = nullptr) {
  char16_t text[kMessageUnits + 1] = {};
  if (args)
    TextFormatIdWide(text, id, *args, kMessageUnits);
  else
    TextCopyWide(text, id, kMessageUnits);
  return text;
}

std::u16string Size(TextArg id, int64_t size) {
  ArgRecord a;
  a.u64(uint64_t(size));
  return Text(id, &a);
}

std::u16string Widen(const std::string& text) {
  char16_t out[kMessageUnits + 1] = {};
  const int n = Utf8ToWideN(text.c_str(), out, int(text.size()), kMessageUnits);
  return std::u16string(out, size_t(n > 0 ? n : 0));
}

// The report's text: the type, its size against the sample's, its end.
std::u16string Report(const RawSampleReport& r) {
  std::u16string text = Text(kMsgFileTypeIs);
  if (r.mainType == 0) return text + Text(kMsgNoMatches);
  text += Widen(r.mainName);
  if (r.mainEnd.size > 0) {
    text += u"\r" + Size(kMsgTestFileSize, r.mainEnd.size);
    text += r.mainEnd.size != r.sampleBytes ? Size(kMsgOriginalSize, r.sampleBytes) : Text(kMsgSizeMatch);
    if (r.mainEnd.status != 0)
      text += u" " + Text(r.mainEnd.status > 0                 ? kMsgEofFound
                          : r.mainEnd.status == kRawEndMissing ? kMsgEofNotFound
                                                               : kMsgTruncated);
  } else if (r.mainEnd.status == kRawEndMissing) {
    text += u"\r" + Text(kMsgEofNotFound);
  }
  if (text.size() > size_t(kMessageUnits)) text.resize(size_t(kMessageUnits));
  return text;
}

}  // namespace

void TestFileSignatures(View* owner, RawTypeList& types) {
  char16_t path[kPathUnits] = {};
  if (!FileDialogRun(owner, path, "*.*", kMsgTestFileSignatures, 0)) return;
  DeviceDescriptor d;
  DeviceObject* device = nullptr;
  if (DevOpenImageFile(DevInterface::Image, kAccessChoiceAuto, kDevFlagDefaults, d, path)) device = DevOpen(d);
  if (!device) {
    MsgBoxIdArg(owner, kMsgErrorReadingFile, TextPtr(path), kErrorBox | kDlgArgumentWide);
    return;
  }
  Progress* progress = ProgressOpen(kMsgTestFileSignatures, nullptr);
  ProgressEnableAbort(progress);
  const RawSampleReport r = RawTestSample(*device, types, [&](uint64_t found, int32_t percent) {
    ArgRecord a;
    a.u64(found);
    ProgressSetTextFmt(progress, kMsgFoundSignatures, a, percent);
    return ProgressQueryAbort(progress);
  });
  ProgressClose(progress);
  DevClose(device);
  std::u16string text = Report(r);
  if (r.mainType == 0) {
    MsgBoxIdArg(owner, TextPtr(text.c_str()), 0, kErrorBox | kDlgMessageWide);
    return;
  }
  if (r.others.empty()) {
    MsgBoxIdArg(owner, TextPtr(text.c_str()), 0, kPlainBox | kDlgMessageWide);
    return;
  }
  text += u"\r\r" + Text(kMsgOtherSignatures);
  const std::u16string others = Widen(r.others);
  MsgBoxIdArg(owner, TextPtr(text.c_str()), TextPtr(others.c_str()), kPlainBox | kDlgMessageWide | kDlgArgumentWide);
}

}  // namespace zova

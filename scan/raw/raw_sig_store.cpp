#include "scan/raw/raw_sig_store.h"

#include <vector>

#include "base/dos_file.h"
#include "base/dos_line.h"
#include "base/dos_open.h"
#include "base/dos_wide.h"
#include "base/durable_file.h"
#include "base/text_reader.h"
#include "scan/raw/raw_scan_log.h"
#include "scan/raw/raw_sig_file.h"

namespace zova {
namespace {

// Long enough for a signature of 512 masked bytes in its text form.
constexpr uint32_t kLineBytes = 8192;
constexpr uint16_t kOpenRead = 0;

}  // namespace

bool RawSignaturesLoad(RawTypeList& list, RawTypeList& base, const char16_t* path) {
  const int handle = path ? DosOpenWide(path, kOpenRead) : kDosNoHandle;
  if (handle == kDosNoHandle) return false;
  TextReader reader;
  std::vector<char> line(kLineBytes + 1, 0);
  if (!TextReaderOpenBuf(&reader, uint16_t(handle), nullptr, 0, '[', kLineBytes)) {
    DosCloseHandle(uint16_t(handle));
    return false;
  }
  if (!TextReaderFindSection(&reader, kRawScanHeader, line.data())) {
    TextReaderClose(&reader);
    return false;
  }
  RawTypeListPrepare(list, base, false, true);
  list.optionMask = 0;
  bool eof = false;
  while (!eof && TextReaderReadLine(&reader, line.data())) RawTypeListReadLine(&reader, line.data(), list, eof);
  TextReaderClose(&reader);
  RawTypeListFinishLoad(list);
  return true;
}

RawSigSaveResult RawSignaturesSave(const RawTypeList& list, const char16_t* path) {
  DurableFile file;
  if (!path || !file.Create(path)) return RawSigSaveResult::kCreateFailed;
  const bool written = DosWriteLine(file.Handle(), kRawScanHeader, -1) && RawTypeListWrite(file.Handle(), list);
  if (!written || !file.Commit()) return RawSigSaveResult::kWriteFailed;
  return RawSigSaveResult::kSaved;
}

}  // namespace zova

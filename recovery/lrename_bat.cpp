#include "recovery/lrename_bat.h"

#include <algorithm>
#include <charconv>

#include "base/codepage.h"
#include "base/codepage_convert.h"
#include "base/dos_file.h"
#include "base/dos_line.h"
#include "base/utf.h"
#include "recovery/recovery_actions.h"
#include "recovery/recovery_asker.h"
#include "recovery/recovery_dos.h"
#include "recovery/recovery_messages.h"
#include "recovery/recovery_names.h"
#include "recovery/recovery_run.h"

namespace zova {
namespace {

constexpr uint32_t kUtf8CodePage = 65001;
constexpr std::string_view kHeaderMark = "rem usecodepage=";
constexpr std::string_view kCounterMark = "rem namecounter=";
constexpr uint32_t kResumeTail = 600;
constexpr uint32_t kHiddenBit = 0x02;
constexpr uint32_t kSystemBit = 0x04;
constexpr size_t kRootBytesMax = 259;

std::u16string Wide(const std::string& oem) {
  std::u16string out(oem.size() + 1, u'\0');
  out.resize(size_t(OemToWideStr(oem.c_str(), out.data(), int(out.size()) - 1)));
  return out;
}

std::string Header(bool utf8) {
  if (utf8) return std::string(kHeaderMark) + "utf8\r\nchcp " + std::to_string(kUtf8CodePage);
  const uint32_t page = CodepageNumber(CurrentCodepage);
  std::string text = std::string(kHeaderMark) + std::to_string(page);
  if (page != 0) text += "\r\nchcp " + std::to_string(page);
  return text;
}

// The first line of a batch file this program wrote is its header.
bool WrittenByUs(uint16_t handle) {
  std::string start(kHeaderMark.size(), '\0');
  uint32_t got = 0;
  return DosSeekHandle(handle, 0, kDosSeekStart) == 0 && DosReadHandle(handle, start.data(), uint32_t(start.size()), &got) &&
         got == start.size() && start == kHeaderMark;
}

// Continues the short-name counter from the last line when that is further
// on; leaves the file positioned at its end.
void Resume(uint16_t handle) {
  const int64_t size = DosFileSizeBySeek(handle);
  if (size > 0) {
    const uint32_t tail = uint32_t(std::min<int64_t>(size, kResumeTail));
    std::string text(tail, '\0');
    uint32_t got = 0;
    if (DosSeekHandle(handle, uint32_t(size - tail), kDosSeekStart) >= 0 &&
        DosReadHandle(handle, text.data(), tail, &got)) {
      text.resize(got);
      text.erase(text.find_last_not_of("\r\n") + 1);
      const size_t lineStart = text.find_last_of("\r\n");
      const std::string_view last = std::string_view(text).substr(lineStart == std::string::npos ? 0 : lineStart + 1);
      int32_t counter = 0;
      if (last.starts_with(kCounterMark)) {
        const std::string_view digits = last.substr(kCounterMark.size());
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), counter);
        if (error == std::errc() && end == digits.data() + digits.size() && counter > ShortNameCounter())
          ShortNameCounter() = counter;
      }
    }
  }
  DosSeekHandle(handle, 0, kDosSeekEnd);
}

std::string Escape(std::string bytes) {
  std::string out;
  for (const char c : bytes) {
    const uint8_t u = uint8_t(c);
    if (c == '%') {
      out += "%%";
    } else if (u < 0x20 || u == 0x7F || c == '"') {
      out += '_';
    } else {
      out += c;
    }
  }
  return out;
}

// Appends piece when it fits the room of the pending text; false when it
// was cut.
bool AppendCut(std::string& text, std::string_view piece) {
  const size_t room = size_t(kLrenamePendingBytes) - std::min(text.size(), size_t(kLrenamePendingBytes));
  text.append(piece.substr(0, room));
  return piece.size() <= room;
}

std::string EntryText(const std::string& shortPath, const std::string& quoted, uint32_t attributes) {
  std::string text;
  AppendCut(text, "ren ");
  AppendCut(text, shortPath);
  AppendCut(text, " \"");
  AppendCut(text, quoted);
  AppendCut(text, "\"");
  if (!(attributes & (kHiddenBit | kSystemBit))) return text;
  AppendCut(text, "\r\nattrib \"");
  const size_t slash = shortPath.rfind('\\');
  const std::string_view directory = slash == std::string::npos ? "" : std::string_view(shortPath).substr(0, slash + 1);
  if (!AppendCut(text, directory)) return text;
  AppendCut(text, quoted);
  AppendCut(text, "\"");
  if (attributes & kHiddenBit) AppendCut(text, " +H");
  if (attributes & kSystemBit) AppendCut(text, " +S");
  return text;
}

bool WriteLine(uint16_t handle, const std::string& text) {
  return DosWriteLine(handle, text.c_str(), int(text.size()));
}

// The directories of the relative path will not be finished at this
// destination: their entries, deepest first.
void FinishOpenDirectories(RecoveryRun& run) {
  std::string shortPath = run.narrow.rel;
  if (!shortPath.empty() && shortPath.back() == '\\') shortPath.pop_back();
  for (size_t k = run.dirLongNames.size(); k-- > 0 && !shortPath.empty();) {
    WriteLine(run.lrename.handle, EntryText(shortPath, LrenameBatQuote(run.dirLongNames[k], run.utf8Names), 0));
    const size_t slash = shortPath.rfind('\\');
    shortPath.resize(slash == std::string::npos ? 0 : slash);
  }
}

}  // namespace

std::string LrenameBatQuote(const std::u16string& name, bool utf8) {
  std::string bytes(name.size() * 3 + 1, '\0');
  if (utf8) {
    bytes.resize(size_t(WideToUtf8(name.data(), bytes.data(), int(name.size()), int(bytes.size()) - 1)));
  } else {
    bytes.resize(size_t(WideToOem(name.c_str(), bytes.data(), int(bytes.size()) - 1)));
  }
  return Escape(bytes);
}

bool LrenameBatOpen(RecoveryRun& run, const std::string& root) {
  LrenameBatState& b = run.lrename;
  if (b.handle != kNoRecoveryFile) {
    FinishOpenDirectories(run);
    LrenameBatClose(run);
  }
  b.path = root.substr(0, kRootBytesMax) + kLrenameBatName;
  bool created = false;
  const int handle = RecoverDosOpenOrCreate(run, b.path, created);
  if (handle < 0 || (!created && !WrittenByUs(uint16_t(handle)))) {
    if (handle >= 0) DosCloseHandle(uint16_t(handle));
    RecoveryMessage(kMsgCouldNotCreate, Wide(b.path).c_str(), RecoveryButtons::kOk);
    return false;
  }
  Resume(uint16_t(handle));
  if (!WriteLine(uint16_t(handle), Header(run.utf8Names))) {
    RecoveryMessage(kMsgCouldNotWriteTo, Wide(b.path).c_str(), RecoveryButtons::kOk);
    DosCloseHandle(uint16_t(handle));
    return false;
  }
  b.handle = uint16_t(handle);
  return true;
}

void LrenameBatAddEntry(RecoveryRun& run, const std::string& shortPath, uint32_t attributes,
                        const std::u16string& longName) {
  if (!run.substituteNames) return;
  run.lrename.pending = EntryText(shortPath, LrenameBatQuote(longName, run.utf8Names), attributes);
}

bool LrenameBatFlush(RecoveryRun& run) {
  LrenameBatState& b = run.lrename;
  if (!run.substituteNames) return true;
  if (b.pending.empty()) return false;
  const bool ok = b.handle != kNoRecoveryFile && WriteLine(b.handle, b.pending);
  b.pending.clear();
  return ok;
}

void LrenameBatClose(RecoveryRun& run) {
  LrenameBatState& b = run.lrename;
  if (b.handle == kNoRecoveryFile) return;
  WriteLine(b.handle, std::string(kCounterMark) + std::to_string(ShortNameCounter()));
  DosCloseHandle(b.handle);
  b.handle = kNoRecoveryFile;
}

bool RecoverLrenameFlush(RecoveryRun& run) {
  if (LrenameBatFlush(run)) return true;
  if (RecoveryMessage(kMsgCouldNotWriteTo, Wide(run.lrename.path).c_str(), RecoveryButtons::kOkCancel) !=
      kRecoveryAnswerOk)
    RecoveryActionMenu(run, ActionMenuRequest{});
  return false;
}

bool RecoverLrenameDirEntry(RecoveryRun& run, uint32_t attributes) {
  if (!run.substituteNames || run.narrow.root.empty() || run.dirLongNames.empty() || run.narrow.rel.empty())
    return true;
  LrenameBatAddEntry(run, run.narrow.rel, attributes, run.dirLongNames.back());
  return RecoverLrenameFlush(run);
}

}  // namespace zova

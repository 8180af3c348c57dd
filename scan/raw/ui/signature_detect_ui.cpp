/*
 * Gathers sample files from a folder the user names and has the signature they share worked out as
 * rows for the signature editor. AutoDetectSignature repeats three steps, the choice of folder and
 * extensions, the walk that loads file heads, and a confirmation, until the user detects or
 * cancels. One sample set lives through these rounds, so each further folder adds to it. Detection
 * then runs with its own progress window, the outcome is reported, and the caller's rows are
 * replaced only when there are new ones.
 */
#include "scan/raw/ui/signature_detect_ui.h"

#include <array>
#include <cstring>

#include "base/dos_file.h"
#include "base/dos_find.h"
#include "base/dos_open.h"
#include "base/dos_wide.h"
#include "base/format.h"
#include "base/mask_match.h"
#include "base/message_ids.h"
#include "base/msgtext.h"
#include "base/utf.h"
#include "scan/raw/raw_sig_detect.h"
#include "ui/item_dialog.h"
#include "ui/item_dialog_record.h"
#include "ui/message_box.h"
#include "ui/progress.h"

namespace zova {
namespace {

constexpr int32_t kFolderUnits = 991;
constexpr int32_t kNameUnits = 260;
constexpr int32_t kPathsUnits = 8192;
constexpr uint16_t kFindAll = 0x10;  // files and directories
constexpr uint32_t kDirectoryAttribute = 0x10;
constexpr int32_t kFewSamples = 15;
constexpr uint32_t kWarningStyle = 0x1;
constexpr uint32_t kErrorBox = kDlgOk | 0x2;

// The dot counts as a separator here, so SampleMasks has to test for a dot inside an entry before
// it asks this function.
bool Separator(char c) { return c == '\t' || c == ' ' || c == ',' || c == '.' || c == ';'; }

// Kept across rounds, so the dialog comes up again with the user's last entries.
struct SampleChoice {
  std::string extensions;
  std::array<char16_t, kFolderUnits + 1> folder = {};
  bool subfolders = true;
};

// SampleDirectoryDialog: false on Cancel.
bool ChooseSamples(View* owner, SampleChoice& c) {
  for (;;) {
    // One byte longer than the longest text copied and filled with zeros, so the text stays
    // terminated even when a long one is cut.
    std::array<char, kRawEditExtMax + 1> ext = {};
    std::copy_n(c.extensions.begin(), std::min(c.extensions.size(), kRawEditExtMax), ext.begin());
    std::vector<ItemRecord> items(5);
    items[0].type = kItemHeader;
    items[0].text = kMsgSampleDirectoryHeader;
    items[0].flags = kDlgDefaultFlags;
    items[1].type = kItemDescription;
    items[1].text = kMsgAutoDetectAbout;
    items[2].type = kItemTextNarrow;
    items[2].text = kMsgExtensions;
    items[2].dataSize = sizeof(char*);
    items[2].maxLength = int32_t(kRawEditExtMax);
    items[3].type = kItemFolder;
    items[3].text = kMsgSourceDirectory;
    items[3].dataSize = sizeof(char16_t*);
    items[3].maxLength = kFolderUnits;
    // The list carries message ids in its pointer slots, after a leading mark for the text
    // encoding, and a null ends it.
    const void* box[] = {reinterpret_cast<const void*>(uintptr_t(kTextListMarkUtf8)),
                         reinterpret_cast<const void*>(uintptr_t(kMsgProcessSubdirectories)), nullptr};
    items[4].type = kItemCluster;
    items[4].text = kItemNoLabel;
    items[4].texts = TextPtr(box);
    items[4].entryCount = 1;
    items[4].flags = kItemFlagCheckBoxes;
    items[4].dataSize = 4;
    ItemDialogRecord record;
    // The values go in the order of the items that have data: extensions, folder, check box. The
    // header and the description have none.
    record.Put(ext.data());
    record.Put(c.folder.data());
    record.Put(uint32_t(c.subfolders ? 1 : 0));
    if (ItemDialogRun(static_cast<View*>(owner), items.data(), int32_t(items.size()), record.data(), record.size()) !=
        kCmdOk)
      return false;
    char* text = nullptr;
    char16_t* folder = nullptr;
    uint32_t sub = 0;
    // The dialog edits both texts in place through the addresses in the record. Getting the two
    // pointers merely moves on to the check box word behind them.
    record.Get(text);
    record.Get(folder);
    record.Get(sub);
    c.extensions = ext.data();
    c.subfolders = sub & 1;
    // SampleMasks rewrites its argument, so the test runs on a copy and the typed text stays as it
    // is. Without a mask or a folder the loop shows the dialog again.
    std::string probe = c.extensions;
    if (!SampleMasks(probe).empty() && c.folder[0]) return true;
  }
}

std::u16string Widen(const std::string& s) {
  // A UTF-8 text never needs more UTF-16 units than it has bytes, so its size is room enough; the
  // extra unit is for a terminator.
  std::vector<char16_t> out(s.size() + 1, 0);
  const int n = Utf8ToWideN(s.c_str(), out.data(), int(s.size()), int(s.size()));
  return std::u16string(out.data(), size_t(n > 0 ? n : 0));
}

// Keeps a reference to the masks, so the string has to outlive the walk.
class Walk {
 public:
  Walk(RawSampleSet& set, const std::u16string& masks, bool subfolders, Progress* progress)
      : set_(set), masks_(masks), subfolders_(subfolders), progress_(progress) {}

  // SampleDirectoryWalk: false when stopped.
  bool Folder(const std::u16string& folder) {
    // Checked on entry to every folder. The false travels up through all levels of the recursion
    // and ends the whole walk, not just this folder.
    if (set_.Full()) return false;
    if (progress_ && ProgressQueryAbort(progress_)) return false;
    FindData find;
    char16_t name[kNameUnits + 1] = {};
    const std::u16string mask = folder + u"\\*.*";
    bool more = FindFirstWide(&find, mask.c_str(), kFindAll, name, kNameUnits);
    bool goOn = true;
    while (more && goOn) {
      const std::u16string entry(name);
      const std::u16string path = folder + u"\\" + entry;
      if (find.attributes & kDirectoryAttribute) {
        // Following "." or ".." would lead back into the same or the parent folder without end.
        if (subfolders_ && entry != u"." && entry != u"..") goOn = Folder(path);
      } else if (WMatchMaskList(name, masks_.c_str())) {
        Load(path);
        goOn = !set_.Full();
      }
      // Once the walk is to stop, no further entry is fetched, and the search is still closed
      // below.
      more = goOn && FindNextWide(&find, name, kNameUnits);
    }
    FindCloseWide(&find);
    return goOn;
  }

 private:
  void Load(const std::u16string& path) {
    const int handle = DosOpenWide(path.c_str(), 0);
    // A file that cannot be opened or read is passed over; the walk goes on with the next one.
    if (handle == kDosNoHandle) return;
    std::vector<uint8_t> head(static_cast<size_t>(kRawSampleBytes));
    uint32_t got = 0;
    const bool read = DosReadHandle(uint16_t(handle), head.data(), uint32_t(head.size()), &got);
    DosCloseHandle(uint16_t(handle));
    // Only the head of the file was read, and got is its real length, which is smaller than the
    // buffer for a short file.
    if (read) set_.Add(head.data(), got, path);
  }

  RawSampleSet& set_;
  const std::u16string& masks_;
  bool subfolders_;
  Progress* progress_;
};

// The confirmation: kCmdYes detect, kCmdNo more samples, else cancel.
int32_t Confirm(View* owner, const RawSampleSet& set) {
  const int32_t n = int32_t(set.samples().size());
  // With a full set there is nothing to ask, since no sample could be added.
  if (n >= kRawSamplesMax) return kCmdYes;
  ArgRecord a;
  a.u32(uint32_t(n));
  a.u32(uint32_t(kRawSamplesMax));
  const void* captions[] = {reinterpret_cast<const void*>(uintptr_t(kTextListMarkUtf8)),
                            reinterpret_cast<const void*>(uintptr_t(kMsgDetectButton)),
                            reinterpret_cast<const void*>(uintptr_t(kMsgAddSamplesButton)),
                            reinterpret_cast<const void*>(uintptr_t(kMsgOk)),
                            reinterpret_cast<const void*>(uintptr_t(kMsgCancel)),
                            reinterpret_cast<const void*>(uintptr_t(kMsgCancel)),
                            nullptr};
  // Detection needs at least two samples to compare. Four samples offer Detect, Add and Cancel,
  // with the warning style because 4 is below 15; a single one offers no Detect.
  const uint32_t buttons = (n >= 2 ? kDlgYes : 0) | kDlgNo | kDlgCancel | (n < kFewSamples ? kWarningStyle : 0);
  return MsgBoxIdArgs(owner, kMsgSamplesLoaded, a, buttons, TextPtr(captions));
}

void Report(View* owner, const RawSampleSet& set, const RawDetectResult& r) {
  if (r.rows.empty()) {
    MsgBoxId(owner, kMsgNoSignatureFound, kErrorBox);
    return;
  }
  // When the rows explain every sample there is nothing to tell.
  if (r.unexplained.empty()) return;
  std::u16string paths;
  for (size_t i : r.unexplained) {
    if (!paths.empty()) paths += u"; ";
    paths += set.samples()[i].path;
    // Stops joining once the bound is reached; the cut below then trims what the last path added
    // beyond it.
    if (paths.size() >= size_t(kPathsUnits)) break;
  }
  if (paths.size() > size_t(kPathsUnits)) paths.resize(size_t(kPathsUnits));
  ArgRecord a;
  a.u32(uint32_t(r.explained));
  a.u32(uint32_t(set.samples().size()));
  char16_t text[512] = {};
  // The limit of 511 leaves the last unit of the zeroed buffer as terminator.
  TextFormatIdWide(text, kMsgSamplesUnexplained, a, 511);
  MsgBoxIdArg(owner, TextPtr(text), TextPtr(paths.c_str()), kDlgOk | kDlgMessageWide | kDlgArgumentWide);
}

}  // namespace

std::u16string SampleMasks(std::string& extensions) {
  std::vector<std::string> entries;
  std::string entry;
  const auto flush = [&] {
    if (!entry.empty()) entries.push_back(entry);
    entry.clear();
  };
  // A dot stays in its entry only between two other characters: "a..b" gives a and b, and a dot at
  // the very end is dropped.
  for (size_t i = 0; i < extensions.size(); ++i) {
    const char c = extensions[i];
    // A dot inside an entry makes it a mask of its own; elsewhere it parts.
    if (c == '.' && !entry.empty() && i + 1 < extensions.size() && !Separator(extensions[i + 1])) {
      entry += c;
      continue;
    }
    if (Separator(c))
      flush();
    else
      entry += c;
  }
  // The last entry has no separator after it to store it.
  flush();
  std::u16string masks;
  std::string text;
  for (const std::string& e : entries) {
    const size_t dot = e.find('.');
    if (!masks.empty()) masks += u";";
    masks += dot == std::string::npos ? u"*." + Widen(e) : Widen(e);
    if (!text.empty()) text += ',';
    // Cut after the first dot, so "a.b.c" becomes "b.c" here while its mask stays whole.
    text += dot == std::string::npos ? e : e.substr(dot + 1);
  }
  extensions = text;
  return masks;
}

bool AutoDetectSignature(View* owner, std::string& extensions, std::vector<RawEditRow>& rows) {
  SampleChoice choice;
  choice.extensions = extensions;
  // Declared outside the loop so that "add samples" extends the set instead of starting over.
  RawSampleSet set;
  for (;;) {
    if (!ChooseSamples(owner, choice)) return false;
    const std::u16string masks = SampleMasks(choice.extensions);
    // Copied after SampleMasks has normalised the text. The caller keeps it even when a later step
    // is cancelled.
    extensions = choice.extensions;
    Progress* progress = ProgressOpen(kMsgSampleDirectoryHeader, nullptr);
    ProgressEnableAbort(progress);
    // The result is not needed: a walk that was stopped or filled the set goes on to the
    // confirmation with what it has loaded.
    Walk(set, masks, choice.subfolders, progress).Folder(std::u16string(choice.folder.data()));
    ProgressClose(progress);
    const int32_t answer = Confirm(owner, set);
    if (answer == kCmdNo) continue;
    if (answer != kCmdYes) return false;
    break;
  }
  RawDetectHooks hooks;
  hooks.goOnWithFew = [owner](int32_t most, int32_t toExplain) {
    ArgRecord a;
    a.u32(uint32_t(most));
    a.u32(uint32_t(toExplain));
    return MsgBoxIdFmt(owner, kMsgFewSharedSignatures, a, kDlgYes | kDlgNo) == kCmdYes;
  };
  Progress* progress = ProgressOpen(kMsgSampleDirectoryHeader, nullptr);
  ProgressEnableAbort(progress);
  // The hook holds the progress pointer, so detection has to be finished before the window is
  // closed.
  hooks.aborted = [progress] { return ProgressQueryAbort(progress); };
  const RawDetectResult r = RawDetectSignatures(set, hooks);
  ProgressClose(progress);
  Report(owner, set, r);
  // The caller's rows stay untouched when nothing was found; Report has already told the user.
  if (r.rows.empty()) return false;
  rows = r.rows;
  return true;
}

}  // namespace zova

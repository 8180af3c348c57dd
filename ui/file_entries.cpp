// The file dialog's entries: reading a directory through the DOS find calls,
// their order, joining typed names to the current directory, and the list
// that shows them.
#include <algorithm>
#include <cctype>

#include "base/codepage_convert.h"
#include "base/dos_find.h"
#include "base/dos_system.h"
#include "base/mask_match.h"
#include "ui/events.h"
#include "ui/file_dialog.h"
#include "ui/view_draw.h"

namespace zova {
namespace {

constexpr uint16_t kFindAll = 0x37;  // everything but volume labels
constexpr uint32_t kDosDirectory = 0x10;
constexpr int kDriveLetters = 26;
constexpr uint16_t kKeyIns = 0x5200;
constexpr uint16_t kKeySpace = 0x3900;

// Bytes go to toupper as uint8_t because a negative char, such as an accented letter in the OEM
// code page, would be undefined behaviour there. When one name is a prefix of the other, the
// shorter sorts first.
int CompareNoCase(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int x = std::toupper(uint8_t(a[i])), y = std::toupper(uint8_t(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// DOS names are matched without regard to case, so "*.ini" finds SETUP.INI.
bool NameMatches(const std::string& name, const std::string& masks) {
  std::u16string wideName(name.size() + 1, 0), wideMasks(masks.size() + 1, 0);
  OemToWideStr(name.c_str(), wideName.data(), int(name.size()));
  OemToWideStr(masks.c_str(), wideMasks.data(), int(masks.size()));
  return WMatchMaskList(wideName.c_str(), wideMasks.c_str()) != nullptr;
}

// Bit d of the mask stands for drive 'A' + d, so bit 2 gives "C:". The names carry no backslash.
std::vector<FileEntry> DriveEntries() {
  std::vector<FileEntry> out;
  const uint32_t present = DosDrivesPresentMask();
  for (int d = 0; d < kDriveLetters; ++d)
    if (present & (1u << d)) out.push_back({std::string(1, char('A' + d)) + ":", kEntryDrive, 0, 0});
  return out;
}

// The path's components after the drive.
std::vector<std::string> Split(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '\\' || c == '/') {
      // Empty components are dropped, so leading, doubled and trailing separators add nothing:
      // "\sub\\..\" gives "sub" and "..".
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

}  // namespace

// Puts the parent entry first, then directories, then files, the last two by name: "settings.ini"
// precedes "SETUP.INI" because T is below U. Equal entries must give false, as std::stable_sort
// needs a strict weak ordering.
bool FileEntryLess(const FileEntry& a, const FileEntry& b) {
  const bool ap = a.flags & kEntryParent, bp = b.flags & kEntryParent;
  if (ap != bp) return ap;
  if ((a.flags & kEntryDrive) || (b.flags & kEntryDrive)) return false;  // drives keep their order
  const bool ad = a.flags & kEntryDirectory, bd = b.flags & kEntryDirectory;
  if (ad != bd) return ad;
  return CompareNoCase(a.name, b.name) < 0;
}

// An empty directory asks for the drives. Otherwise it must end in a backslash, since "*.*" is
// appended to it directly.
std::vector<FileEntry> FileDirectoryRead(const std::string& directory, const std::string& masks) {
  if (directory.empty()) return DriveEntries();
  std::vector<FileEntry> out;
  bool parent = false;
  const std::string search = directory + "*.*";
  FindData find;
  // A search path over the limit is not handed to DOS and, like a failed find, leaves just the
  // parent entry.
  if (int32_t(search.size()) <= kFileSearchPathMax && DosFindFirst(search.c_str(), kFindAll, &find)) {
    do {
      const std::string name = FindDataName(&find);
      if (name == ".") continue;
      if (name == "..") {
        parent = true;
        out.push_back({name, kEntryParent | kEntryDirectory, 0, 0});
        continue;
      }
      const bool dir = find.attributes & kDosDirectory;
      if (dir || NameMatches(name, masks)) out.push_back({name, dir ? kEntryDirectory : 0, find.size, 0});
    } while (DosFindNext(&find));
    DosFindClose(&find);
  }
  // A drive's root has no ".." of its own, but the user must still be able to go up from it to the
  // drives.
  if (!parent) out.push_back({"..", kEntryParent | kEntryDirectory, 0, 0});
  std::stable_sort(out.begin(), out.end(), FileEntryLess);
  return out;
}

// Resolves "." and ".." on the text alone, without looking at the disk. A result longer than
// kFilePathMax bytes returns false and leaves *out untouched; an empty *out with true is a
// success, not an error.
bool FilePathJoin(const std::string& directory, const std::string& name, std::string* out) {
  std::string drive, rest;
  if (name.size() >= 2 && name[1] == ':') {
    drive = name.substr(0, 2);
    rest = name.substr(2);
  } else if (!name.empty() && name[0] == '\\') {
    drive = directory.substr(0, 2);
    rest = name;
  } else {
    drive = directory.substr(0, 2);
    // "T:\sub\" with "..\" makes "\sub\\..\" here; ".." then removes "sub", and the result is
    // "T:\".
    rest = (directory.size() > 2 ? directory.substr(2) : "\\") + "\\" + name;
  }
  if (drive.size() == 2) drive[0] = char(std::toupper(uint8_t(drive[0])));
  std::vector<std::string> parts;
  for (const std::string& p : Split(rest)) {
    if (p == ".") continue;
    if (p != "..") {
      parts.push_back(p);
      continue;
    }
    if (parts.empty()) {  // above the root: the drive list
      out->clear();
      return true;
    }
    parts.pop_back();
  }
  std::string path = drive + "\\";
  for (size_t i = 0; i < parts.size(); ++i) path += (i ? "\\" : "") + parts[i];
  // The trailing backslash tells a folder from a file: "sub\deeper\" keeps it, "a.ini" gets none.
  // A bare root already ends in one, so none is added.
  const bool asDirectory = name.empty() || name.back() == '\\' || name.back() == ':' || Split(name).empty() ||
                           Split(name).back() == "..";
  if (asDirectory && path.back() != '\\') path += '\\';
  if (int32_t(path.size()) > kFilePathMax) return false;
  *out = path;
  return true;
}

// ---- the list

FileEntryList::FileEntryList(View* owner, const Rect& bounds, bool withMarks)
    : ListView(owner, bounds, kListHBar), marks(withMarks) {
  clickOutsideDrops = 1;
  // Half the width gives two columns, 20 cells each in a list 40 wide. The minimum of 1 keeps a
  // very narrow list from getting a zero width.
  itemWidth = std::max(RectWidth(bounds) / 2, 1);
}

// The dialog's start empties every list; the entries read stay.
void FileEntryList::Setup() {
  ListView::Setup();
  ListSetItemCount(this, int32_t(entries.size()));
}

void FileEntryList::SetEntries(std::vector<FileEntry> list) {
  entries = std::move(list);
  ListSetItemCount(this, int32_t(entries.size()));
}

// Returns the number of units written. One unit is held back for the closing bracket: with max 10,
// a directory's name gets at most 8.
int32_t FileEntryList::GetCellText(int32_t item, int32_t, char16_t* buffer, int32_t max) {
  if (item < 0 || item >= int32_t(entries.size()) || max <= 2) return 0;
  const FileEntry& e = entries[size_t(item)];
  const bool bracket = (e.flags & kEntryDirectory) != 0;
  int32_t n = 0;
  if (bracket) buffer[n++] = u'[';
  n += OemToWideN(e.name.c_str(), buffer + n, int(e.name.size()), max - n - (bracket ? 1 : 0));
  if (bracket) buffer[n++] = u']';
  return n;
}

uint32_t FileEntryList::GetItemState(int32_t item) {
  return item >= 0 && item < int32_t(entries.size()) && entries[size_t(item)].mark ? kItemMarked : 0;
}

// kMarkToggle flips the mark; with other modes, zero clears it and nonzero sets it.
void FileEntryList::SetItemMark(int32_t item, int mode) {
  if (!marks || item < 0 || item >= int32_t(entries.size())) return;
  FileEntry& e = entries[size_t(item)];
  if (e.flags & (kEntryDirectory | kEntryDrive)) return;  // only files are chosen together
  e.mark = mode == kMarkToggle ? uint8_t(!e.mark) : uint8_t(mode != 0);
  ListRedrawItem(this, item);
  FocusChanged();
}

// Returns true even on a directory, where SetItemMark changes nothing. With marks off, neither key
// is taken.
bool FileEntryList::MarkKey(int32_t item, uint16_t key) {
  if (!marks || (key != kKeyIns && key != kKeySpace)) return false;
  SetItemMark(item, kMarkToggle);
  return true;
}

// Opens nothing itself: the owner is told and decides what the entry means. Enter takes the same
// way through EnterItem.
bool FileEntryList::ItemActivated(bool, bool, bool) {
  ViewNotifyOwner(this, kCmdFileAction);
  return true;
}

bool FileEntryList::EnterItem() { return ItemActivated(false, false, false); }

}  // namespace zova

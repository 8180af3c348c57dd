#include "volume/volume_tree_walk.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "base/name_controls.h"
#include "base/utf.h"
#include "volume/display_flags.h"
#include "volume/file_ref.h"
#include "volume/vfs_content.h"
#include "volume/vfs_iter.h"

namespace zova {

namespace {

constexpr int kUtf8BytesPerUnit = 3;
// Folders nested deeper than this (only a damaged tree has them) are listed
// but not entered, so that the walk's recursion stays bounded.
constexpr int kMaxDepth = 1024;
constexpr const char* kOwnFilePrefix = "/$";

char StateOf(uint32_t displayFlags) {
  if ((displayFlags & kDisplayVerdictMask) == kDisplayVerdictUndecided) return '?';
  if (displayFlags & (kDisplayRemoved | kDisplayInRemovedFolder)) return '*';
  return (displayFlags & kDisplayFound) ? '?' : '-';
}

// As a listing line shows the name: control characters in caret notation.
std::string Utf8Of(const char16_t* name, int32_t length) {
  std::u16string shown(size_t(2 * length) + 1, u'\0');
  std::copy(name, name + length, shown.begin());
  length = ShowNameControls(shown.data(), length, 2 * length);
  std::string out(size_t(length) * kUtf8BytesPerUnit + 1, '\0');
  out.resize(size_t(WideToUtf8(shown.data(), out.data(), length, int(out.size()) - 1)));
  return out;
}

int32_t WideLength(const char16_t* name, int32_t capacity) {
  int32_t n = 0;
  while (n < capacity && name[n]) ++n;
  return n;
}

class TreeWalk {
 public:
  TreeWalk(FsVolume& volume, const std::function<void(const VolumeWalkEntry&)>& visit)
      : v_(volume), visit_(visit), seen_(size_t(volume.NodeCount()), false) {}

  // Ends the walk after the item being visited.
  void Stop() { stopped_ = true; }

  // A top-level folder other than the root, and what it holds.
  void Top(int32_t node) { Item(VfsItemId{node, kVfsNodeItem}, ""); }

  void Folder(int32_t node, const std::string& path) {
    if (node >= int32_t(seen_.size())) seen_.resize(size_t(v_.NodeCount()), false);
    if (!v_.InRange(node) || seen_[size_t(node)] || depth_ >= kMaxDepth) return;
    seen_[size_t(node)] = true;
    Load(node);
    VfsIterator it;
    if (!VfsIterInit(v_, node, true, it)) return;
    ++depth_;
    do {
      const VfsItemId id = VfsIterNext(v_, it);
      Item(VfsItemIsNode(id) ? VfsItemId{id.node, kVfsNodeItem} : id, path);
    } while (!stopped_ && VfsIterCount(v_, it));
    --depth_;
  }

 private:
  void Load(int32_t node) {
    if (VfsNodeHasContent(v_, node) || node < kVfsRootNode || (v_.Flags(node) & kVfsVirtual)) return;
    bool aborted = false;
    v_.FsViewExpandNode(node, 0, aborted, false, true);
  }

  void Item(VfsItemId id, const std::string& path) {
    if (VfsItemIsNode(id) && id.node < int32_t(seen_.size()) && seen_[size_t(id.node)]) return;
    VolumeWalkEntry e;
    e.id = id;
    if (!v_.VolumeReadItemEntry(id, 0, &e.record, 0, nullptr, nullptr)) return;
    e.folder = VfsItemIsNode(id) || (e.record.attributes & kVfsAttrFolder);
    e.state = StateOf(e.record.displayFlags);
    const std::string shown = ShownName(id);
    e.path = path + "/" + (shown.empty() ? Utf8Of(e.record.name, e.record.nameLength) : shown);
    visit_(e);
    if (VfsItemIsNode(id)) Folder(id.node, e.path);
  }

  // The name the listing shows (with a stream's suffix), read into a record
  // of the volume class's own size; empty when the volume gives none.
  std::string ShownName(VfsItemId id) {
    std::vector<uint8_t> buffer(std::max<size_t>(size_t(v_.EntryRecordSize()), sizeof(VfsEntryRecord)));
    auto* details = new (buffer.data()) VfsEntryRecord();
    if (!v_.VfsReadEntry(id, *details, kVfsReadComplete, 0).ok) return {};
    return Utf8Of(details->name, WideLength(details->name, kVfsEntryNameMax + 1));
  }

  FsVolume& v_;
  const std::function<void(const VolumeWalkEntry&)>& visit_;
  std::vector<bool> seen_;
  int depth_ = 0;
  bool stopped_ = false;
};

}  // namespace

bool VolumeWalkTree(FsVolume& volume, const std::function<void(const VolumeWalkEntry&)>& visit) {
  if (!volume.InRange(kVfsRootNode) || !VfsSetBusyMode(volume, true)) return false;
  TreeWalk walk(volume, visit);
  walk.Folder(kVfsRootNode, "");
  // The other top-level folders that hold items of the file system.
  const VfsChildArray& top = volume.Row(kVfsVolumeNode).children;
  for (int32_t i = 0; i < top.Count(); ++i) {
    const int32_t node = top.At(i);
    if (node == kVfsRootNode || !VfsNodeHasContent(volume, node)) continue;
    walk.Top(node);
  }
  VfsSetBusyMode(volume, false);
  return true;
}

bool VolumeListsNoFiles(FsVolume& volume) {
  if (!volume.InRange(kVfsRootNode) || !VfsSetBusyMode(volume, true)) return false;
  bool found = false;
  TreeWalk* running = nullptr;
  const std::function<void(const VolumeWalkEntry&)> visit = [&](const VolumeWalkEntry& e) {
    // The file system's own files ("$MFT", "$Extend/...") are no user's.
    if (e.folder || e.path.starts_with(kOwnFilePrefix)) return;
    found = true;
    running->Stop();
  };
  TreeWalk walk(volume, visit);
  running = &walk;
  walk.Folder(kVfsRootNode, "");
  VfsSetBusyMode(volume, false);
  return !found;
}

bool VolumeWalkOpen(FsVolume& volume, VfsItemId id, FileRef& ref) {
  return volume.VolumeReadItemEntry(id, 0, nullptr, 0, &ref, nullptr) && ref.reader && ref.handle;
}

}  // namespace zova

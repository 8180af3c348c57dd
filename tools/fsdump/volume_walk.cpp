#include <algorithm>
#include <set>
#include <vector>

#include "app/volume_open.h"
#include "base/utf.h"
#include "tools/fsdump/fsdump.h"
#include "volume/fixed_folders.h"
#include "volume/fs_descriptor.h"
#include "volume/fs_volume.h"
#include "volume/navigator.h"
#include "volume/recovery_options.h"
#include "volume/volume_tree_walk.h"

namespace zova {
namespace {

constexpr int kUtf8BytesPerUnit = 3;

// The record's name behind its first nameLength units: a stream's suffix.
std::string SuffixOf(const ItemFileRecord& r) {
  const int32_t from = std::clamp<int32_t>(r.nameLength, 0, kItemFileNameMax);
  int32_t end = from;
  while (end < kItemFileNameMax && r.name[end]) ++end;
  std::string out(size_t(end - from) * kUtf8BytesPerUnit + 1, '\0');
  out.resize(size_t(std::max(0, WideToUtf8(r.name + from, out.data(), end - from, int(out.size()) - 1))));
  return out;
}

// Steps the recovery's stream walk of an opened item to its stream n (from
// 0); record (when given) takes that stream's name and size.
bool SeekStream(FsVolume& v, RecoveryOptions& o, int32_t n, ItemFileRecord* record) {
  for (int32_t i = 0; i <= n; ++i)
    if (!v.FsVolumeNextExtraStream(o, i == 0, record)) return false;
  return true;
}

// The named streams of a file as the recovery writes them beside it, each
// an item "PATH:STREAM" that opens that stream's data.
void VisitStreams(FsVolume& v, const VolumeWalkEntry& e, const std::set<std::string>& listed,
                  const std::function<void(DumpItem&&)>& visit) {
  FileRef ref;
  if (!VolumeWalkOpen(v, e.id, ref)) return;
  RecoveryOptions o;
  o.volume = &v;
  o.fileRef = &ref;
  o.selection = kRecoveryAlternateStreams;
  for (int32_t n = 0;; ++n) {
    ItemFileRecord stream = e.record;
    if (!SeekStream(v, o, n, &stream)) break;
    DumpItem item;
    item.state = e.state;
    item.size = stream.size;
    item.path = e.path + SuffixOf(stream);
    if (listed.count(item.path)) continue;  // the assembled tree shows it already
    FsVolume* volume = &v;
    const VfsItemId id = e.id;
    item.open = [volume, id, n](FileRef& out) {
      if (!VolumeWalkOpen(*volume, id, out)) return false;
      RecoveryOptions seek;
      seek.volume = volume;
      seek.fileRef = &out;
      seek.selection = kRecoveryAlternateStreams;
      return SeekStream(*volume, seek, n, nullptr) && volume->FsVolumeOpenExtraStream(seek);
    };
    visit(std::move(item));
  }
  FileRefClose(ref);
}

}  // namespace

bool WalkVolumeTree(DumpVolume& dump, bool all, const std::function<void(DumpItem&&)>& visit) {
  const VolumeMaker make = FsVolumeMakerOf(dump.reader->type);
  if (!make) return false;
  std::unique_ptr<FsVolume> volume = make(*dump.reader);
  if (!volume) return false;
  dump.reader->Navigator().volume = volume.get();
  volume->scanResultIndex = dump.resultIndex;
  // As the shell opens a volume: its root placed before the assembly or
  // the walk reads it; the assembly unattended. A scan result that
  // assembles a virtual file system is opened into it, with what the scan
  // found.
  VolumeEnsureExtraRoot(*volume);
  if (all)
    volume->VolumeAssembleVfs(nullptr, kAssembleUpdate | kAssembleAllFound);
  else if (dump.resultIndex >= 0 && volume->virtualFsSupported)
    volume->VolumeAssembleVfs(nullptr, kAssembleUpdate);
  FsVolume* v = volume.get();
  std::vector<VolumeWalkEntry> files;
  std::set<std::string> listed;
  const bool walked = VolumeWalkTree(*v, [&](const VolumeWalkEntry& e) {
    DumpItem item;
    item.folder = e.folder;
    item.state = e.state;
    item.size = e.record.size;
    item.path = e.path;
    const VfsItemId id = e.id;
    if (!e.folder) item.open = [v, id](FileRef& ref) { return VolumeWalkOpen(*v, id, ref); };
    listed.insert(e.path);
    if (!e.folder && v->altStreamsSupported) files.push_back(e);
    visit(std::move(item));
  });
  for (const VolumeWalkEntry& e : files) VisitStreams(*v, e, listed, visit);
  for (const UnreadItem& u : v->FsVolumeUnreadItems()) {
    DumpItem item;
    item.size = u.count;
    item.path.assign(u.name.begin(), u.name.end());
    item.unread = UnreadItemReason(u);
    visit(std::move(item));
  }
  // The items open their data through the volume: it stays with the
  // reader until fsdump is done with them.
  dump.volume = std::move(volume);
  return walked;
}

}  // namespace zova

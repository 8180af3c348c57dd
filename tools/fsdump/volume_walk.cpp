#include "app/volume_open.h"
#include "tools/fsdump/fsdump.h"
#include "volume/fixed_folders.h"
#include "volume/fs_descriptor.h"
#include "volume/fs_volume.h"
#include "volume/volume_tree_walk.h"

namespace zova {

bool WalkVolumeTree(DumpVolume& dump, bool all, const std::function<void(DumpItem&&)>& visit) {
  const VolumeMaker make = FsVolumeMakerOf(dump.reader->type);
  if (!make) return false;
  std::unique_ptr<FsVolume> volume = make(*dump.reader);
  if (!volume) return false;
  dump.reader->volume = volume.get();
  // As the shell opens a volume: its root placed before the assembly or
  // the walk reads it; the assembly unattended.
  VolumeEnsureExtraRoot(*volume);
  if (all) volume->VolumeAssembleVfs(nullptr, kAssembleUpdate | kAssembleAllFound);
  FsVolume* v = volume.get();
  const bool walked = VolumeWalkTree(*v, [&](const VolumeWalkEntry& e) {
    DumpItem item;
    item.folder = e.folder;
    item.state = e.state;
    item.size = e.record.size;
    item.path = e.path;
    const VfsItemId id = e.id;
    if (!e.folder) item.open = [v, id](FileRef& ref) { return VolumeWalkOpen(*v, id, ref); };
    visit(std::move(item));
  });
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

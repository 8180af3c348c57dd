#include "volume/volume_views.h"

#include "device/run_guarded.h"
#include "volume/vfs_assembly_options.h"

namespace zova {
namespace {

int32_t RunWork(DeviceObject&, void* context) {
  return (*static_cast<const std::function<int32_t()>*>(context))();
}

VolumeViews g_neutral;
VolumeViews* g_views = &g_neutral;

}  // namespace

int32_t VolumeViews::RunGuarded(DeviceObject& device, const std::function<int32_t()>& work, Progress**) {
  return DevRunGuarded(device, RunWork, const_cast<std::function<int32_t()>*>(&work));
}

// Without a dialog the volume is assembled as the quick question would.
bool VolumeViews::OpenVolumeModeDialog(void*, VfsAssemblyOptions& options, uint32_t) {
  options.quickAssembly = 1;
  return true;
}

VolumeViews& Views() { return *g_views; }

void SetVolumeViews(VolumeViews* views) { g_views = views ? views : &g_neutral; }

}  // namespace zova

// Real FAT images opened as the partitions dialog opens them: the FAT
// module's probe of the boot sector, the module's reader and the FAT volume
// made by the shell, shown in the volume's panels; and the volumes that the
// lost-partition search finds behind a wiped MBR, which open with the same
// trees as on the intact disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/close_devices.h"
#include "app/device_release.h"
#include "app/editor_commands.h"
#include "app/file_systems.h"
#include "app/language.h"
#include "app/main_window.h"
#include "app/settings_test_support.h"
#include "app/shell_settings.h"
#include "app/shell_test_support.h"
#include "app/shell_volume_test_support.h"
#include "app/startup.h"
#include "app/volume_open.h"
#include "app/volume_services.h"
#include "device/device.h"
#include "device/device_layer_test_support.h"
#include "device/test_open_device.h"
#include "editor/ui/cluster_map_window.h"
#include "fs/fat/fat_facts.h"
#include "fs/fat/fat_image_test_support.h"
#include "partition/memory_disk.h"
#include "partition/rebuild.h"
#include "partition/search.h"
#include "ui/dialog_test_support.h"
#include "ui/multi_panel.h"
#include "ui/op_stack.h"
#include "volume/cluster_map.h"
#include "volume/fs_descriptor.h"
#include "volume/fs_volume.h"
#include "volume/navigator.h"
#include "volume/volume_tree_walk.h"

namespace zova {
namespace {

using test::UnpackedImage;

// The module's probe of the boot record at a byte position fills its
// parameters, as the partition list's check does.
bool ProbeAt(DeviceObject& device, FsTypeCode type, int64_t position) {
  FsModule* module = FsModuleOf(type);
  if (!module) return false;
  std::vector<uint8_t> boot(512);
  if (DevReadWrite(device, boot.data(), 512, position, nullptr, kIoNone, 0) != kDevOk) return false;
  VolumeProbe probe;
  return module->ProbeBootRecord(boot.data(), 512, module->params, probe, kProbeSlotPrimary, 512, position, kDevOk);
}

class FatVolumeOpenTest : public test::ShellImageTest {
 protected:
  FatVolumeOpenTest() : ShellImageTest("local/fat16.img.xz") {}
};

TEST_F(FatVolumeOpenTest, APartitionOpensWithItsRootListedWithDeletedItems) {
  ASSERT_TRUE(device);
  ASSERT_TRUE(ProbeAt(*device, kFsFat, 0));
  ASSERT_TRUE(OpenVolumeFromModule(main, main, *device, kFsFat, kVolumeOpenOrdinary, -1, false, false, false, false));
  FsVolume* volume = CurrentVolumeObject();
  ASSERT_NE(volume, nullptr);
  const std::vector<std::string> rows = Screen();
  for (const char* name : {"README.TXT", "docs", "deleted", "A long file name"})
    EXPECT_GE(FindRow(rows, name), 0) << name;
  // Opening the deleted folder lists its deleted files too.
  std::vector<std::string> paths;
  ASSERT_TRUE(VolumeWalkTree(*volume, [&](const VolumeWalkEntry& e) {
    paths.push_back(std::string(1, e.state) + " " + e.path);
  }));
  EXPECT_NE(std::find(paths.begin(), paths.end(), "* /deleted/deleted-file.txt"), paths.end());
  EXPECT_NE(std::find(paths.begin(), paths.end(), "* /deleted/old folder/_nner.txt"), paths.end());
}

// The shell keeps the parameters the volume reads by, as it describes
// itself, not whatever the module's record holds by then.
TEST_F(FatVolumeOpenTest, TheShellKeepsTheParametersTheVolumeDescribes) {
  ASSERT_TRUE(device);
  ASSERT_TRUE(ProbeAt(*device, kFsFat, 0));
  FsModule& module = *FsModuleOf(kFsFat);
  std::unique_ptr<FsReader> reader = FsModuleCreateReader(module, *device, module.params);
  ASSERT_TRUE(reader);
  const FatParams opened = *static_cast<const FatParams*>(module.params);
  static_cast<FatParams*>(module.params)->volumeStart = 512 * 63;  // a later probe elsewhere
  ASSERT_TRUE(CreateVolumeView(main, main, std::move(reader), kVolumeOpenOrdinary, -1, false));
  const SavedParams& kept = TheCurrentVolume().params;
  EXPECT_EQ(kept.type, kFsFat);
  ASSERT_EQ(kept.data.size(), sizeof(FatParams));
  FatParams saved;
  std::memcpy(&saved, kept.data.data(), sizeof saved);
  EXPECT_EQ(saved.volumeStart, opened.volumeStart);
  EXPECT_EQ(saved.totalSectors, opened.totalSectors);
}

// The volume's tab closed as Ctrl+F4 closes it, with the question answered
// Yes: the volume goes, and the device with it, since nothing else shows it.
TEST_F(FatVolumeOpenTest, ClosingTheVolumesTabReleasesTheVolumeAndTheDevice) {
  DeviceDescriptor d;
  d.interface = DevInterface::Bios;
  d.accessMethod = DevAccessMethod::BiosExtended;
  d.backendUnit = 0x80;
  d.isPhysicalDevice = 1;
  d.geometry = device->geometry;
  d.identification = device->descriptor.identification;
  device.reset();
  DeviceObject* opened = ShellDeviceOpen(d);
  ASSERT_NE(opened, nullptr);
  ASSERT_TRUE(ProbeAt(*opened, kFsFat, 0));
  ASSERT_TRUE(OpenVolumeFromModule(main, main, *opened, kFsFat, kVolumeOpenOrdinary, -1, false, false, false, false));
  ASSERT_NE(CurrentVolumeObject(), nullptr);
  MultiPanelWindow* window = DesktopActiveWindowEx(main, false);
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(window->device, opened);
  ASSERT_EQ(ShellDeviceCount(), 1);
  PostKey(kKeyEnter);  // "Yes"
  CloseWindowCommand(main, window);
  EXPECT_EQ(CurrentVolumeObject(), nullptr);
  EXPECT_EQ(ShellDeviceCount(), 0);
  EXPECT_EQ(main->windowCount, 0);
}

// "Cluster Map" opens the map window on the volume's map; Enter on a file
// follows into the editor on the file's data at the cluster, and Back
// returns to the map; "Update Cluster Map" builds again first.
TEST_F(FatVolumeOpenTest, TheClusterMapOpensInItsWindowAndEnterFollowsIntoTheFile) {
  ASSERT_TRUE(device);
  ASSERT_TRUE(ProbeAt(*device, kFsFat, 0));
  ASSERT_TRUE(OpenVolumeFromModule(main, main, *device, kFsFat, kVolumeOpenOrdinary, -1, false, false, false, false));
  FsVolume* volume = CurrentVolumeObject();
  ASSERT_NE(volume, nullptr);
  volume->mapCategories = kCategoryNormal;
  FsViewCreateClusterMap(*volume);
  auto routeAll = [] {
    UiEvent e;
    int32_t none = 0;
    for (int guard = 0; guard < 1000 && EventWait(&e, 0xFFFF, false, &none); ++guard) UiRouteEvent(e);
  };
  EXPECT_EQ(ClusterMapGlyphs(), Shell().clusterMapChars) << "\"charclustermap=\" reaches the map";
  ClusterMapCommand(main, false);
  routeAll();
  MultiPanelWindow* host = DesktopActiveWindowEx(main, false);
  ASSERT_NE(host, nullptr);
  auto* map = dynamic_cast<ClusterMapWindow*>(MultiPanelFindPanelByKind(host, kPanelKindClusterMap));
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->mapView->cellCount, 8145) << "fsstat: clusters 2 - 8144";
  int64_t cluster = 345;  // fragmented.bin's second fragment
  ViewHandleCommand<kCmdClusterMapGoto>(map, &cluster);
  ASSERT_TRUE(map->mapView->fileOpen);
  ASSERT_TRUE(ClusterMapEnter(map->mapView, false));
  EXPECT_FALSE(FileRefNamesObject(map->target)) << "the volume showed the file in its panel";
  ASSERT_TRUE(ClusterMapEnter(map->mapView, true));
  routeAll();
  auto* editor = dynamic_cast<ObjectEditorWindow*>(MultiPanelFindPanelByKind(host, kPanelKindEditor));
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(MultiPanelFindPanelByKind(host, kPanelKindClusterMap), nullptr) << "the editor took the map's history";
  EXPECT_EQ(EditorViewCursorFileOffset(editor->view), 4 * 1024) << "vcn 4 of fragmented.bin";
  EditorStepCommand(main, true, false);
  routeAll();
  map = dynamic_cast<ClusterMapWindow*>(MultiPanelFindPanelByKind(host, kPanelKindClusterMap));
  ASSERT_NE(map, nullptr) << "back to the map";
  EXPECT_EQ(map->mapView->cursorCluster, 345);
  EXPECT_EQ(MultiPanelFindPanelByKind(host, kPanelKindEditor), nullptr);

  // Update Cluster Map builds again (its options box taken as it stands)
  // and brings the same window back; Esc at the box builds nothing.
  PostKey(kKeyEnter);
  ClusterMapCommand(main, true);
  routeAll();
  EXPECT_TRUE(volume->FsViewHasClusterMap());
  EXPECT_EQ(MultiPanelFindPanelByKind(host, kPanelKindClusterMap), map) << "the open window is activated";
  EXPECT_EQ(map->mapView->cellCount, 8145);
  FsViewFreeClusterMap(*volume, true);
  PostKey(kKeyEsc);
  ClusterMapCommand(main, true);
  routeAll();
  EXPECT_FALSE(volume->FsViewHasClusterMap());
}

// The volume of fat16.img opened, for the editor commands of the main menu.
class FatEditorCommandsTest : public FatVolumeOpenTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(device);
    ASSERT_TRUE(ProbeAt(*device, kFsFat, 0));
    ASSERT_TRUE(
        OpenVolumeFromModule(main, main, *device, kFsFat, kVolumeOpenOrdinary, -1, false, false, false, false));
  }
  static void RouteAll() {
    UiEvent e;
    int32_t none = 0;
    for (int guard = 0; guard < 1000 && EventWait(&e, 0xFFFF, false, &none); ++guard) UiRouteEvent(e);
  }
  // The number box's decimal field replaced by text, then OK.
  static void TypeNumber(const char* text) {
    constexpr uint16_t kKeyEnd = 0x4F00, kKeyBackspace = 0x0E00;
    PostKey(kKeyEnd);
    for (int i = 0; i < 24; ++i) PostKey(kKeyBackspace);
    PostText(text);
    PostKey(kKeyEnter);
  }
  ObjectEditorWindow* Editor() {
    MultiPanelWindow* host = DesktopActiveWindowEx(main, false);
    return host ? dynamic_cast<ObjectEditorWindow*>(MultiPanelFindPanelByKind(host, kPanelKindEditor)) : nullptr;
  }
};

TEST_F(FatEditorCommandsTest, BootSectorShowsTheVolumesBootRecord) {
  BootSectorCommand(main, device.get());
  RouteAll();
  ObjectEditorWindow* editor = Editor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->view->viewMode, 8) << "the FAT12/16 boot record";
  EXPECT_EQ(editor->cursorDevicePosition / 512, 0) << "in the volume's first sector";
}

// "&Root Directory": the FAT reader names the directory view by its
// requested type alone.
TEST_F(FatEditorCommandsTest, AReadersRequestOpensInTheViewItAsksFor) {
  CurrentVolume& current = TheCurrentVolume();
  ASSERT_TRUE(current.reader);
  current.reader->Navigator().editorFile = &current.editorRequest;
  current.reader->Navigator().OpenStartObject();
  ASSERT_EQ(current.editorRequest.viewMode, 0);
  ASSERT_TRUE(OpenEditorRequest(main, current.editorRequest, false));
  RouteAll();
  ObjectEditorWindow* editor = Editor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->view->viewMode, 13) << "the FAT directory view";
  EXPECT_EQ(editor->cursorDevicePosition / 512, 66) << "fsstat: the root directory at 66";
  EXPECT_FALSE(FileRefNamesObject(current.editorRequest)) << "the handle went to the editor";
}

TEST_F(FatEditorCommandsTest, GotoVolumeSectorBeyondTheVolumeGoesToItsLastSector) {
  TypeNumber("99999");
  GotoSectorCommand(main);
  RouteAll();
  ObjectEditorWindow* editor = Editor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->cursorDevicePosition, 16383 * 512) << "fsstat: 0 - 16383";
  TypeNumber("66");
  GotoSectorCommand(main);
  RouteAll();
  ASSERT_NE(Editor(), nullptr);
  EXPECT_EQ(Editor()->cursorDevicePosition, 66 * 512) << "the root directory's first sector";
}

TEST_F(FatEditorCommandsTest, GotoClusterAsksAgainOutsideItsRangeThenShowsTheCluster) {
  TypeNumber("8145");  // past the last cluster, 8144
  TypeNumber("3");
  GotoClusterCommand(main);
  RouteAll();
  ObjectEditorWindow* editor = Editor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->cursorDevicePosition, (98 + 2) * 512) << "cluster 2 at sector 98, two sectors a cluster";
}

TEST_F(FatEditorCommandsTest, GotoClusterInTheClusterMapMovesItsCursor) {
  FsVolume* volume = CurrentVolumeObject();
  ASSERT_NE(volume, nullptr);
  volume->mapCategories = kCategoryNormal;
  FsViewCreateClusterMap(*volume);
  ClusterMapCommand(main, false);
  RouteAll();
  MultiPanelWindow* host = DesktopActiveWindowEx(main, false);
  ASSERT_NE(host, nullptr);
  auto* map = dynamic_cast<ClusterMapWindow*>(MultiPanelFindPanelByKind(host, kPanelKindClusterMap));
  ASSERT_NE(map, nullptr);
  TypeNumber("345");
  GotoClusterCommand(main);
  EXPECT_EQ(map->mapView->cursorCluster, 345);
  EXPECT_EQ(Editor(), nullptr) << "the map shows it; no editor opens";
  FsViewFreeClusterMap(*volume, true);
}

TEST_F(FatEditorCommandsTest, SearchesGoToTheEditorWhichOpensFirstUnlessThereIsNothingToRepeat) {
  DeviceDescriptor d = device->descriptor;
  DeviceObject* opened = ShellDeviceOpen(d);
  ASSERT_NE(opened, nullptr);
  SearchCommand(main, 0x12A3, opened);
  RouteAll();
  EXPECT_EQ(Editor(), nullptr) << "Search Again of special sectors without an editor";
  SearchCommand(main, 0x12A0, opened);
  ObjectEditorWindow* editor = Editor();
  ASSERT_NE(editor, nullptr) << "the device's sectors opened";
  bool asked = false;
  for (int i = 0; i < EventQueueCount(); ++i) {
    const UiEvent* e = EventQueueSlot(i);
    asked |= e->kind == kEventCommand && e->code() == 0x12A0 && e->target() == editor;
  }
  EXPECT_TRUE(asked) << "Search for String in Object... goes to the editor";
  Drain();
}

// The sectors and types of the FAT volumes of mbr-disk.
struct FatPartition {
  int64_t sector;
  FsTypeCode type;
};
constexpr FatPartition kFatPartitions[] = {{2048, kFsFat}, {55296, kFsExfat}};

// The tree in the form test::FlsItems gives fls's listing.
std::vector<std::string> TreeAt(DeviceObject& device, FsTypeCode type, int64_t sector) {
  std::vector<std::string> out;
  if (!ProbeAt(device, type, sector * 512)) return out;
  std::unique_ptr<FsReader> reader = FsModuleCreateReader(*FsModuleOf(type), device, FsModuleOf(type)->params);
  if (!reader) return out;
  std::unique_ptr<FsVolume> volume = FsVolumeMakerOf(type)(*reader);
  if (!volume) return out;
  VolumeWalkTree(*volume, [&](const VolumeWalkEntry& e) {
    if (e.path.rfind("/$MetaData", 0) == 0) return;
    out.push_back(std::string(e.folder ? "d " : "r ") + (e.state == '-' ? "" : "* ") + e.path.substr(1));
  });
  volume.reset();
  std::sort(out.begin(), out.end());
  return out;
}

class LostFatVolumes : public UnpackedImage, public DialogRunTest {
 protected:
  LostFatVolumes() : UnpackedImage("local/mbr-disk-table-wiped.img.xz"), DialogRunTest({"--disk", path_}) {
    InstallFileSystems();
  }

  test::DeviceLayerUp layer{m.machine()};
};

TEST_F(LostFatVolumes, TheVolumesFoundBehindAWipedMbrOpenWithTheIntactDisksTrees) {
  test::MemoryDisk disk(test::ReadBytes(path_));
  PartitionList& list = *DevEnsurePartList(disk);
  uint8_t abort = 0;
  PartListRebuild(list, false, abort);
  list.model.requestedMode = kSearchExtended;
  PartListSearch(list, kSearchExtended, true, abort);
  ASSERT_FALSE(abort);
  test::DevicePtr device = test::OpenBiosDisk(0x80);
  ASSERT_TRUE(device);
  for (const FatPartition& p : kFatPartitions) {
    SCOPED_TRACE(p.sector);
    const bool found = std::any_of(list.model.records.begin(), list.model.records.end(), [&](const PartitionRecord& r) {
      return PartHasVolume(r) && r.start == p.sector * 512 && r.volume.match.fsType == p.type;
    });
    ASSERT_TRUE(found);
    std::vector<std::string> listed =
        test::FlsItems(test::ListingSectionAt("local/mbr-disk.fls.txt", p.sector).text);
    std::sort(listed.begin(), listed.end());
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(TreeAt(*device, p.type, p.sector), listed);
  }
}

}  // namespace
}  // namespace zova

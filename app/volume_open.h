#pragma once
// The shell's side of an opened volume: opening a partition through its
// file system's module, making the volume the current one, showing its
// directory tree and file panels in the tab window of its device, and
// closing it again. At most one volume is current; opening another closes
// it first, and a device's volume is closed before the device.
#include <array>
#include <cstdint>
#include <memory>

#include "partition/fs_type.h"
#include "volume/file_ref.h"
#include "volume/fs_module.h"

namespace zova {

class FsReader;
class FsVolume;
class MainWindow;
class MultiPanelWindow;
class PanelWindow;
class View;
struct DeviceObject;

// Open modes of the current volume.
constexpr int32_t kVolumeOpenOrdinary = 0;
constexpr int32_t kVolumeOpenFromScanResult = 4;
// Opened from a scan result (also after a scan answer).
bool OpenedFromScanResult(int32_t openMode);

struct CurrentVolume {
  std::unique_ptr<FsReader> reader;  // outlives the volume
  std::unique_ptr<FsVolume> volume;
  int32_t openMode = kVolumeOpenOrdinary;
  SavedParams params;  // the module parameters it was opened with
  FileRef editorRequest;  // what the disk editor opens next
};
CurrentVolume& TheCurrentVolume();
FsVolume* CurrentVolumeObject();

// What a tab window is wanted for: the volume's panels, a cluster map, the
// editor, or anything (the panels are not asked about).
constexpr int32_t kPanelWindowVolume = 0;
constexpr int32_t kPanelWindowClusterMap = 1;
constexpr int32_t kPanelWindowEditor = 2;
constexpr int32_t kPanelWindowAny = 3;

// A tab window of the device (found and activated, or new) for the mode;
// the volume, when given, becomes its binding. A window found is asked
// first: all its panels for the volume's panels, the editor's for the
// editor. Null when a panel refuses, unless force, which makes a new one
// then.
MultiPanelWindow* GetPanelWindowFor(MainWindow* app, View* owner, DeviceObject* device, FsVolume* volume, int32_t mode,
                                    bool force);

bool OpenVolumeFromModule(MainWindow* app, View* owner, DeviceObject& device, FsTypeCode type, int32_t mode,
                          int32_t resultIndex, bool scanAsked, bool editParams, bool reuse, bool assemble);
// False when no volume class exists for the reader's type.
bool CreateVolumeView(MainWindow* app, View* owner, std::unique_ptr<FsReader> reader, int32_t mode,
                      int32_t resultIndex, bool assemble);
// A scan's raw result: the current volume closed with the question, then the
// device's "[$Raw Files by Signatures]" over a reader of the whole device,
// assembled from the scan. False when the current volume stays.
bool OpenRawSignaturesVolume(MainWindow* app, View* owner, DeviceObject& device);
// Makes the volume current and shows it (or asks for its assembly).
void AttachVolume(MainWindow* app, View* owner, std::unique_ptr<FsReader> reader, std::unique_ptr<FsVolume> volume,
                  int32_t mode, bool assemble);
void ShowVolumePanels(MainWindow* app, View* owner, bool keepLayout);
// True when no volume is current afterwards. Asking, a scan of the volume
// is offered for saving; its results are released with releaseScan, else
// the scan is the whole device's again.
bool CloseVolume(MainWindow* app, bool ask, bool keepWindows, bool releaseScan);
// The current volume keeps its window while a Full Scan reads its range:
// its views are closed and its entries unavailable until reassembled.
void VolumeReleaseForScan(FsVolume& volume);
bool VolumeReleasedForScan(const FsVolume& volume);
// The current volume lies on the device and is not released for a scan.
bool VolumeOpenOnDevice(const DeviceObject* device);
// The device's scan belongs to the current volume, not released for it.
bool ScanOfCurrentVolume(const DeviceObject* device);
bool CloseCurrentVolume(MainWindow* app, bool ask, bool keepWindows);
// A panel of the active window closes: the volume's tree closes the volume
// (asking); any other panel goes, or its device when nothing else shows it.
void ClosePanel(MainWindow* app, PanelWindow* panel);
// "Reopen Volume Parameters...": the current volume's module takes back the
// parameters it was opened with, and the volume opens again through its
// parameters dialog.
void ReopenVolumeParams(MainWindow* app, View* owner);
// Before a device closes: its volume goes first.
void CloseVolumeOfDevice(const DeviceObject* device);
// A volume named by a chosen log file: its module takes the parameters.
FsVolume* OpenVolumeRecord(MainWindow* app, DeviceObject& device, const SavedParams& record);

}  // namespace zova

#pragma once
// The shell's side of the device scan: the Full Scan command (from the
// menu, the partitions dialog, a volume panel or a stored request), the
// opening of the result the user chose, the shell's answers to the scan
// (its current volume, the device's partition list) and the keeping of a
// scan state that an open volume still reads.
#include <cstdint>

namespace zova {

class DeviceScanState;
class MainWindow;
class VfsTree;
class View;
struct DeviceObject;

// Scan modes of FullScanCommand besides DevScanPrepare's flags.
constexpr uint32_t kFullScanKeepResults = 0x10;

// A Full Scan of the device (null: the current one) from first to second
// (byte positions; first -1: the whole device) for the kinds (0: chosen
// from the partitions), or the scan continued from a log (logName). With a
// volume the scan is the volume's and shows in the volume's window. True
// when the scan ran or its panel is shown.
bool FullScanCommand(MainWindow* app, View* owner, DeviceObject* device, const VfsTree* volume, int64_t first,
                     int64_t second, uint32_t kinds, uint32_t mode, const char16_t* logName);
// A calculation view: a composite device made for the RAID calculation.
bool IsRaidCalculationView(const DeviceObject& device);
// With "volpopupdialogs=" on, a calculation view goes on with its
// calculation; false otherwise.
bool RaidCalculationCheck(MainWindow* app, DeviceObject* device);
// Opens the focused result of the device's scan as its module prepared it;
// a RAID configuration opens as a virtual RAID (edited first when the state
// asks for its parameters). reopen: the window was paused, so a calculation
// that opens nothing starts again.
bool OpenScanResult(MainWindow* app, View* owner, DeviceObject& device, DeviceScanState& state, bool reopen);
// "The volume lists no files." when the current volume shows none of the
// user's files.
void SayWhenVolumeListsNoFiles(View* owner);
// Before a scan without a state (or with one of the whole device): the
// current volume on the device that the scan is for (the given one, else
// the scan's own) is released for the rescan after "All volume panels and
// objects will be closed."; another one closes after the usual question.
bool ConfirmCloseVolumeForScan(MainWindow* app, View* owner, DeviceObject& device, const VfsTree* volume);
// A volume's own scan that finished offers the volume's assembly from its
// results, unless the volume shows them already.
void OfferVirtualFs(MainWindow* app, DeviceObject& device);
// "Load Scan Log...": a log chosen and its scan continued.
bool LoadScanLogCommand(MainWindow* app, View* owner, DeviceObject* device);
// Message 12545 and a busy scan: the device is released for the scan (its
// current volume closed after the question, its unapplied changes settled).
bool PrepareDeviceForScan(MainWindow* app, View* owner, DeviceObject* device);

// Installs the shell's answers to the controller and the log loader.
void InstallShellScanUi();
// Frees the scan states kept for volumes that are no longer open.
void ReleaseAdoptedScanStates();

}  // namespace zova

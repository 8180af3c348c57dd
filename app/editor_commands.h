#pragma once
// The shell's side of the disk editor: opening an object in the editor
// panel of its device's tab, stepping a window back and forth through its
// history, and the editor commands of the main menu.
#include <cstdint>

namespace zova {

class MainWindow;
class MultiPanelWindow;
class ObjectEditorWindow;
class PanelWindow;
struct DeviceObject;
struct FileRef;
struct SectorOpenRequest;
struct BootOpenRequest;

// Opens the object in a new editor window; its handle passes to the
// window's history, and is closed when the object cannot be shown.
// followed: a link of the active editor window named it, which then keeps
// its history, so Back returns.
bool OpenEditorObject(MainWindow* app, const FileRef& object, bool followed);
// "&Physical Sectors...", "Editor" and "&Boot Sector": the whole device in
// the editor at the current editor position.
void PhysicalSectorsCommand(MainWindow* app, DeviceObject* device);
// The whole device from its first sector in the editor slot of the window
// (an editor there is replaced, another panel must agree to go); the focus
// moves to it only with activate. Null when it cannot be shown.
PanelWindow* OpenDeviceInEditorSlot(DeviceObject& device, MultiPanelWindow* host, bool activate);
// "P&artitions Table": the whole device in the view of its partitioning
// (the partition list's, else GPT from 2^32 sectors on, else MBR).
void PartitionsTableCommand(MainWindow* app, DeviceObject* device);
// Opens the object a reader or a view put into the request, which is left
// empty; the handle passes to the editor or is closed.
bool OpenEditorRequest(MainWindow* app, FileRef& request, bool followed);
// "&Boot Sector": the current volume's boot record when the volume is on
// the device, else the device's sectors at the current editor position.
void BootSectorCommand(MainWindow* app, DeviceObject* device);
// The main menu's searches (kCmdSearchString to kCmdSearchSpecialAgain) go to the active editor window;
// without one the device's sectors open in the editor first, except for the
// repeated special-sector search, which has nothing to repeat then.
void SearchCommand(MainWindow* app, uint16_t command, DeviceObject* device);
// "Volume &Sector..." and "Volume &Cluster...": the place asked for in the
// current volume, in the editor (a cluster map window that is active is
// told the cluster instead).
void GotoSectorCommand(MainWindow* app);
// Lets the editor's go-to commands on a device's raw sectors reach the
// volume open on that device.
void InstallEditorSectorOwners();
void GotoClusterCommand(MainWindow* app);
// A structure view's or a search's request: the device's sectors from its
// first LBA in the editor, the cursor at the requested sector and
// displacement, in the request's view mode. False for a request without a
// mode or a device the shell knows.
bool OpenSectorRequest(MainWindow* app, const SectorOpenRequest& request);
// Enter in the boot-sector view: the first file-system module that takes
// the block for a boot record of the view's kind opens its volume; false
// when none does or the block is shorter than a sector.
bool OpenVolumeAtBootRecord(MainWindow* app, const BootOpenRequest& request);
// The active object editor window when it shows this device, else null.
ObjectEditorWindow* CurrentEditorWindow(MainWindow* app, DeviceObject* device);
// The device byte position of the active editor window when it shows this
// device, else -1.
int64_t CurrentEditorPosition(MainWindow* app, DeviceObject* device);
// Steps the active editor window's history; byLastMove: back to the other
// of the last two places.
void EditorStepCommand(MainWindow* app, bool byLastMove, bool forward);
// Cluster Map (update false) and Update Cluster Map (true): the map is
// built first when asked or missing — the build posts Cluster Map after it
// — then the device's cluster map window is activated or opened.
void ClusterMapCommand(MainWindow* app, bool update);
// The editor panels of a window go before its device does.
void CloseEditorPanels(MultiPanelWindow* window);

}  // namespace zova

#pragma once
// The searches of the object editor window: "Search for String" (the
// dialog that takes the pattern, the search from the cursor that moves the
// cursor to the match) and "Search for Special Sector" (a walk over the
// device that hands the sector found to the shell).
#include <cstdint>

#include "base/command_ids.h"

namespace zova {

class ObjectEditorWindow;
class View;
struct DeviceObject;
struct SectorOpenRequest;

// True when the user confirmed a usable pattern; textLength: the text
// field's characters.
bool SearchStringRun(View* owner, int32_t textLength);
// Command 4768.
void ObjectEditorWindowSearchString(ObjectEditorWindow* window, View* owner);
// Command 4770: the kinds and direction, then the walk.
void ObjectEditorWindowSearchSpecial(ObjectEditorWindow* window, View* owner);
// The last special-sector search from the cursor's sector; a hit goes to
// the shell with message 8227.
void ObjectEditorWindowSearchSpecialAgain(ObjectEditorWindow* window, View* owner);
// The walk under the device's runner; "Sector not found." when it ends
// without a hit and was not stopped. False also when the device is busy.
bool SearchSpecialSector(View* owner, DeviceObject& device, uint32_t kinds, SectorOpenRequest& request, bool backward,
                         int64_t startSector);
// Commands 4769 and 4771: the last search again from the cursor; 4771
// before any search is the special-sector search.
void ObjectEditorWindowSearchAgain(ObjectEditorWindow* window, View* owner);
// The object offset of the match, -1 none.
int64_t ObjectEditorWindowStartSearch(ObjectEditorWindow* window, View* owner);

}  // namespace zova

#pragma once
// What the readers share with the disk editor, which sits above them: the
// view mode that an editor file opened by a reader takes, and the requests
// the editor's own views hand to a navigator when a link is followed (a
// file system's views hand theirs from its own folder).
#include <cstdint>

namespace zova {

struct FileRef;

constexpr uint8_t kEditorViewHexDump = 3;
// The template view, whose file names the built-in type it was asked for.
constexpr int32_t kEditorViewTemplate = 20;

// The editor's program-wide default view mode; hex dump until the editor
// sets another.
uint8_t& EditorDefaultViewMode();

// The editor's user templates for its built-in view types: the loaded
// template that stands for a type, -1 none. The editor installs the lookup;
// until then no template is loaded.
using EditorTemplateLookup = int32_t (*)(int32_t viewType);
void SetEditorTemplateLookup(EditorTemplateLookup lookup);
int32_t EditorTemplateForViewType(int32_t viewType);

// What lies at a file offset of the object (commands 13072 and 5185).
struct FileOffsetRequest {
  FileRef* file = nullptr;
  int32_t spare = 0;
  int64_t offset = 0;
};

// A file-record or attribute link of the template view (commands 13329 and
// 13345): the view's modes, its file and block, and where the link points.
// data holds the block as the view shows it (edits not yet written back
// included); value is the link's offset inside it.
struct TemplateRecordLinkRequest {
  int32_t viewMode = 0;
  int32_t requestedType = 0;
  FileRef* file = nullptr;
  int64_t block = 0;
  int64_t blockOffset = 0;
  int32_t blockLength = 0;
  int64_t blockDeviceOffset = -1;
  int64_t valueDeviceOffset = -1;
  const uint8_t* data = nullptr;
  int32_t value = 0;
};

}  // namespace zova

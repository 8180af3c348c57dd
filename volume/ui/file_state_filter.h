#pragma once
// The compact file-state filter that dialogs embed: three check-box rows
// ("non-removed", "removed", "by signatures (Raw)") bound to a state bit set,
// with the state glyphs of each row's columns beside them, which toggle one
// column each. The owner's command hook passes every command through
// FileStateFilterKey; the command the owner gives opens the detailed
// "Choose File Categories" dialog.
#include <cstdint>
#include <memory>

#include "ui/cluster.h"
#include "ui/dialog.h"
#include "volume/display_flags.h"
#include "volume/file_categories.h"

namespace zova {

class FileStateFilter;

constexpr int32_t kGlyphTextBytes = kGlyphChars + 1;

// The three rows, bound to the owner's data record: its data is the state
// bit set; loading a record makes the states the default ones.
class FileStateCluster : public Cluster {
 public:
  FileStateCluster(const Rect& bounds, FileStateFilter* filter);
  void GetData(void* record) override;
  void SetData(const void* record) override;

  FileStateFilter* filter;
};

// One column's glyph: a one-item command cluster whose mark cells are the
// glyph (" - " when the column is not chosen); a press posts its command.
class StateGlyphToggle : public Cluster {
 public:
  StateGlyphToggle(const Rect& bounds, const ClusterCommand* item);
  // The glyph shows the state; no check mark replaces its middle character.
  int ItemState(int32_t item) override;
};

class FileStateFilter {
 public:
  FileStateFilter() = default;
  FileStateFilter(const FileStateFilter&) = delete;
  FileStateFilter& operator=(const FileStateFilter&) = delete;

  FileStateModel model;
  FileStateCluster* group = nullptr;  // owned by the owner dialog
  uint16_t commandBase = 0;
  uint16_t firstGlyphCommand = 0;
  uint16_t glyphToggleCommand = 0;
  StateGlyphToggle* glyphs[kFilterRows][kFilterColumns] = {};
  char glyphTexts[kFilterRows][kFilterColumns][kGlyphTextBytes] = {};
  ClusterCommand glyphItems[kFilterRows][kFilterColumns] = {};
  const void* rowTexts[kFilterRows + 2] = {};  // the group's text list
};

// Builds the filter's controls inside the owner: the glyph columns five
// cells wide at the left of the bounds, the rows ten cells to the right.
std::unique_ptr<FileStateFilter> FileStateFilterCreate(Dialog* owner, const Rect& bounds, uint16_t commandBase);
// The columns the filter's controls take: the glyphs and the widest row.
int32_t FileStateFilterWidth();
void FileStateFilterEnable(FileStateFilter& filter, bool enable);
void FileStateFilterSetMask(FileStateFilter& filter, uint32_t mask);
uint32_t FileStateFilterStates(const FileStateFilter& filter);
void FileStateFilterSetStates(FileStateFilter& filter, uint32_t states, bool asDefault);
// True when the command was the filter's.
bool FileStateFilterKey(FileStateFilter& filter, Dialog* dialog, uint16_t command, uintptr_t info);

}  // namespace zova

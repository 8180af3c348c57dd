#pragma once
// The user interface's side as the volume tests see it: views that record
// what the volume posts, sends, broadcasts and asks, and panels that hold a
// list of rows and the search results given to them.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/format.h"
#include "volume/fs_volume.h"
#include "volume/recovery_options.h"
#include "volume/vfs_marks.h"
#include "volume/volume_panel.h"
#include "volume/folder_search.h"
#include "volume/volume_views.h"

namespace zova::test {

class FakePanel : public FilePanel {
 public:
  FakePanel(VolumePanel& owner, int32_t panelKind, void* window = nullptr) : window_(window) {
    volume = &owner;
    kind = panelKind;
    isTree = panelKind == kPanelKindDirTree;
    if (!isTree) listingCursor = owner.VolumeCursorCreate();
  }
  // As a panel window does, the volume forgets a panel that goes.
  ~FakePanel() override {
    if (volume->search.panel == this) volume->search.panel = nullptr;
    if (volume->lastSearchPanel == this) volume->lastSearchPanel = nullptr;
    if (volume->options.resultPanel == this) volume->options.resultPanel = nullptr;
  }

  void* HostWindow() const override { return window_; }
  int32_t PanelCurrentItem() const override { return listed; }
  bool PanelHasCurrentItem() const override { return searchMode || (listed != 0 && listed != -1); }
  // Row 0 is the up row of a folder other than the root.
  int32_t PanelItemKind(int32_t row) override {
    if (PanelHasCurrentItem() && !searchMode) {
      if (row == 0) return VfsNodeMarkKind(*volume, listed);
      --row;
    }
    if (row < 0 || size_t(row) >= rows.size()) return kPanelNoItem;
    return VfsItemMarkKind(*volume, rows[size_t(row)]);
  }
  bool PanelItemRef(bool, VfsItemId item) override {
    listed = item.node;
    return true;
  }
  void PanelGotoItem(VfsItemId item) override { listed = item.node; }
  bool PanelForEachItem(const std::function<bool(VfsItemId)>& visit) override {
    if (isTree) return false;
    for (VfsItemId id : rows)
      if (!visit(id)) break;
    return true;
  }
  bool PanelFindNode(VfsItemId item) override {
    if (int32_t(results.size()) >= resultLimit) return false;
    results.push_back(item);
    return true;
  }
  void PanelShowSearchResults(int32_t node, RecoveryOptions& options) override {
    searchMode = true;
    options.resultPanel = this;
    FolderSearchStart(volume->search, node, options);
    searchRunning = true;
  }
  bool PanelRefreshAfterScan(bool active) override {
    FolderSearch& s = volume->search;
    if (s.resultsAdded && (s.refreshDue || !active)) {
      s.resultsAdded = false;
      s.refreshDue = false;
      ++refreshes;
    }
    if (!active && !s.resultsAdded) searchRunning = false;
    return active;
  }
  bool PanelCloseSearch(bool) override {
    searchMode = false;
    return true;
  }
  void Raise() override { ++raised; }

  int32_t listed = kVfsRootNode;
  std::vector<VfsItemId> rows;
  std::vector<VfsItemId> results;
  int32_t resultLimit = 1 << 30;
  int32_t refreshes = 0;
  int32_t raised = 0;

 private:
  void* window_;
};

class RecordingViews : public VolumeViews {
 public:
  RecordingViews() { SetVolumeViews(this); }
  ~RecordingViews() override {
    SetVolumeViews(nullptr);
    for (const Command& c : posted)
      if (c.command == kCmdRecoverFiles) delete PayloadOf<kCmdRecoverFiles>(c.info);
  }

  struct Command {
    uint16_t command;
    uintptr_t info;
  };

  void PostCommand(uint16_t command, uintptr_t info) override { posted.push_back({command, info}); }
  uintptr_t SendCommand(uint16_t command, uintptr_t info) override {
    sent.push_back({command, info});
    return 0;
  }
  void Broadcast(VolumePanel&, int32_t code) override { notices.push_back(code); }
  void StatusText(TextArg format, const ArgRecord& args) override {
    statusId = format;
    statusFirst = args.size() >= 4 ? int32_t(args.data()[0] | args.data()[1] << 8 | args.data()[2] << 16 |
                                             uint32_t(args.data()[3]) << 24)
                                   : 0;
  }
  int32_t Ask(void*, TextArg text, uint32_t) override {
    asked.push_back(text);
    return answer;
  }
  FilePanel* FindPanel(VolumePanel&, FilePanel* panel, int32_t kind, bool, bool allowTree) override {
    if (panel && (kind == 0 ? (allowTree || !panel->isTree) : panel->kind == kind)) return panel;
    for (FilePanel* p : panels)
      if (kind ? p->kind == kind : (allowTree || !p->isTree)) return p;
    return nullptr;
  }
  FilePanel* OfKind(int32_t kind) const {
    for (FilePanel* p : panels)
      if (p->kind == kind) return p;
    return nullptr;
  }
  FilePanel* FindFilePanel(VolumePanel& volume, bool tree) override {
    return FindPanel(volume, nullptr, tree ? kPanelKindDirTree : kPanelKindFileList, false, true);
  }
  FilePanel* DesktopFindPanel(VolumePanel& volume, int32_t kind) override {
    return FindPanel(volume, nullptr, kind, false, true);
  }
  FilePanel* WindowTreePanel(void*) override { return OfKind(kPanelKindDirTree); }
  bool WindowShowsVolume(VolumePanel&, void*) override { return !panels.empty(); }
  bool InActiveWindow(const FilePanel&) override { return true; }
  bool SearchOptionsDialog(FilePanel*, TextArg, RecoveryOptions& options) override {
    if (onSearchOptions) onSearchOptions(options);
    return searchConfirmed;
  }

  bool Posted(uint16_t command) const {
    for (const Command& c : posted)
      if (c.command == command) return true;
    return false;
  }

  std::vector<Command> posted;
  std::vector<Command> sent;
  std::vector<int32_t> notices;
  std::vector<TextArg> asked;
  std::vector<FilePanel*> panels;
  TextArg statusId = 0;
  int32_t statusFirst = 0;
  int32_t answer = kAnswerNo;
  bool searchConfirmed = true;
  std::function<void(RecoveryOptions&)> onSearchOptions;
};

}  // namespace zova::test

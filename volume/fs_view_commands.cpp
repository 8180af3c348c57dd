#include "volume/editor_link.h"
#include "volume/file_ref.h"
#include "volume/fs_view.h"
#include "volume/navigator.h"
#include "volume/volume_views.h"

namespace zova {

namespace {

bool IsGotoCommand(uint16_t command) {
  return command == kCmdGotoDirEntry || command == kCmdGotoFsEntry || command == kCmdGotoFileData ||
         command == kCmdEditorEnterItem;
}

// The editor's position as a cluster of the volume; block -1 when it is none.
BlockPosition EditorCluster(FsView& view, const EditorPositionRecord& at) {
  if (!at.file || at.offset == -1 || !view.reader) return BlockPosition();
  const int64_t position = FileRefOffsetToLba(*at.file, at.offset);
  if (position == -1) return BlockPosition();
  return view.reader->FsReaderPositionToBlock(position);
}

uintptr_t GotoOwner(FsView& view, uint16_t command, const EditorPositionRecord& at) {
  const BlockPosition cluster = EditorCluster(view, at);
  if (cluster.block == -1) return 0;
  if (!view.FsViewHasClusterMap()) {
    Views().PostCommand(kCmdBuildClusterMap, 0);
    return 0;
  }
  int32_t cursor = -1;
  if (command == kCmdGotoFileData) {
    OwnerOpen open;
    open.file = view.editorFile;
    open.extra = view.openContext;
    return view.FsViewClusterOwner(cluster.remainder, cursor, cluster.block, open).found;
  }
  const BlockOwnerResult owner = FsViewBlockOwner(view, cursor, cluster.block);
  if (!owner.found) return 0;
  return view.FsViewOpenItemRecord(owner.item, command, view.openContext, view.editorFile);
}

constexpr uint16_t kMenuCommands[] = {kCmdGotoFileData, kCmdClusterMap, kCmdUpdateClusterMap,
                                      kCmdClusterMapReport};

}  // namespace

void FsReaderAttachVolume(FsReader& reader, VfsTree& volume) {
  FsNavigator& navigator = reader.Navigator();
  navigator.volume = &volume;
  navigator.volumeCommand = [&reader, &navigator](View* target, const ReaderCommand& readerCommand) {
    const int16_t command = readerCommand.id();
    static_assert(SameReaderPayload<kCmdGotoDirEntry, kCmdGotoFsEntry, kCmdGotoFileData, kCmdEditorEnterItem>);
    const FileOffsetRequest* carried = readerCommand.Payload<kCmdGotoDirEntry>();
    if (!IsGotoCommand(uint16_t(command)) || !carried || !navigator.editorFile || !navigator.volume) return;
    VfsTree& volume = *navigator.volume;
    const FileOffsetRequest& request = *carried;
    if (!request.file || request.file == navigator.editorFile) return;
    // Enter shares its number with the opening of a file offset, which a
    // reader answers for its own files.
    if (command == int16_t(kCmdEditorEnterItem) && request.file->reader == &reader) return;
    // The owner opens into the editor's target while the volume answers.
    struct Redirect {
      VfsTree& volume;
      FileRef* saved;
      ~Redirect() { volume.editorFile = saved; }
    } redirect{volume, volume.editorFile};
    volume.editorFile = navigator.editorFile;
    const EditorPositionRecord at{request.file, request.offset};
    volume.VfsHandleCommand(target, uint16_t(command), PayloadInfo<kCmdGotoDirEntry>(&at));
  };
}

uintptr_t FsView::VfsHandleCommand(View* target, uint16_t command, uintptr_t info) {
  if (!IsGotoCommand(command)) return VfsTree::VfsHandleCommand(target, command, info);
  static_assert(SamePayload<kCmdGotoDirEntry, kCmdGotoFsEntry, kCmdGotoFileData, kCmdEditorEnterItem>);
  const EditorPositionRecord* at = PayloadOf<kCmdGotoDirEntry>(info);
  return at ? GotoOwner(*this, command, *at) : 0;
}

uintptr_t FsView::VfsHandleQuery(uint16_t command, uintptr_t info) {
  if (command == kQueryClusterMap) return reinterpret_cast<uintptr_t>(FsViewClusterMap());
  if (command != kQueryClusterOwner || !info) return VfsTree::VfsHandleQuery(command, info);
  ClusterOwnerQuery& query = *PayloadOf<kQueryClusterOwner>(info);
  query.result = ClusterOwnerResult();
  if (!FsViewHasClusterMap()) return 0;
  query.result = FsViewClusterOwner(query.remainder, query.cursor, query.cluster, query.open);
  return 1;
}

void FsView::VfsEnableCommands(Menu* menu) {
  VfsTree::VfsEnableCommands(menu);
  if (entriesUnavailable) return;
  for (uint16_t command : kMenuCommands) Views().EnableCommands(menu, command, command, true);
}

}  // namespace zova

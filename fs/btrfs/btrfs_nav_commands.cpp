/*
 * Turns reader commands and menu state into navigation through the Btrfs structures on the volume.
 * A command ends in opening a superblock, a tree root, a tree block or an inode, and what is not
 * handled here goes on to the base navigator. The menu offers only the targets whose roots are
 * known.
 */
#include "base/command_ids.h"
#include "base/message_ids.h"
#include "fs/btrfs/btrfs_nav.h"
#include "fs/common/nav_questions.h"
#include "volume/volume_views.h"

namespace zova {
namespace {

// "Go to File record" starts at the number last confirmed, for the whole run.
int64_t g_lastInode = 0;

}  // namespace

void BtrfsReaderNav::FsReaderCommand(View* target, const ReaderCommand& command) {
  switch (command.id()) {
    case kCmdBootCopy: OpenSuperblock(true); return;
    case kCmdRootDirectory: OpenFsRoot(); return;
    case kCmdMainTable: OpenTreeRoot(false); return;
    case kCmdSecondTable: OpenTreeRoot(true); return;
    case kCmdFileRecord: GotoRecordDialog(target); return;
    case kCmdTreeBlock: OpenNode(0, 0, -1, uint64_t(command.Payload<kCmdTreeBlock>())); return;
    case kCmdOpenFileNumData:
    case kCmdOpenFileNum:
      // Both labels read the payload through kCmdOpenFileNum, which holds only while the two
      // commands share one payload type.
      static_assert(SameReaderPayload<kCmdOpenFileNumData, kCmdOpenFileNum>);
      OpenInode(uint64_t(command.Payload<kCmdOpenFileNum>()));
      return;
    default: FsNavigator::FsReaderCommand(target, command);
  }
}

void BtrfsReaderNav::AddNavigationMenuItems(Menu* menu) {
  Views().EnableCommands(menu, kCmdBootSector, kCmdBootCopy, true);
  Views().EnableCommands(menu, kCmdVolumeCluster, kCmdVolumeSector, true);
  if (params.rootTree.bytenr != 0) Views().EnableCommands(menu, kCmdMainTable, kCmdSecondTable, true);
  if (fsTreeRoot) {
    Views().EnableCommands(menu, kCmdRootDirectory, kCmdRootDirectory, true);
    Views().EnableCommands(menu, kCmdFileRecord, kCmdFileRecord, true);
  }
}

bool BtrfsReaderNav::GotoRecordDialog(View* owner) {
  if (!fsTreeRoot) return false;
  // Inode numbers have no upper bound to show.
  int64_t value = g_lastInode;
  // On cancel the remembered number stays as it was.
  if (!ExtBtrfsNavAsk().InodeNumber(owner, kMsgGotoFileRecord, kMsgFileRecordPrompt, 0, value)) return false;
  // Kept before opening, so a number without items is offered again too.
  g_lastInode = value;
  return OpenInode(uint64_t(value));
}

}  // namespace zova

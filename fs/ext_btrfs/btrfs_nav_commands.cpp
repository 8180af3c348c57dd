/*
 * Routes navigation commands of a Btrfs reader to the superblock copy, tree roots, nodes and
 * inodes, and enables the menu items that the opened volume can serve. Commands not handled here
 * go on to BtrfsReader. The menu and the record dialog both depend on fsTreeRoot, so inode
 * navigation is offered once that root is there.
 */
#include "fs/ext_btrfs/btrfs_nav.h"
#include "fs/ext_btrfs/nav_questions.h"
#include "volume/volume_views.h"

namespace zova {
namespace {

constexpr int16_t kCmdBootSector = 5138;
constexpr int16_t kCmdBootCopy = 5139;
constexpr int16_t kCmdRootDirectory = 5140;
constexpr int16_t kCmdMainTable = 5141;
constexpr int16_t kCmdSecondTable = 5142;
constexpr int16_t kCmdFileRecord = 5144;
constexpr int16_t kCmdVolumeCluster = 5145;
constexpr int16_t kCmdVolumeSector = 5146;
constexpr int16_t kCmdTreeBlock = 13315;
constexpr int16_t kCmdInodeData = 13316;
constexpr int16_t kCmdInode = 13317;
constexpr TextArg kMsgFileRecordPrompt = 2111;  // "File record [0..%l]:"
constexpr TextArg kMsgGotoFileRecord = 2112;

// "Go to File record" starts at the number last confirmed, for the whole run.
int64_t g_lastInode = 0;


}  // namespace

void BtrfsReaderNav::FsReaderCommand(void* target, int16_t command, void* argument) {
  switch (command) {
    case kCmdBootCopy: OpenSuperblock(true); return;
    case kCmdRootDirectory: OpenFsRoot(); return;
    case kCmdMainTable: OpenTreeRoot(false); return;
    case kCmdSecondTable: OpenTreeRoot(true); return;
    case kCmdFileRecord: GotoRecordDialog(target); return;
    // The command's value is taken as the block address to open; no tree or level is known here.
    case kCmdTreeBlock: OpenNode(0, 0, -1, uint64_t(FsReaderCommandValue(argument))); return;
    case kCmdInodeData:
    case kCmdInode: OpenInode(uint64_t(FsReaderCommandValue(argument))); return;
    default: BtrfsReader::FsReaderCommand(target, command, argument);
  }
}

void BtrfsReaderNav::AddNavigationMenuItems(Menu* menu) {
  Views().EnableCommands(menu, kCmdBootSector, kCmdBootCopy, true);
  Views().EnableCommands(menu, kCmdVolumeCluster, kCmdVolumeSector, true);
  // A zero address means the root tree is not known, so neither table command is enabled.
  if (params.rootTree.bytenr != 0) Views().EnableCommands(menu, kCmdMainTable, kCmdSecondTable, true);
  if (fsTreeRoot) {
    Views().EnableCommands(menu, kCmdRootDirectory, kCmdRootDirectory, true);
    Views().EnableCommands(menu, kCmdFileRecord, kCmdFileRecord, true);
  }
}

bool BtrfsReaderNav::GotoRecordDialog(void* owner) {
  // Checked again here because the command can arrive without the menu.
  if (!fsTreeRoot) return false;
  // Inode numbers have no upper bound to show.
  int64_t value = g_lastInode;
  if (!ExtBtrfsNavAsk().InodeNumber(owner, kMsgGotoFileRecord, kMsgFileRecordPrompt, 0, value)) return false;
  // Stored after confirmation but before opening, so a cancelled dialog keeps the old number and a
  // failed open keeps the new one.
  g_lastInode = value;
  return OpenInode(uint64_t(value));
}

}  // namespace zova

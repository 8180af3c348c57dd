/*
 * Turns the editor's "Go to" commands into positions in a file over the whole volume, or into an
 * opened inode. FsReaderCommand picks the handler. Each handler works out a byte offset relative
 * to the volume start from params_, gives up quietly when it cannot, and otherwise passes the
 * offset to OpenVolumeAt, which sets the editor's sector, byte and view. Inode records go through
 * ExtNavShowInode first, whether the number comes from a dialog, a command value or an open file.
 */
#include <algorithm>

#include "base/command_ids.h"
#include "base/message_ids.h"
#include "fs/common/nav_questions.h"
#include "fs/ext/ext_nav.h"
#include "volume/editor_link.h"
#include "volume/volume_views.h"

namespace zova {
namespace {

// Below this the descriptor table follows the primary superblock, and its
// copy the backup superblock of group 1.
constexpr int64_t kPrimaryTableBlocks = 3;

// "Goto Inode Entry" starts at the number last entered, for the whole run.
int64_t g_lastInode = 0;

}  // namespace

// Splits the byte offset into a sector and a byte within it: offset 1024 with 512-byte sectors
// gives position 2, field 0. The sector size is checked first because it is the divisor.
void ExtReaderNav::OpenVolumeAt(FileRef& file, int64_t offset, int32_t viewType) {
  if (!device || deviceSectorSize <= 0) return;
  InitVolumeFile(file);
  file.editorPosition = offset / deviceSectorSize;
  file.editorField = int32_t(offset % deviceSectorSize);
  file.requestedViewType = viewType;
}

// backupPosition is a device position, so the volume start is taken off before use. The volume
// size is computed in 128 bits because blockCount can be as large as INT64_MAX. When there is no
// usable copy the editor stays where it was.
void ExtReaderNav::OpenBackupSuperblock() {
  const int64_t at = params_.backupPosition - params_.volumeStart;
  const __int128 volumeBytes = __int128(params_.blockSize) * params_.blockCount;
  if (!editorFile || params_.backupPosition <= 0 || at < 0 || at + kExtSuperblockOffset > volumeBytes) return;
  OpenVolumeAt(*editorFile, at, kExtViewBackupSuperblock);
}

// With the table in use at block 1 and 32768 blocks per group, the copy is at block 32769. A table
// block of 3 or more already belongs to the backup, so it is not shifted again.
void ExtReaderNav::OpenDescriptorTable(bool copy) {
  int64_t block = params_.descriptorTableBlock;
  if (copy && block < kPrimaryTableBlocks) block += params_.blocksPerGroup;
  // The block may be negative, since a dialog value can be sign-extended into it. The division
  // keeps the later multiplication from overflowing, and std::max keeps a zero block size out of
  // the divisor.
  if (!editorFile || block < 0 || block >= params_.blockCount ||
      block > INT64_MAX / std::max<int64_t>(params_.blockSize, 1))
    return;
  OpenVolumeAt(*editorFile, block * params_.blockSize,
               params_.is64Bit ? kExtViewDescriptors64 : kExtViewDescriptors32);
}

// A position inside the volume is used as given and n is then not looked at, so a found copy of an
// inode shows its own record instead of the live one.
bool ExtReaderNav::ExtNavShowInode(FileRef& file, int64_t n, int64_t position) {
  int64_t offset = 0;
  if (position >= params_.volumeStart) {
    offset = position - params_.volumeStart;
  } else if (position >= 0) {
    // A copy before the volume lies outside the editor's file; the live
    // inode of that number would be another record.
    return false;
  } else {
    // A negative block means the inode has no place. The bound protects the product in the next
    // statement.
    const ExtInodeAt at = ExtInodePosition(*this, n, ExtIo{});
    if (at.block < 0 || at.block > INT64_MAX / std::max<int64_t>(params_.blockSize, 1)) return false;
    offset = at.block * params_.blockSize + at.offset;
  }
  OpenVolumeAt(file, offset, kExtViewInodeTable);
  file.templateIndex = -1;
  file.templateParam = 0;
  return file.handle != nullptr;
}

// The number is remembered as entered, and only when the dialog is confirmed. Raising 0 to inode 1
// happens afterwards, so the next dialog still offers 0.
bool ExtReaderNav::ExtNavGotoInodeDialog(View* owner) {
  if (!editorFile || params_.inodeCount <= 0) return false;
  int64_t value = g_lastInode;
  if (!ExtBtrfsNavAsk().InodeNumber(owner, kMsgGotoInode, kMsgInodePrompt, params_.inodeCount, value)) return false;
  g_lastInode = value;
  return ExtNavShowInode(*editorFile, std::max<int64_t>(value, 1), -1);
}

// Files of another reader are refused because their inode numbers and positions belong to another
// volume.
bool ExtReaderNav::ShowInodeOf(const FileRef* file) {
  if (!file || file->reader != this) return false;
  const ExtHandle* h = AsExtHandle(file->handle);
  return h && editorFile && ExtNavShowInode(*editorFile, h->inodeNumber, h->inodePosition);
}

void ExtReaderNav::FsReaderCommand(View* target, const ReaderCommand& command) {
  switch (command.id()) {
    case kCmdBootSector: OpenDefaultObject(); return;
    case kCmdBootCopy: OpenBackupSuperblock(); return;
    case kCmdRootDirectory: OpenRoot(); return;
    case kCmdMainTable:
    case kCmdSecondTable: OpenDescriptorTable(command.id() == kCmdSecondTable); return;
    case kCmdFileRecord: ExtNavGotoInodeDialog(target); return;
    case kExtCmdOpenInode: ExtNavOpenInodeByNumber(*this, command.Payload<kExtCmdOpenInode>()); return;
    case kExtCmdShowInode:
      if (editorFile) ExtNavShowInode(*editorFile, std::max<int64_t>(command.Payload<kExtCmdShowInode>(), 1), -1);
      return;
    case kCmdGotoFsEntry:
    case kCmdOpenAtFileOffset: {
      static_assert(SameReaderPayload<kCmdGotoFsEntry, kCmdOpenAtFileOffset>);
      // One read serves both commands because the assertion above ties their payload types
      // together. If no record can be shown, the break hands the command to the base navigator.
      const FileOffsetRequest* request = command.Payload<kCmdGotoFsEntry>();
      if (request && ShowInodeOf(request->file)) return;
      break;
    }
    default: break;
  }
  FsNavigator::FsReaderCommand(target, command);
}

// Enables the whole id range without looking at the volume; a command whose object is absent does
// nothing when it is run.
void ExtReaderNav::AddNavigationMenuItems(Menu* menu) {
  Views().EnableCommands(menu, kCmdBootSector, kCmdVolumeSector, true);
}

}  // namespace zova

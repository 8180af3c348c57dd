#pragma once
// What the recovery engine needs of an opened volume: its recovery walk,
// the opening of items and streams into the options' FileRef, marks, the
// glyphs of its listing and two traits of its file system. A volume hands
// the engine one of these for the time of a run.
#include <cstdint>
#include <functional>
#include <vector>

#include "base/format.h"
#include "volume/unread_item.h"
#include "volume/vfs_item_file_record.h"
#include "volume/vfs_types.h"

namespace zova {

struct DeviceObject;
struct FileRef;
struct RecoveryOptions;

// A position of the volume's walk; only the volume looks inside.
class RecoveryWalkItem {
 public:
  virtual ~RecoveryWalkItem() = default;
};

// What a walk step reports besides its item.
struct RecoveryWalkFlags {
  bool abortRequested = false;
  bool incomplete = false;  // some entries of the directory could not be read
  bool unreadable = false;  // the directory could not be read
};

// Counts of the listings, without reading data.
struct RecoveryQuickCount {
  int32_t files = 0;
  int32_t directories = 0;
};

// Marks change through mode 1 (toggle, as the panels' selection does).
constexpr int32_t kRecoverySelectToggle = 1;

class RecoveryVolume {
 public:
  virtual ~RecoveryVolume() = default;
  virtual DeviceObject* Device() = 0;

  // The item's entry; with the options' FileRef set, its data opened there.
  virtual bool ReadEntry(VfsItemId item, int32_t openMode, ItemFileRecord& entry, RecoveryOptions& options) = 0;
  // The first walk item of the options' source, or null.
  virtual RecoveryWalkItem* WalkEntry(RecoveryOptions& options, ItemFileRecord& entry, RecoveryWalkFlags& flags) = 0;
  // The first walk item inside the directory of dir, or null.
  virtual RecoveryWalkItem* WalkNext(RecoveryWalkItem& dir, ItemFileRecord& entry, RecoveryWalkFlags& flags,
                                     VfsItemId& id) = 0;
  // Whether the item is to be processed; with a FileRef its data is opened.
  // failed tells an open failure from an exclusion.
  virtual bool WalkCheckItem(RecoveryOptions& options, RecoveryWalkItem& item, bool& failed, VfsItemId& id,
                             FileRef* file, ItemFileRecord& entry) = 0;
  // The entry of an item by id; with open, its data opened too.
  virtual bool WalkChild(VfsItemId id, RecoveryOptions& options, bool open, ItemFileRecord& entry) = 0;
  // The item opened into the options' FileRef.
  virtual bool WalkEnter(VfsItemId id, RecoveryOptions& options, bool& failed, ItemFileRecord& entry) = 0;
  // Advances the item to the next of its level; false at the end.
  virtual bool NextItem(RecoveryWalkItem& item, ItemFileRecord& entry) = 0;
  virtual void FreeWalkItem(RecoveryWalkItem* item) = 0;
  // The next alternate stream of the current item; first in/out.
  virtual bool NextStream(RecoveryOptions& options, bool lastFailed, bool& first, ItemFileRecord& entry) = 0;
  // Opens the stream NextStream moved to into the options' FileRef.
  virtual bool OpenStream(RecoveryOptions& options) = 0;
  virtual void SetRecoveryMode(bool on) = 0;
  // The records the volume could not read, whose files no walk visits.
  virtual std::vector<UnreadItem> UnreadItems() { return {}; }

  // The items of the options' panel (the marked ones, or all when none is
  // marked), each until fn refuses; false when one refused.
  virtual bool ForEachPanelItem(RecoveryOptions& options, const std::function<bool(VfsItemId)>& fn) = 0;
  // Files and directories of the item's listings under the options'
  // filters; false when they cannot be counted.
  virtual bool QuickCount(VfsItemId item, RecoveryOptions& options, bool panelScope, RecoveryQuickCount& count) = 0;

  virtual void SelectItem(VfsItemId item, int32_t mode) = 0;
  // The format text of a listing row's glyphs for the attributes and walk
  // flags, its arguments added to args.
  virtual const char* StateGlyphs(uint32_t attributes, uint32_t walkFlags, ArgRecord& args) = 0;
  // False for file systems whose items carry no DOS attributes.
  virtual bool HasDosAttributes() = 0;
  // Encrypted files are delivered in their raw form.
  virtual bool DeliversEncryptedRaw() = 0;
  // The last destination that passed the destination check (kept as long
  // as the volume), capacity kCheckedDestinationUnits.
  virtual char16_t* CheckedDestination() = 0;
};

constexpr int32_t kCheckedDestinationUnits = 4096;

}  // namespace zova

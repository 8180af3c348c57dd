#pragma once
// The recovery engine's view of an opened volume: FsVolume's recovery walk,
// item entries, marks, panels and listing glyphs behind RecoveryVolume.
// Made by the front end for one run; the volume outlives it.
#include <cstdint>
#include <string>

#include "recovery/recovery_volume.h"

namespace zova {

class FsVolume;

class FsRecoveryVolume : public RecoveryVolume {
 public:
  explicit FsRecoveryVolume(FsVolume& volume) : volume_(volume) {}
  ~FsRecoveryVolume() override;
  FsRecoveryVolume(const FsRecoveryVolume&) = delete;
  FsRecoveryVolume& operator=(const FsRecoveryVolume&) = delete;

  DeviceObject* Device() override;
  bool ReadEntry(VfsItemId item, int32_t openMode, ItemFileRecord& entry, RecoveryOptions& options) override;
  RecoveryWalkItem* WalkEntry(RecoveryOptions& options, ItemFileRecord& entry, RecoveryWalkFlags& flags) override;
  RecoveryWalkItem* WalkNext(RecoveryWalkItem& dir, ItemFileRecord& entry, RecoveryWalkFlags& flags,
                             VfsItemId& id) override;
  bool WalkCheckItem(RecoveryOptions& options, RecoveryWalkItem& item, bool& failed, VfsItemId& id, FileRef* file,
                     ItemFileRecord& entry) override;
  bool WalkChild(VfsItemId id, RecoveryOptions& options, bool open, ItemFileRecord& entry) override;
  bool WalkEnter(VfsItemId id, RecoveryOptions& options, bool& failed, ItemFileRecord& entry) override;
  bool NextItem(RecoveryWalkItem& item, ItemFileRecord& entry) override;
  void FreeWalkItem(RecoveryWalkItem* item) override;
  bool NextStream(RecoveryOptions& options, bool lastFailed, bool& first, ItemFileRecord& entry) override;
  bool OpenStream(RecoveryOptions& options) override;
  void SetRecoveryMode(bool on) override;
  std::vector<UnreadItem> UnreadItems() override;
  bool ForEachPanelItem(RecoveryOptions& options, const std::function<bool(VfsItemId)>& fn) override;
  bool QuickCount(VfsItemId item, RecoveryOptions& options, bool panelScope, RecoveryQuickCount& count) override;
  void SelectItem(VfsItemId item, int32_t mode) override;
  const char* StateGlyphs(uint32_t attributes, uint32_t walkFlags, ArgRecord& args) override;
  bool HasDosAttributes() override;
  bool DeliversEncryptedRaw() override;
  char16_t* CheckedDestination() override;

 private:
  FsVolume& volume_;
  bool madeBusy_ = false;
  std::u16string glyphs_;  // the last row's glyphs, until the row is written
};

}  // namespace zova

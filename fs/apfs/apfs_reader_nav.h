#pragma once
// The reader the APFS volume module creates: the APFS reader with the disk
// editor's record navigation (the volume superblock, the object map, the
// root of the file-system tree, any node by block or object id, and the
// leaf that holds an object's records), each node shown as an APFS object.
#include <cstdint>

#include "fs/apfs/apfs_reader.h"
#include "volume/navigator.h"

namespace zova {

class ApfsReaderNav : public NavigatingReader<ApfsReader> {
 public:
  using NavigatingReader::NavigatingReader;

  // The container's highest block; 0 when its size is unknown.
  int64_t LastRecordIndex() override;
  // The whole volume in the editor file, in the editor's default view.
  void OpenRecordArea() override;
  // The file-system root node, else the object map, else the superblock.
  void OpenStartObject() override;
  // The volume superblock, else the block at the container start.
  void OpenDefaultObject() override;
  // flag set: the object of a virtual id; else container block n.
  void GotoRecordFlagged(uint8_t flag, int64_t value) override;
  void GotoRecord(int64_t block) override;
  // "cluster:0x…  rec:…".
  int32_t DescribeRecordAt(char16_t* buffer, int32_t capacity, int64_t record, int64_t position) override;
  void FsReaderCommand(View* target, const ReaderCommand& command) override;
  void AddNavigationMenuItems(Menu* menu) override;

  // One node (size bytes; 0 the block size) at a device position, the cursor
  // at a record offset; false without an editor file.
  bool ApfsNavOpenBlock(int64_t position, uint32_t size, uint32_t offset);
  // The object of an id: virtual through the object map, else its block.
  bool ApfsNavOpenObjectId(uint64_t oid, bool physical);
  // The leaf holding the first record of an object id, at that record.
  bool ApfsNavOpenObject(uint64_t oid);
  bool ApfsNavOpenVolumeSuperblock();
  // The object map object, or with preferTree its tree's root node first.
  bool ApfsNavOpenObjectMap(bool preferTree);
  bool ApfsNavOpenFsRootTree();
  // The "Go to File record" question, then that object's records.
  bool ApfsNavGotoRecordDialog(View* owner);
  // The highest object id the volume has given out (its next id - 1).
  uint64_t LastObjectId();
};

}  // namespace zova

#pragma once
// The reader the ReFS module creates: the ReFS reader with the disk editor's
// record navigation (the superblock and its backup, the object table, the
// root directory's table, any table by object id, clusters and pages, and
// the table a row of a directory page links to).
#include <cstdint>

#include "fs/refs/refs_page_read.h"
#include "fs/refs/refs_reader.h"
#include "volume/editor_link.h"
#include "volume/navigator.h"

namespace zova {

constexpr uint64_t kRefsSuperblockCluster = 30;

class RefsReaderNav : public NavigatingReader<RefsReader> {
 public:
  using NavigatingReader::NavigatingReader;

  // The highest cluster of the volume; 0 without a sector count.
  int64_t LastRecordIndex() override;
  // The whole volume in sectors, in the editor's default view.
  void OpenRecordArea() override;
  // The root directory's table, else the object table, else the superblock.
  void OpenStartObject() override;
  // The superblock, else the boot record.
  void OpenDefaultObject() override;
  // Cluster n of the volume.
  void GotoRecord(int64_t record) override;
  // "cluster:…  rec:…".
  int32_t DescribeRecordAt(char16_t* buffer, int32_t capacity, int64_t record, int64_t position) override;
  void FsReaderCommand(View* target, const ReaderCommand& command) override;
  void AddNavigationMenuItems(Menu* menu) override;

  // The page of a table in file, the cursor at a record offset; false for a
  // cluster of 0 or one that cannot be translated (file untouched). A page
  // found at a device position away from its cluster's place opens there.
  bool RefsNavOpenPage(uint32_t offset, FileRef& file, uint64_t tableId, uint64_t cluster,
                       int64_t position = kRefsNoPosition);
  // The root page of the table of an object id; false when no table of the
  // volume has it.
  bool RefsNavOpenObject(uint64_t objectId, FileRef& file);
  // The superblock at cluster 30, or its backup before the volume's last
  // cluster.
  bool RefsNavOpenSuperblock(bool backup, FileRef& file);
  // The object table: the selected copy or the other one.
  bool RefsNavOpenObjectTable(bool secondCopy, FileRef& file);
  // The "Go to File record" question, then that object's table.
  bool RefsNavGotoRecordDialog(View* owner);
  // What a template link of a table page points at: a file row's data, a
  // directory row's table.
  bool RefsNavOpenRecordAtLink(const TemplateRecordLinkRequest& link);
  // The highest object id the object table holds; 0 without one.
  uint64_t RefsNavLastObjectId();

 private:
  void InitVolumeFile(FileRef& file, int32_t unit);
  bool OpenFileTable(const FileOffsetRequest* request);
};

}  // namespace zova

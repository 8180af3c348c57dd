#pragma once
// The reader the HFS+ module creates: the HFS+ reader with the disk editor's
// record navigation (volume header and its alternate copy, catalog nodes,
// the extents-overflow file, the other special files, allocation blocks and
// the catalog record of a CNID).
#include <cstdint>
#include <functional>

#include "fs/hfs/hfs_reader.h"
#include "volume/editor_link.h"
#include "volume/navigator.h"

namespace zova {

class HfsReaderNav : public NavigatingReader<HfsReader> {
 public:
  using NavigatingReader::NavigatingReader;

  // The highest allocation block, -1 for none.
  int64_t LastRecordIndex() override;
  // The whole volume in the editor file, in the editor's default view.
  void OpenRecordArea() override;
  // The catalog's header node, else the volume header.
  void OpenStartObject() override;
  // The volume header.
  void OpenDefaultObject() override;
  // Allocation block n.
  void GotoRecord(int64_t record) override;
  // "blk:…  rec:…".
  int32_t DescribeRecordAt(char16_t* buffer, int32_t capacity, int64_t record, int64_t position) override;
  void FsReaderCommand(View* target, const ReaderCommand& command) override;
  void AddNavigationMenuItems(Menu* menu) override;

  // Catalog node n in file, the cursor at a record offset; false for a
  // volume without a catalog (file untouched).
  bool HfsNavOpenCatalogNode(uint32_t node, uint32_t offset, FileRef& file);
  // The special file of a CNID, or the catalog record (its thread) of any
  // other; false when the catalog does not hold it (file untouched).
  bool HfsNavOpenCnid(uint32_t cnid, FileRef& file);
  // The "Go to File record" question, then that CNID.
  bool HfsNavGotoRecordDialog(View* owner);
  // The file of the catalog record a template link of a catalog node points
  // at, in the editor file; false when the link is not one (file untouched).
  bool HfsNavOpenRecordAtLink(const TemplateRecordLinkRequest& link);

  // Where command kCmdAddFoundExtents goes: the owning volume adds to a
  // handle the extent records its reading pass filed. Set by the volume
  // while it lives.
  std::function<void(HfsFileHandle& handle)> volumeFoundExtents;

 private:
  void InitVolumeFile(FileRef& file);
  void OpenVolumeAt(FileRef& file, int64_t offset, int32_t viewType);
  void OpenAlternateHeader();
  bool OpenTreeFile(HfsFileHandle& tree, int32_t viewType, FileRef& file);
};

}  // namespace zova

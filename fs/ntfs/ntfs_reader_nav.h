#pragma once
// The NTFS reader every opened volume uses: the reader with the disk
// editor's record navigation (the position line, the boot sector and its
// copy, the MFT and its mirror, MFT records by number or position, volume
// clusters, directory indexes and the entries in them, the Enter links of
// the NTFS views) and the allocation state of clusters from $Bitmap.
#include <cstdint>
#include <span>
#include <string_view>

#include "fs/ntfs/ntfs_reader.h"
#include "volume/navigator.h"

namespace zova {

// Editor views.
constexpr int32_t kNtfsViewBoot = 11;
constexpr int32_t kNtfsViewBootCopy = 12;
constexpr int32_t kNtfsViewMftRecord = 17;
constexpr int32_t kNtfsViewIndex = 18;
constexpr int32_t kNtfsViewAttrList = 19;
// The built-in template types a user template may stand for, in place of
// the MFT record, index and attribute-list views.
constexpr int32_t kNtfsTemplateMftRecord = 137;
constexpr int32_t kNtfsTemplateIndex = 138;
constexpr int32_t kNtfsTemplateAttrList = 139;

// The view of an NTFS structure: its template type when a user template
// for it is loaded, else the view itself.
int32_t NtfsTemplateForKind(int32_t view);

// What the navigation asks the user (the UI installs its own).
class NtfsNavQuestions {
 public:
  virtual ~NtfsNavQuestions() = default;
  // "Go to File record": a record number 0..last, starting at value.
  virtual bool FileRecordNumber(View* owner, int64_t last, int64_t& value);
};
NtfsNavQuestions& NtfsNavAsk();
void SetNtfsNavQuestions(NtfsNavQuestions* questions);

// Where a name's entry lies in a directory's index stream: block 0 the
// record with the root, then the index blocks; -1 when not found.
struct NtfsIndexHit {
  int64_t block = -1;
  int32_t offset = 0;
};

struct NtfsNavRequest;
struct TemplateRecordLinkRequest;

// The record bytes an attribute jump of the editor starts from (commands
// kCmdOpenFileRecOfs and kCmdOpenAttrOfs): the record buffer with its
// length, and the device positions of the record as the two views know it.
struct NtfsRecordBufferRequest {
  const uint8_t* record = nullptr;
  int32_t length = 0;
  int64_t positionA = -1;
  int32_t offset = 0;
  int64_t positionB = -1;
};

// The template view's link as the jump takes it: the block is the record,
// the link's value the offset in it.
NtfsRecordBufferRequest NtfsBufferRequestOf(const TemplateRecordLinkRequest& link);

// The block size, size and block count of the stream a handle shows;
// record is the MFT record the stream belongs to.
void NtfsHandleFill(const NtfsReader& reader, NtfsFileHandle& h, int64_t record);

class NtfsReaderNav : public NavigatingReader<NtfsReader> {
 public:
  using NavigatingReader::NavigatingReader;

  int64_t LastRecordIndex() override { return clusterBound > 0 ? clusterBound - 1 : 0; }
  void OpenRecordArea() override;
  void OpenStartObject() override;
  void GotoRecord(int64_t cluster) override;
  void FsReaderCommand(View* target, const ReaderCommand& command) override;
  void AddNavigationMenuItems(Menu* menu) override;
  int16_t CommandHint(FsReader* asking, FsHandle* handle, int16_t command) override;
  int32_t DescribeRecordAt(char16_t* buffer, int32_t capacity, int64_t value, int64_t position) override;
  ByteSpan RecordArea() override { return ByteSpan{}; }
  bool HasAllocationInfo() override;
  bool AllocationRun(int64_t& count, int64_t startCluster, int64_t maximum) override;

  // "vol.sec:%I Clus:%I sec:%l (MFT %l)  rec:%-12I" for a device position.
  int32_t NtfsPositionText(char16_t* buffer, int32_t capacity, int64_t position, int64_t value);
  // MFT record n (position -1), or the record at a device position, into
  // file; false leaves file as it was.
  bool NtfsOpenRecord(FileRef& file, int64_t number, int64_t position);
  // The MFT's mirror: the data of record 1 when it starts where the boot
  // sector puts the mirror, else the record found there.
  bool NtfsOpenMirror(FileRef& file);
  // The attribute jumps from a record buffer of the editor; the table is
  // built from a zeroed record-sized copy of what the buffer holds.
  bool NtfsRecordBufferJump(FileRef& file, const NtfsRecordBufferRequest& request, bool byOffset);

  // The record's $I30 index as one stream: the record holding the root
  // first, the blocks of $INDEX_ALLOCATION after it.
  bool NtfsOpenIndexOfRecord(FileRef& file, const NtfsRecordRef& ref);
  NtfsIndexHit NtfsFindIndexEntry(NtfsAttrTable& directory, std::u16string_view name);
  // The directory's index with the editor on the entry of that name.
  bool NtfsOpenIndexAtEntry(FileRef& file, uint32_t directory, std::u16string_view name);
  // The directory's index with the editor on the entry at an index
  // position: below the record size in the root, else in the index blocks.
  bool NtfsOpenIndexEntry(FileRef& file, uint32_t directory, int64_t position);
  // The entry naming the record in its directory (parent -1: the one its
  // $FILE_NAME names).
  bool NtfsGotoDirEntry(FileRef& file, int64_t parent, uint32_t record);
  // Record n's index, else its unnamed $DATA, else the record.
  bool NtfsOpenRecordBest(FileRef& file, int64_t number);
  bool NtfsGotoRecordDialog(View* owner);
  // Directory entry (kCmdGotoDirEntry, kCmdOpenAtFileOffset) and FS entry (kCmdGotoFsEntry) of the file
  // open in object; false when it is no file of this reader.
  bool NtfsFileEntryJump(FileRef& file, int16_t command, const FileRef* object);
  // The Enter links of the editor's NTFS views.
  bool NtfsEnterJump(FileRef& file, const NtfsNavRequest& request);

 private:
  bool ReopenVolumeAt(int64_t byteInVolume, int32_t viewMode);
  bool NtfsOpenTable(NtfsAttrTable& table, const NtfsRecordRef& ref);
  // A handle over the table showing the stream (-1: the record itself).
  bool NtfsOpenOn(FileRef& file, NtfsAttrTable&& table, int32_t stream, int32_t viewMode);
  // The record of the file open in the editor; the record on show when
  // that is the MFT itself. -1 for a file of another reader.
  int64_t NtfsOwnRecord(const FileRef* file, int64_t block);
};

}  // namespace zova

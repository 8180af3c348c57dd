// The NTFS record navigation and the names it shows: the position line,
// MFT records opened by number and by position, the attribute jump from an
// editor buffer, stream suffixes and made-up record names.
#include <gtest/gtest.h>

#include "base/command_ids.h"
#include "base/endian.h"
#include "fs/common/ntfs_fixup.h"
#include "fs/common/ntfs_record.h"
#include "fs/ntfs/ntfs_attr_list.h"
#include "fs/ntfs/ntfs_dir_index.h"
#include "fs/ntfs/ntfs_names.h"
#include "fs/ntfs/ntfs_nav_request.h"
#include "fs/ntfs/ntfs_reader_nav.h"
#include "fs/ntfs/ntfs_test_reader.h"
#include "fs/ntfs/ntfs_volume.h"
#include "volume/editor_link.h"
#include "volume/fixed_folders.h"
#include "volume/item_entries.h"
#include "volume/sector_range_reader.h"

namespace zova {
namespace {

// A navigation reader over a fixture volume.
class NavOver {
 public:
  explicit NavOver(const test::NtfsFixture& f) : folder_("ntfs-nav") {
    const std::filesystem::path image = folder_.Unpack(f.file, "image");
    if (image.empty()) return;
    disk_ = std::make_unique<test::ImageDisk>(image);
    if (!disk_->device()) return;
    std::vector<uint8_t> boot(512);
    if (DevReadWrite(*disk_->device(), boot.data(), 512, f.volumeStart, nullptr, kIoNone, 0) != kDevOk) return;
    NtfsParams p;
    NtfsParamsFromBoot(boot, NtfsBootTest(boot, 512, true), kNtfsVerdictNone, p, f.volumeStart, 0);
    reader = std::make_unique<NtfsReaderNav>(disk_->device(), p);
    reader->editorFile = &editor;
  }
  ~NavOver() {
    FileRefClose(editor);
    reader.reset();
  }
  std::unique_ptr<NtfsReaderNav> reader;
  FileRef editor;

 private:
  test::TempFolder folder_;
  std::unique_ptr<test::ImageDisk> disk_;
};

std::string Narrow(const char16_t* s) { return std::string(s, s + std::char_traits<char16_t>::length(s)); }

TEST(NtfsReaderNav, PositionTextNamesVolumeSectorClusterAndRecord) {
  NavOver nav(test::kMbrDiskNtfs);
  ASSERT_TRUE(nav.reader);
  NtfsReaderNav& r = *nav.reader;
  const int64_t start = test::kMbrDiskNtfs.volumeStart;
  const int64_t record2 = start + r.mftLcn * r.clusterSize + 2 * r.mftRecordSize;
  const int64_t sector2 = (record2 - start) / r.bytesPerSector;
  const int64_t cluster2 = (record2 - start) / r.clusterSize;
  const int64_t inCluster = (record2 - start) % r.clusterSize / r.bytesPerSector;
  char16_t text[128];
  r.DescribeRecordAt(text, 128, sector2, record2);
  EXPECT_EQ(Narrow(text), "vol.sec:" + std::to_string(sector2) + " Clus:" + std::to_string(cluster2) +
                              " sec:" + std::to_string(inCluster) + " (MFT 2)");
  // Another editor value than the sector and the record is shown too.
  r.DescribeRecordAt(text, 128, 77, record2);
  EXPECT_NE(Narrow(text).find("  rec:77"), std::string::npos);
  // Before the volume: no volume sector; outside the MFT: no record.
  r.DescribeRecordAt(text, 128, 0, 0);
  EXPECT_EQ(Narrow(text), "  rec:0           ");
  r.DescribeRecordAt(text, 128, 1, start + 512);
  EXPECT_EQ(Narrow(text).find("MFT"), std::string::npos);
  EXPECT_EQ(Narrow(text).rfind("vol.sec:1 Clus:0 sec:1", 0), 0u);
}

TEST(NtfsReaderNav, OpensRecordsByNumberAndByPosition) {
  NavOver nav(test::kNtfsImage);
  ASSERT_TRUE(nav.reader);
  NtfsReaderNav& r = *nav.reader;
  FileRef ref;
  ASSERT_TRUE(r.NtfsOpenRecord(ref, 5, -1));
  EXPECT_EQ(ref.editorPosition, 5);
  EXPECT_EQ(ref.viewMode, kNtfsViewMftRecord);
  // The records are the $MFT's data, and the editor's title says so.
  char16_t name[64];
  FileRefGetName(ref, name, 64, true, false);
  EXPECT_NE(std::u16string(name).find(u"\u00A0\"$MFT\""), std::u16string::npos);
  std::vector<uint8_t> bytes(r.mftRecordSize);
  const FsRead read = FileRefReadData(ref, int32_t(bytes.size()), bytes.data(), 5 * r.mftRecordSize, ReadOptions{}, 0);
  EXPECT_EQ(read.done, int32_t(r.mftRecordSize));
  EXPECT_EQ(LoadLe32(bytes.data()), kNtfsSigFile);
  EXPECT_FALSE(r.NtfsOpenRecord(ref, r.mftRecordCount, -1));
  EXPECT_FALSE(r.NtfsOpenRecord(ref, -1, -1));
  // Record 0 by its position shows at least four records.
  ASSERT_TRUE(r.NtfsOpenRecord(ref, 0, r.mftLcn * r.clusterSize));
  EXPECT_GE(FileRefGetBlockCount(ref), 4);
  FileRefClose(ref);
  // Cluster navigation stays inside the volume.
  r.GotoRecord(r.clusterBound);
  EXPECT_EQ(nav.editor.handle, nullptr);
  r.GotoRecord(r.mftLcn);
  ASSERT_NE(AsSectorRange(nav.editor.handle), nullptr);
  EXPECT_EQ(nav.editor.editorPosition, r.mftLcn * r.clusterSize / r.bytesPerSector);
}

// The template view's file-record link reaches the jump as the view sends
// it: the shown record and the link's offset in it.
TEST(NtfsReaderNav, ATemplateRecordLinkOpensTheRecordsFile) {
  NavOver nav(test::kNtfsImage);
  ASSERT_TRUE(nav.reader);
  const test::NtfsTestVolume* v = test::NtfsTestVolumeOf(test::kNtfsImage);
  ASSERT_NE(v, nullptr);
  std::optional<std::vector<uint8_t>> record = v->Record(72);
  ASSERT_TRUE(record);
  TemplateRecordLinkRequest link;
  link.viewMode = kEditorViewTemplate;
  link.data = record->data();
  link.blockLength = int32_t(record->size());
  link.blockDeviceOffset = v->RecordPosition(72);
  link.valueDeviceOffset = link.blockDeviceOffset;
  nav.reader->FsReaderCommand(nullptr, ReaderCommand::Of<kCmdOpenFileRecOfs>(&link));
  EXPECT_EQ(FileRefGetSize(nav.editor, false), 1500);
}

// The attribute jumps copy the editor's bytes into a record-sized buffer:
// a short buffer is no longer read past its end.
TEST(NtfsReaderNav, BufferJumpsUseARecordSizedCopy) {
  NavOver nav(test::kNtfsImage);
  ASSERT_TRUE(nav.reader);
  NtfsReaderNav& r = *nav.reader;
  const test::NtfsTestVolume* v = test::NtfsTestVolumeOf(test::kNtfsImage);
  ASSERT_NE(v, nullptr);
  std::optional<std::vector<uint8_t>> record = v->Record(72);  // "A long file name with spaces.txt"
  ASSERT_TRUE(record);
  NtfsRecordBufferRequest request;
  request.record = record->data();
  request.length = int32_t(record->size());
  request.positionB = v->RecordPosition(72);
  FileRef ref;
  ASSERT_TRUE(r.NtfsRecordBufferJump(ref, request, false));
  EXPECT_EQ(FileRefGetSize(ref, false), 1500);
  char16_t name[64];
  FileRefGetName(ref, name, 64, true, false);
  EXPECT_NE(std::u16string(name).find(u"\u00A0\"A long file name with spaces.txt\""), std::u16string::npos);
  // Cut before the record's end: what is missing reads as zeros, and the
  // record still opens (raw when its data is gone).
  const std::vector<uint8_t> head(record->begin(), record->begin() + 200);
  request.record = head.data();
  request.length = int32_t(head.size());
  request.positionB = -1;
  EXPECT_TRUE(r.NtfsRecordBufferJump(ref, request, false));
  FileRefGetName(ref, name, 64, true, false);
  EXPECT_EQ(std::u16string(name).find(u"\"\""), std::u16string::npos) << "no empty name in quotes";
  request.offset = int32_t(head.size());
  EXPECT_FALSE(r.NtfsRecordBufferJump(ref, request, false));
  FileRefClose(ref);
}

constexpr uint32_t kRootRecord = 5;
constexpr uint32_t kReadmeRecord = 71;  // also "hardlink-to-readme.txt"
constexpr uint32_t kCompressedRecord = 84;
constexpr uint32_t kCompressibleRecord = 85;  // "compressed/compressible.txt"

// The bytes of the editor file at its block and field, as the index view
// sees them: the block read whole and its update sequence applied.
std::vector<uint8_t> BytesAtEditor(const FileRef& ref, int32_t count) {
  const int32_t size = FileRefBytesInBlock(ref, ref.editorPosition);
  std::vector<uint8_t> block(size_t(std::max(size, 0)), 0);
  FileRefReadBlock(ref, block.data(), size, ref.editorPosition, ReadOptions{}, 0, 0);
  if (ref.editorPosition > 0) NtfsApplyFixups(block, kNtfsSigIndx, uint32_t(size));
  std::vector<uint8_t> out(size_t(count), 0);
  const size_t at = size_t(std::clamp(ref.editorField, 0, size));
  std::copy_n(block.begin() + at, std::min(block.size() - at, out.size()), out.begin());
  return out;
}

// The index entry at the editor's place: its record and its name.
std::pair<uint32_t, std::u16string> EntryAtEditor(const FileRef& ref) {
  const std::vector<uint8_t> e = BytesAtEditor(ref, 16 + 66 + 2 * 255);
  std::u16string name;
  const size_t length = e[16 + 0x40];
  for (size_t i = 0; i < length; ++i) name += char16_t(LoadLe16(e.data() + 16 + 0x42 + 2 * i));
  return {uint32_t(LoadLe64(e.data()) & kNtfsRecordNumberMask), name};
}

// The root directory's index is one stream: its record first, then the
// index blocks; the editor shows it in the index view.
TEST(NtfsReaderNav, RootDirectoryOpensItsIndexWithTheRecordFirst) {
  NavOver nav(test::kNtfsImage);
  ASSERT_TRUE(nav.reader);
  NtfsReaderNav& r = *nav.reader;
  r.FsReaderCommand(nullptr, ReaderCommand::Plain(0x1414));
  ASSERT_NE(nav.editor.handle, nullptr);
  EXPECT_EQ(nav.editor.viewMode, kNtfsViewIndex);
  std::vector<uint8_t> block(r.indexRecordSize);
  FileRefReadData(nav.editor, 4, block.data(), 0, ReadOptions{}, 0);
  EXPECT_EQ(LoadLe32(block.data()), kNtfsSigFile);
  ASSERT_GE(FileRefGetBlockCount(nav.editor), 2) << "the root folder has index blocks";
  FileRefReadData(nav.editor, int32_t(block.size()), block.data(), FileRefBlockOffset(nav.editor, 0, 1), ReadOptions{}, 0);
  EXPECT_EQ(LoadLe32(block.data()), kNtfsSigIndx);
  // A record without an index opens nothing.
  FileRef other;
  EXPECT_FALSE(r.NtfsOpenIndexOfRecord(other, NtfsRecordRef{-1, kReadmeRecord}));
  EXPECT_EQ(other.handle, nullptr);
}

// Directory entry and FS entry of a file open in the editor: the entry
// that names it in its folder, under the name it was opened by, and its
// MFT record.
TEST(NtfsReaderNav, DirectoryEntryAndRecordOfTheOpenFile) {
  NavOver nav(test::kNtfsImage);
  ASSERT_TRUE(nav.reader);
  NtfsReaderNav& r = *nav.reader;
  struct Case {
    uint32_t record;
    uint32_t folder;
    std::u16string name;
  };
  for (const Case& c : {Case{kCompressibleRecord, kCompressedRecord, u"compressible.txt"},
                        Case{kReadmeRecord, kRootRecord, u"hardlink-to-readme.txt"},
                        Case{kReadmeRecord, kRootRecord, u"README.TXT"}}) {
    SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
    FileRef file;
    ASSERT_TRUE(r.NtfsOpenRecordBest(file, c.record));
    auto* h = static_cast<NtfsFileHandle*>(file.handle);
    h->displayName = c.name;
    h->nameParent = int32_t(c.folder);
    FileOffsetRequest request{&file, 0, 0};
    r.FsReaderCommand(nullptr, ReaderCommand::Of<0x1440>(&request));
    ASSERT_NE(nav.editor.handle, nullptr);
    EXPECT_EQ(nav.editor.viewMode, kNtfsViewIndex);
    EXPECT_EQ(EntryAtEditor(nav.editor), std::make_pair(c.record, c.name));
    r.FsReaderCommand(nullptr, ReaderCommand::Of<0x1441>(&request));
    EXPECT_EQ(nav.editor.viewMode, kNtfsViewMftRecord);
    EXPECT_EQ(nav.editor.editorPosition, c.record);
    FileRefClose(file);
  }
}

// The Enter links of the editor's NTFS views, from the bytes they hand over.
TEST(NtfsReaderNav, EnterLinksOfTheStructureViews) {
  NavOver nav(test::kNtfsImage);
  ASSERT_TRUE(nav.reader);
  NtfsReaderNav& r = *nav.reader;
  // An index entry as the index view copies it: its file and its flags.
  auto entryOf = [](uint32_t record, bool directory) {
    std::vector<uint8_t> e(594, 0);
    StoreLe64(e.data(), record);
    StoreLe32(e.data() + 16 + 0x38, directory ? kNtfsFileNameDirectory : 0);
    return e;
  };
  FileRef root;
  ASSERT_TRUE(r.NtfsOpenIndexOfRecord(root, NtfsRecordRef{-1, kRootRecord}));
  int64_t block = 0;
  auto follow = [&](NtfsNavMode mode, const uint8_t* value, int32_t number = -1, int32_t id = -1) {
    FileRefClose(nav.editor);
    NtfsNavRequest request;
    request.file = &root;
    request.block = &block;
    request.mode = mode;
    request.value = value;
    request.mftNumber = number;
    request.attrId = id;
    r.FsReaderCommand(nullptr, ReaderCommand::Of<0x3330>(&request));
    return nav.editor.handle != nullptr;
  };
  const std::vector<uint8_t> folder = entryOf(kCompressedRecord, true);
  ASSERT_TRUE(follow(NtfsNavMode::kEntry, folder.data()));
  EXPECT_EQ(nav.editor.viewMode, kNtfsViewIndex) << "a folder opens as its index";
  const std::vector<uint8_t> file = entryOf(kReadmeRecord, false);
  ASSERT_TRUE(follow(NtfsNavMode::kEntry, file.data()));
  EXPECT_EQ(FileRefGetSize(nav.editor, false), 68) << "a file opens as its data";
  ASSERT_TRUE(follow(NtfsNavMode::kEntryRecord, file.data()));
  EXPECT_EQ(nav.editor.viewMode, kNtfsViewMftRecord);
  EXPECT_EQ(nav.editor.editorPosition, kReadmeRecord);
  // The root's own index: up is the root's entry in itself (".").
  ASSERT_TRUE(follow(NtfsNavMode::kUpper, nullptr));
  EXPECT_EQ(EntryAtEditor(nav.editor), std::make_pair(kRootRecord, std::u16string(u".")));
  EXPECT_FALSE(follow(NtfsNavMode::kEntry, nullptr)) << "no entry under the cursor";
  EXPECT_FALSE(follow(NtfsNavMode::kAttribute, nullptr, -1, 0x7FFF)) << "no attribute with that id";
  FileRefClose(root);
}

// Go to File record asks from the number last entered; the answer must lie
// inside the MFT.
class ScriptedNav : public NtfsNavQuestions {
 public:
  ScriptedNav() { SetNtfsNavQuestions(this); }
  ~ScriptedNav() override { SetNtfsNavQuestions(nullptr); }
  bool FileRecordNumber(View*, int64_t last, int64_t& value) override {
    asked.push_back({last, value});
    value = answer;
    return confirm;
  }
  std::vector<std::pair<int64_t, int64_t>> asked;
  int64_t answer = 0;
  bool confirm = true;
};

TEST(NtfsReaderNav, GoToFileRecordStartsAtTheNumberLastEntered) {
  NavOver nav(test::kNtfsImage);
  ASSERT_TRUE(nav.reader);
  NtfsReaderNav& r = *nav.reader;
  ScriptedNav q;
  q.answer = kReadmeRecord;
  r.FsReaderCommand(nullptr, ReaderCommand::Plain(0x1418));
  ASSERT_EQ(q.asked.size(), 1u);
  EXPECT_EQ(q.asked[0].first, r.mftRecordCount - 1);
  EXPECT_EQ(nav.editor.viewMode, kNtfsViewMftRecord);
  EXPECT_EQ(nav.editor.editorPosition, kReadmeRecord);
  q.answer = r.mftRecordCount;
  FileRefClose(nav.editor);
  r.FsReaderCommand(nullptr, ReaderCommand::Plain(0x1418));
  EXPECT_EQ(q.asked[1].second, kReadmeRecord);
  EXPECT_EQ(nav.editor.handle, nullptr) << "a number past the MFT opens nothing";
  q.confirm = false;
  q.answer = 3;
  r.FsReaderCommand(nullptr, ReaderCommand::Plain(0x1418));
  EXPECT_EQ(q.asked[2].second, kReadmeRecord) << "neither the refused nor the cancelled number is kept";
  EXPECT_EQ(nav.editor.handle, nullptr);
}

// The panel's open of an item in the plain view: a file shows its data, a
// folder its record; "open entry" shows the entry of its folder's index
// that lists it.
TEST(NtfsReaderNav, OpeningAnItemShowsItsDataItsRecordOrItsIndexEntry) {
  NavOver nav(test::kNtfsImage);
  ASSERT_TRUE(nav.reader);
  NtfsVolume volume(*nav.reader);
  nav.reader->volume = &volume;
  VolumeEnsureExtraRoot(volume);
  ASSERT_TRUE(VolumeOpenNode(volume, kVfsRootNode, 0));
  constexpr uint32_t kDocsRecord = 64;
  VfsItemId readme{-1, 0}, docs{-1, 0};
  for (int32_t e = 0; e < volume.Row(kVfsRootNode).entries.Count(); ++e) {
    VfsEntryRecord r;
    FsStatus status = kFsOk;
    if (volume.VolumeReadItemDetails({kVfsRootNode, e}, r, status, kVfsReadComplete, true, 0) &&
        std::u16string(r.name) == u"README.TXT")
      readme = {kVfsRootNode, e};
  }
  for (int32_t i = 0; i < volume.Row(kVfsRootNode).children.Count(); ++i) {
    const int32_t child = volume.Row(kVfsRootNode).children.At(i);
    if (volume.Node(child).key1 == int32_t(kDocsRecord)) docs = {child, kVfsNodeItem};
  }
  ASSERT_GE(readme.node, 0);
  ASSERT_GE(docs.node, 0);
  constexpr int32_t kOpen = 0, kOpenEntry = 1;
  ASSERT_TRUE(volume.VolumeOpenNodeData(readme, 0, kOpen));
  EXPECT_EQ(nav.editor.viewMode, EditorDefaultViewMode());
  EXPECT_EQ(static_cast<const NtfsFileHandle*>(nav.editor.handle)->table.baseRecord.number, kReadmeRecord);
  ASSERT_TRUE(volume.VolumeOpenNodeData(docs, 0, kOpen));
  EXPECT_EQ(nav.editor.viewMode, kNtfsViewMftRecord);
  EXPECT_EQ(nav.editor.editorPosition, kDocsRecord);
  struct Case {
    VfsItemId item;
    uint32_t record;
    std::u16string name;
  };
  for (const Case& c : {Case{readme, kReadmeRecord, u"README.TXT"}, Case{docs, kDocsRecord, u"docs"}}) {
    SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
    ASSERT_TRUE(volume.VolumeOpenNodeData(c.item, 0, kOpenEntry));
    EXPECT_EQ(nav.editor.viewMode, kNtfsViewIndex);
    EXPECT_EQ(EntryAtEditor(nav.editor), std::make_pair(c.record, c.name));
  }
  // Assembled from the MFT, an item knows no index entry.
  ASSERT_TRUE(volume.VolumeAssembleVfs(nullptr, kAssembleUpdate));
  FileRefClose(nav.editor);
  for (int32_t e = 0; e < volume.Row(kVfsRootNode).entries.Count(); ++e)
    EXPECT_FALSE(volume.VolumeOpenNodeData({kVfsRootNode, e}, 0, kOpenEntry));
  EXPECT_EQ(nav.editor.handle, nullptr);
  nav.reader->volume = nullptr;
}

NtfsAttrEntry Entry(uint32_t type, std::u16string name) {
  NtfsAttrEntry e;
  e.type = type;
  e.name = std::move(name);
  return e;
}

TEST(NtfsNames, AttributeSuffixes) {
  struct Case {
    uint32_t type;
    const char16_t* name;
    int32_t capacity;
    const char16_t* suffix;
  };
  const Case cases[] = {
      {kNtfsAttrData, u"", 260, u""},
      {kNtfsAttrData, u"bigstream", 260, u":bigstream"},
      {kNtfsAttrData, u"bigstream", 6, u":bigs"},
      {kNtfsAttrData, u"bigstream", 1, u""},
      {kNtfsAttrIndexRoot, u"$I30", 260, u":$I30:$INDEX_ROOT"},
      {kNtfsAttrBitmap, u"", 260, u"::$BITMAP"},
      {0x1234, u"x", 260, u":x:UNKNOWN(0x1234)"},
      // The type name is left out when it does not fit whole.
      {kNtfsAttrIndexRoot, u"$I30", 17, u":$I30"},
  };
  for (const Case& c : cases) {
    const NtfsAttrEntry e = Entry(c.type, c.name);
    EXPECT_EQ(NtfsAttrSuffix(&e, c.capacity), std::u16string(c.suffix)) << c.type << " " << c.capacity;
  }
  EXPECT_EQ(NtfsAttrSuffix(nullptr, 260), u"");
}

// A FILE record of 1024 bytes with the long header, and one $FILE_NAME
// when name is given.
std::vector<uint8_t> Record(uint32_t number, uint16_t sequence, const std::u16string* name) {
  std::vector<uint8_t> r(1024, 0);
  StoreLe32(r.data(), kNtfsSigFile);
  StoreLe16(r.data() + kNtfsUsaOffset, kNtfsLongHeaderUsa);
  StoreLe16(r.data() + kNtfsFileSequence, sequence);
  StoreLe16(r.data() + kNtfsFileFirstAttr, 56);
  StoreLe16(r.data() + kNtfsFileFlags, kNtfsRecordInUse);
  StoreLe32(r.data() + kNtfsFileOwnNumber, number);
  size_t at = 56;
  if (name) {
    const uint32_t value = uint32_t(kNtfsFileNameTextAt + 2 * name->size());
    const uint32_t length = (24 + value + 7) & ~7u;
    StoreLe32(r.data() + at, kNtfsAttrFileName);
    StoreLe32(r.data() + at + 4, length);
    StoreLe32(r.data() + at + 16, value);
    StoreLe16(r.data() + at + 20, 24);
    uint8_t* v = r.data() + at + 24;
    StoreLe64(v, 5 | (uint64_t(5) << 48));
    v[kNtfsFileNameLengthAt] = uint8_t(name->size());
    v[kNtfsFileNameSpaceAt] = 1;
    for (size_t i = 0; i < name->size(); ++i) StoreLe16(v + kNtfsFileNameTextAt + 2 * i, (*name)[i]);
    at += length;
  }
  StoreLe32(r.data() + at, kNtfsAttrEnd);
  return r;
}

TEST(NtfsNames, RecordsWithoutANameGetAMadeUpOne) {
  NtfsAttrTable t;
  t.record = Record(40, 7, nullptr);
  t.baseRecord = NtfsRecordRef{-1, 40};
  NtfsAttrEntry data = Entry(kNtfsAttrData, u"");
  data.startVcn = 4096;
  t.entries.push_back(data);
  const NtfsRecordNameResult name = NtfsRecordName(t, NtfsRecordNameRequest{}, -1);
  EXPECT_FALSE(name.fromFileName);
  EXPECT_EQ(name.name, u"$f40-7-vcn4096");
}

TEST(NtfsNames, NulCharactersBeforeASuffixBecomeUnderscores) {
  const std::u16string raw(u"a\0b", 3);
  NtfsAttrTable t;
  t.record = Record(41, 1, &raw);
  t.baseRecord = NtfsRecordRef{-1, 41};
  const NtfsAttrEntry stream = Entry(kNtfsAttrData, u"s");
  NtfsRecordNameRequest request;
  request.fileNameOffset = 56;
  request.data = &stream;
  EXPECT_EQ(NtfsRecordName(t, request, -1).name, raw);
  request.withSuffix = true;
  const NtfsRecordNameResult named = NtfsRecordName(t, request, -1);
  EXPECT_EQ(named.name, u"a_b:s");
  EXPECT_EQ(named.length, 3);
  EXPECT_EQ(named.parent, 5);
}

// The name shown is the $FILE_NAME chosen, not the last one the choice read:
// here the DOS name in the wanted folder 7 beats the Win32 name in folder 5
// before it, and the Win32 name in folder 5 after it is read but not taken.
TEST(NtfsNames, TheChosenFileNameIsShown) {
  struct Name {
    uint32_t parent;
    uint8_t nameSpace;
    std::u16string text;
  };
  const Name names[] = {{5, 1, u"first"}, {7, 2, u"SECOND~1"}, {5, 1, u"third"}};
  std::vector<uint8_t> r = Record(42, 1, nullptr);
  size_t at = 56;
  for (const Name& n : names) {
    const uint32_t value = uint32_t(kNtfsFileNameTextAt + 2 * n.text.size());
    const uint32_t length = (24 + value + 7) & ~7u;
    StoreLe32(r.data() + at, kNtfsAttrFileName);
    StoreLe32(r.data() + at + 4, length);
    StoreLe16(r.data() + at + kNtfsAttrIdAt, uint16_t(at));
    StoreLe32(r.data() + at + 16, value);
    StoreLe16(r.data() + at + 20, 24);
    uint8_t* v = r.data() + at + 24;
    StoreLe64(v, n.parent | (uint64_t(1) << 48));
    v[kNtfsFileNameLengthAt] = uint8_t(n.text.size());
    v[kNtfsFileNameSpaceAt] = n.nameSpace;
    for (size_t i = 0; i < n.text.size(); ++i) StoreLe16(v + kNtfsFileNameTextAt + 2 * i, n.text[i]);
    at += length;
  }
  StoreLe32(r.data() + at, kNtfsAttrEnd);
  StoreLe32(r.data() + kNtfsFileBytesInUse, uint32_t(at + 8));

  NtfsAttrTable t;
  FsStatus status = kFsOk;
  NtfsAttrTableInit(t, nullptr, nullptr, status, ReadOptions{}, false, {}, kFsOk, true, 1024, r, NtfsRecordRef{-1, 42});
  const NtfsRecordNameResult inSeven = NtfsRecordName(t, NtfsRecordNameRequest{}, 7);
  EXPECT_EQ(inSeven.name, u"SECOND~1");
  EXPECT_EQ(NtfsRecordName(t, NtfsRecordNameRequest{}, -1).name, u"first");
}

}  // namespace
}  // namespace zova

namespace zova {
namespace {

// Secondary FS Table: record 1's data when it starts at the mirror cluster
// the boot sector names; when it does not (a stale or damaged record 1),
// the record found at that cluster; without a mirror cluster, the data.
TEST(NtfsReaderNav, SecondaryTableOpensTheMirrorTheBootSectorNames) {
  NavOver nav(test::kNtfsImage);
  ASSERT_TRUE(nav.reader);
  NtfsReaderNav& r = *nav.reader;
  const int64_t mirror = r.mftMirrLcn;
  ASSERT_GT(mirror, 0);
  struct Case {
    int64_t bootNames;
    bool byPosition;
  };
  for (const Case c : {Case{mirror, false}, Case{mirror + 1, true}, Case{0, false}}) {
    r.mftMirrLcn = c.bootNames;
    r.FsReaderCommand(nullptr, ReaderCommand::Plain(kCmdSecondTable));
    ASSERT_NE(nav.editor.handle, nullptr) << c.bootNames;
    EXPECT_EQ(nav.editor.viewMode, kNtfsViewMftRecord) << c.bootNames;
    const SectorRangeHandle* range = AsSectorRange(nav.editor.handle);
    ASSERT_EQ(range != nullptr, c.byPosition) << c.bootNames;
    if (range) {
      EXPECT_EQ(range->start, r.volumeStart + c.bootNames * r.clusterSize);
    }
    std::vector<uint8_t> first(r.mftRecordSize);
    FileRefReadData(nav.editor, int32_t(first.size()), first.data(), 0, ReadOptions{}, 0);
    if (!c.byPosition) {
      EXPECT_EQ(LoadLe32(first.data()), kNtfsSigFile) << "the mirror of record 0";
    }
  }
  r.mftMirrLcn = mirror;
}

// With a user template loaded for a structure's type, the structure opens
// in that template; the others keep their views.
TEST(NtfsReaderNav, UserTemplatesTakeTheStructureViews) {
  EXPECT_EQ(NtfsTemplateForKind(kNtfsViewMftRecord), kNtfsViewMftRecord) << "no editor lookup installed";
  SetEditorTemplateLookup([](int32_t type) { return type == kNtfsTemplateMftRecord ? 0 : -1; });
  const std::pair<int32_t, int32_t> cases[] = {
      {kNtfsViewMftRecord, kNtfsTemplateMftRecord},
      {kNtfsViewIndex, kNtfsViewIndex},
      {kNtfsViewAttrList, kNtfsViewAttrList},
      {kNtfsViewBootCopy, kNtfsViewBootCopy},
  };
  for (const auto& [view, expected] : cases) EXPECT_EQ(NtfsTemplateForKind(view), expected) << view;
  NavOver nav(test::kNtfsImage);
  const bool opened = nav.reader && nav.reader->NtfsOpenRecord(nav.editor, 5, -1);
  const int32_t view = nav.editor.viewMode;
  SetEditorTemplateLookup(nullptr);
  ASSERT_TRUE(opened);
  EXPECT_EQ(view, kNtfsTemplateMftRecord);
}

}  // namespace
}  // namespace zova

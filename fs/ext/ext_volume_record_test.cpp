// The editor's "show record" of an ext item: the inode record that the
// listing's item names, where debugfs places it and as istat reads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "base/command_ids.h"
#include "base/endian.h"
#include "fs/common/volume_tree_test_support.h"
#include "fs/ext/ext_test_device.h"
#include "fs/ext/ext_volume.h"
#include "volume/cluster_map.h"
#include "volume/volume_views_test_support.h"

namespace zova {
namespace {

using test::ExtDeviceVolume;
using test::ExtFixture;
using test::Listed;

// Byte offsets inside an on-disk ext inode. The mode is the 16-bit word at offset 0 and its top
// four bits give the file type, so 0x41ED masked with 0xF000 is 0x4000, a directory.
constexpr size_t kSizeLowAt = 4;
constexpr size_t kLinksAt = 26;
constexpr size_t kSizeHighAt = 108;
constexpr uint16_t kModeTypeMask = 0xF000;
constexpr uint16_t kModeDirectory = 0x4000;

// The position counts device sectors and the field adds bytes: sector 3 with field 128 is byte
// 1664 at 512 bytes a sector. The result counts from the volume's start, as debugfs's places do.
int64_t EditorByte(const FileRef& file, const ExtReaderNav& reader) {
  return file.editorPosition * reader.deviceSectorSize + file.editorField;
}

// debugfs's "imap" of each inode: its byte in the volume.
std::map<int64_t, int64_t> DebugfsPlaces(const test::TempFolder& folder, const std::string& image, int64_t start,
                                         uint32_t blockSize, const std::set<int64_t>& inodes) {
  {
    // The inner block closes the stream, so the commands are written out before debugfs reads
    // them.
    std::ofstream commands(folder / "imap.txt");
    for (int64_t n : inodes) commands << "imap <" << n << ">\n";
  }
  // -f runs all the file's commands in one call; ?offset= takes the volume's start in bytes.
  const std::string out = test::ToolOutput(folder, "debugfs -f '" + (folder / "imap.txt").string() + "' '" + image +
                                                       "?offset=" + std::to_string(start) + "'");
  std::map<int64_t, int64_t> places;
  // Inode and block are decimal, the offset is hex: block 5, offset 0x0100 gives 5 * 1024 + 256 =
  // 5376 with blocks of 1024 bytes. An inode whose line does not match is left out of the map, so
  // callers must check for it.
  const std::regex place(R"(Inode (\d+) is part of block group \d+\s+located at block (\d+), offset 0x([0-9a-fA-F]+))");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), place); it != std::sregex_iterator(); ++it)
    places[std::stoll((*it)[1])] = std::stoll((*it)[2]) * blockSize + std::stoll((*it)[3], nullptr, 16);
  return places;
}

struct IstatView {
  int64_t size = -1;
  int64_t links = -1;
  bool directory = false;
};

// istat takes the volume's start in sectors, where debugfs takes bytes. A number it does not print
// stays -1, which is how a missing tool shows.
IstatView Istat(const test::TempFolder& folder, const std::string& image, int64_t sector, int64_t n) {
  const std::string out = test::ToolOutput(
      folder, "istat -o " + std::to_string(sector) + " '" + image + "' " + std::to_string(n));
  IstatView v;
  std::smatch m;
  // The leading newline ties the match to the start of a line, so a longer label ending in "size:
  // " is not taken.
  if (std::regex_search(out, m, std::regex(R"(\nsize: (\d+))"))) v.size = std::stoll(m[1]);
  if (std::regex_search(out, m, std::regex(R"(num of links: (\d+))"))) v.links = std::stoll(m[1]);
  v.directory = out.find("\nmode: d") != std::string::npos;
  return v;
}

// Runs each test on an unpacked copy of one fixture image, whose volume begins at the given
// 512-byte sector.
class ExtShowRecord : public ::testing::TestWithParam<ExtFixture> {
 protected:
  void SetUp() override {
    image_ = folder_.Unpack(GetParam().image, "volume.img");
    disk_ = std::make_unique<ExtDeviceVolume>(image_, GetParam().sector * 512);
    ASSERT_NE(disk_->reader(), nullptr);
    volume_ = std::make_unique<ExtVolume>(*disk_->reader());
  }

  test::RecordingViews views_;
  test::TempFolder folder_{"zova-ext-record"};
  std::filesystem::path image_;
  // Declared before volume_ and therefore destroyed after it, since the volume is built on this
  // device's reader.
  std::unique_ptr<ExtDeviceVolume> disk_;
  std::unique_ptr<ExtVolume> volume_;
};

// Every listed item, live or deleted, file or folder, opens its inode's
// record in the inode-table view at the byte debugfs gives; the record's
// size, links and type are the ones istat reads.
TEST_P(ExtShowRecord, EveryItemShowsTheInodeDebugfsPlaces) {
  ExtReaderNav& reader = *disk_->reader();
  const int64_t start = reader.params().volumeStart;
  std::map<std::string, std::pair<int64_t, int64_t>> shown;  // path: inode, byte in the volume
  std::set<int64_t> inodes;
  for (const Listed& l : test::ListTree(*volume_)) {
    ExtItemInfo info;
    ASSERT_TRUE(volume_->ExtVolumeReadItem(l.id, info)) << l.path;
    // Items without an inode number have no record to compare.
    if (info.inodeNumber <= 0) continue;
    FileRef file;
    ASSERT_TRUE(volume_->FsViewOpenItemRecord(l.id, kCmdGotoFsEntry, 0, &file)) << l.path;
    EXPECT_EQ(file.requestedViewType, kExtViewInodeTable) << l.path;
    shown[l.path] = {info.inodeNumber, EditorByte(file, reader)};
    inodes.insert(info.inodeNumber);
    FileRefClose(file);
  }
  // A nearly empty listing would let the loops below pass with little checked.
  ASSERT_GT(shown.size(), 10u);
  const auto places = DebugfsPlaces(folder_, image_.string(), start, reader.params().blockSize, inodes);
  ASSERT_EQ(places.size(), inodes.size()) << "debugfs (e2fsprogs) is needed";
  for (const auto& [path, at] : shown) EXPECT_EQ(at.second, places.at(at.first)) << path;

  const std::vector<uint8_t>& bytes = test::FixtureImage(GetParam().image);
  for (const char* path : {"README.TXT", "docs", "photos/random-big.bin"}) {
    ASSERT_TRUE(shown.count(path)) << path;
    const auto [n, byte] = shown.at(path);
    const IstatView want = Istat(folder_, image_.string(), GetParam().sector, n);
    ASSERT_GE(want.size, 0) << "istat (sleuthkit) is needed";
    // The shown byte counts from the volume's start, while the fixture's bytes begin with the
    // whole image, so start is added.
    const uint8_t* inode = bytes.data() + start + byte;
    // The 64-bit size lies in two halves: low 0x10 and high 1 make 0x100000010.
    EXPECT_EQ(int64_t(LoadLe32(inode + kSizeLowAt) | uint64_t(LoadLe32(inode + kSizeHighAt)) << 32), want.size)
        << path;
    EXPECT_EQ(LoadLe16(inode + kLinksAt), want.links) << path;
    EXPECT_EQ((LoadLe16(inode) & kModeTypeMask) == kModeDirectory, want.directory) << path;
  }
}

// The inodes the assembly lists without a name ("$MetaData", "$NonameFiles")
// are real records too.
TEST_P(ExtShowRecord, LostInodesShowTheirOwnRecords) {
  // The two nodes get their lost inodes from the scan of the inode tables, so the assembly must
  // run before their rows are read.
  ASSERT_TRUE(volume_->VolumeAssembleVfs(nullptr, 0));
  ExtReaderNav& reader = *disk_->reader();
  std::map<int64_t, int64_t> shown;  // inode: byte in the volume
  std::set<int64_t> inodes;
  for (const int32_t node : {kVfsMetaDataNode, kVfsNonameNode}) {
    for (int32_t e = 0; e < volume_->Row(node).entries.Count(); ++e) {
      ExtItemInfo info;
      ASSERT_TRUE(volume_->ExtVolumeReadItem({node, e}, info));
      FileRef file;
      ASSERT_TRUE(volume_->FsViewOpenItemRecord({node, e}, kCmdGotoFsEntry, 0, &file)) << test::Utf8(info.name);
      shown[info.inodeNumber] = EditorByte(file, reader);
      inodes.insert(info.inodeNumber);
      FileRefClose(file);
    }
  }
  ASSERT_FALSE(shown.empty());
  const auto places =
      DebugfsPlaces(folder_, image_.string(), reader.params().volumeStart, reader.params().blockSize, inodes);
  // at() throws for an inode debugfs did not place, which fails the test too.
  for (const auto& [n, byte] : shown) EXPECT_EQ(byte, places.at(n)) << "inode " << n;
}

// The editor's "FS Entry" from a sector of a file's data, as the core
// routes it: the cluster map names the owner, whose inode record opens in
// the editor's file.
TEST_P(ExtShowRecord, TheFsEntryOfADataSectorIsItsFilesInode) {
  FileRef editor;
  ExtReaderNav& reader = *disk_->reader();
  // The command opens the record in the reader's editor file. It is cleared at the end because
  // editor is local to this test, while the reader belongs to the fixture.
  reader.editorFile = &editor;
  ExtVolume volume(reader);
  volume.mapCategories = kCategoryNormal;
  FsViewCreateClusterMap(volume);
  ASSERT_TRUE(volume.FsViewHasClusterMap());
  const int64_t start = reader.params().volumeStart;
  const std::string image = "'" + image_.string() + "?offset=" + std::to_string(start) + "'";
  // The first number printed is the file's first block; empty output gives 0, which the check
  // below catches.
  const int64_t block = std::strtoll(test::ToolOutput(folder_, "debugfs -R 'blocks /README.TXT' " + image).c_str(),
                                     nullptr, 10);
  ASSERT_GT(block, 0) << "debugfs (e2fsprogs) is needed";
  const std::string stat = test::ToolOutput(folder_, "debugfs -R 'stat /README.TXT' " + image);
  // When "Inode: " is missing, npos + 7 wraps to 6, and min keeps the pointer inside the string
  // even if the output is shorter.
  const int64_t inode = std::strtoll(stat.c_str() + std::min(stat.size(), stat.find("Inode: ") + 7), nullptr, 10);
  const auto places = DebugfsPlaces(folder_, image_.string(), start, reader.params().blockSize, {inode});
  ASSERT_EQ(places.size(), 1u);

  FileRef sectors;
  FileRefInitSectors(sectors, disk_->device(), nullptr, 512);
  // A device byte ten bytes into the block, so the owner must be found from inside a block and not
  // just from its first byte.
  EditorPositionRecord at{&sectors, start + block * reader.params().blockSize + 10};
  EXPECT_NE(volume.VfsHandleCommand(nullptr, kCmdGotoFsEntry, PayloadInfo<kCmdGotoFsEntry>(&at)), 0u);
  EXPECT_EQ(editor.requestedViewType, kExtViewInodeTable);
  EXPECT_EQ(EditorByte(editor, reader), places.at(inode));
  FileRefClose(sectors);
  FileRefClose(editor);
  reader.editorFile = nullptr;
}

// A refused request leaves the file unopened, with a null handle. The cases are a virtual folder,
// which has no inode, and a null file to open into.
TEST_P(ExtShowRecord, VirtualItemsAndMissingFilesShowNothing) {
  FileRef file;
  EXPECT_FALSE(volume_->FsViewOpenItemRecord({kVfsMetaDataNode, kNodeItself}, kCmdGotoFsEntry, 0, &file));
  EXPECT_FALSE(volume_->FsViewOpenItemRecord({kVfsRootNode, kNodeItself}, kCmdGotoFsEntry, 0, nullptr));
  EXPECT_EQ(file.handle, nullptr);
  // A place before the volume is outside the editor's file: not the live
  // inode of that number instead.
  ExtReaderNav& reader = *disk_->reader();
  if (reader.params().volumeStart > 0) {
    // The last argument is the record's byte on the device, and -1 asks for the live inode by its
    // number. A place before the volume exists only where the volume does not begin the device,
    // hence the condition.
    EXPECT_FALSE(reader.ExtNavShowInode(file, 12, reader.params().volumeStart - 512));
    EXPECT_TRUE(reader.ExtNavShowInode(file, 12, -1));
  }
  FileRefClose(file);
}

INSTANTIATE_TEST_SUITE_P(Images, ExtShowRecord, ::testing::ValuesIn(test::kExtFixtures), test::FixtureName);

}  // namespace
}  // namespace zova

// The FAT volume's answers to the disk editor and the menus on the real
// images: go-to commands from an editor position, the settled first cluster
// of an entry, items opened from the panels, the commands it enables and its
// virtual-FS options.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <utility>
#include <vector>

#include "base/endian.h"
#include "fs/fat/fat_image_test_support.h"
#include "fs/fat/fat_nav_request.h"
#include "fs/fat/fat_volume.h"
#include "volume/cluster_map.h"
#include "volume/editor_link.h"
#include "volume/file_categories.h"
#include "volume/file_ref.h"
#include "volume/fs_view.h"
#include "volume/vfs_assembly_options.h"
#include "volume/volume_tree_walk.h"
#include "volume/volume_views.h"

namespace zova {
namespace {

using test::FatImage;
using test::TempFolder;

// Takes the shell's place and notes what the volume asks of it. The constructor registers the
// object for the whole process and the destructor removes it, so it must be alive before a command
// is sent, and two must not overlap. Posted commands are kept without their argument, and ranges
// that are switched off are not kept.
class Recorder : public VolumeViews {
 public:
  Recorder() { SetVolumeViews(this); }
  ~Recorder() override { SetVolumeViews(nullptr); }
  void PostCommand(uint16_t command, uintptr_t) override { posted.push_back(command); }
  void EnableCommands(Menu*, uint16_t first, uint16_t last, bool on) override {
    if (on) enabled.emplace_back(first, last);
  }
  std::vector<uint16_t> posted;
  std::vector<std::pair<uint16_t, uint16_t>> enabled;
};

// fat32.img (fsstat): 512-byte clusters, the data area and the root
// directory's first cluster (2) at sector 1166.
constexpr int64_t kFat32RootSector = 1166;

// Sends go-to commands from a raw sector view and tells the outcomes apart by three signs: the
// answer, the handle left in the editor, and a posted request to build the cluster map. The image
// has no map yet, so any command that needs one shows itself by that request.
TEST(FatVolumeCommands, AGotoFromTheFat32RootsClusterOpensTheRootWithoutAClusterMap) {
  TempFolder folder("zova-fatcmd");
  FatImage image(folder.Unpack("local/fat32.img.xz", "disk.img"));
  ASSERT_TRUE(image.found);
  FatVolume volume(image.reader());
  FileRef editor;
  volume.editorFile = &editor;
  FileRef sectors;
  // The view covers the device itself and not a file of the volume, so its handle names no parent
  // directory and VfsHandleCommand has to work from the position.
  FileRefInitSectors(sectors, image.device(), &image.reader(), 512);
  Recorder views;
  struct Case {
    const char* what;
    uint16_t command;
    int64_t sector;
    bool opensRoot;
    bool asksForMap;
  };
  // With one sector per cluster and cluster 2 at sector 1166, sector 1866 is cluster 702, an
  // ordinary one. Sector 40 lies before the data area and belongs to no cluster, so neither the
  // root nor a map request may follow.
  const Case cases[] = {
      {"directory entry", kCmdGotoDirEntry, kFat32RootSector, true, false},
      {"enter on an item", kCmdEditorEnterItem, kFat32RootSector, true, false},
      {"file data goes through the map", kCmdGotoFileData, kFat32RootSector, false, true},
      {"another cluster needs the map", kCmdGotoDirEntry, kFat32RootSector + 700, false, true},
      {"the FAT is no cluster", kCmdGotoDirEntry, 40, false, false},
  };
  for (const Case& c : cases) {
    // Both the editor and the record are emptied first; otherwise a root opened by one case would
    // count as the result of the next.
    FileRefClose(editor);
    views.posted.clear();
    EditorPositionRecord at;
    at.file = &sectors;
    // The offset lies 100 bytes into the sector, at 597092 for sector 1166, so the cluster must be
    // found from a position that is not its start.
    at.offset = c.sector * 512 + 100;
    const uintptr_t answer = volume.VfsHandleCommand(nullptr, c.command, PayloadInfo<kCmdGotoDirEntry>(&at));
    const auto* opened = dynamic_cast<const FatHandle*>(editor.handle);
    // A first cluster of 0 proves that the root was opened as the root; opened as an ordinary
    // directory, it would carry cluster 2.
    EXPECT_EQ(answer != 0 && opened && opened->directory && opened->firstCluster == 0, c.opensRoot) << c.what;
    // The editor follows only a reference that names its view.
    if (c.opensRoot) {
      EXPECT_EQ(editor.viewMode, kFatViewDirectory) << c.what;
    }
    EXPECT_EQ(views.posted == std::vector<uint16_t>{kCmdBuildClusterMap}, c.asksForMap) << c.what;
  }
  FileRefClose(editor);
  FileRefClose(sectors);
}

// The editor's owner commands on a FAT32 that mkfs.fat and mcopy made, sent
// to the reader as the editor sends them, from a sector of a file's data:
// Directory Entry asks for the cluster map first, then opens the file's
// folder on its entry; File Data opens the file at that byte; FS Entry
// shows the cluster's FAT entry.
TEST(FatVolumeCommands, FromASectorOfAFileTheOwnerOpensThroughTheReader) {
  // The volume is made by outside tools, so a machine without one of them skips the test and does
  // not fail it.
  for (const char* tool : {"mkfs.fat", "mcopy", "mmd"})
    if (std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) != 0)
      GTEST_SKIP() << tool << " is not installed (Debian packages dosfstools, mtools)";
  TempFolder folder("zova-fatown");
  std::vector<uint8_t> data(20000);
  // The bytes vary because the file is later found by searching the image for its first 512 bytes.
  // A fill of zeros would match unused sectors long before the file.
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t((i * 2654435761u + 74) >> 13);
  folder.WriteBytes("data.bin", data);
  // One sector per cluster makes clusters of 512 bytes, so the 20000 bytes of the file take 40
  // clusters. The file goes into a subfolder so that the folder to be opened is not the root,
  // which has a path of its own.
  const std::string make = "cd '" + folder.path().string() +
                           "' && mkfs.fat -F 32 -s 1 -n OWNER -C vol.img 40000 >/dev/null 2>&1 && "
                           "MTOOLS_SKIP_CHECK=1 mmd -i vol.img ::/Folder && "
                           "MTOOLS_SKIP_CHECK=1 mcopy -i vol.img data.bin ::/Folder/DATA.BIN";
  ASSERT_EQ(std::system(make.c_str()), 0);
  const std::vector<uint8_t> bytes = test::ReadBytes(folder / "vol.img");
  const auto at = std::search(bytes.begin(), bytes.end(), data.begin(), data.begin() + 512);
  ASSERT_NE(at, bytes.end());
  constexpr int64_t kInto = 1000;  // a byte of the file's second cluster
  // Byte 1000 is 488 bytes into the second cluster. Adding it to the match gives a device position
  // only if the file's first two clusters are neighbours, as they are on this freshly made volume.
  const int64_t position = int64_t(at - bytes.begin()) + kInto;

  FatImage image(folder / "vol.img");
  ASSERT_TRUE(image.found);
  FatReaderNav& reader = image.reader();
  FatVolume volume(reader);
  // The reader passes its owner commands to the attached volume; without this step there would be
  // nobody to ask for the cluster map.
  FsReaderAttachVolume(reader, volume);
  FileRef target;
  reader.editorFile = &target;
  FileRef sectors;
  FileRefInitSectors(sectors, image.device(), &reader, 512);
  // The same request serves all three commands below, so the differing results come from the
  // command alone.
  FileOffsetRequest request{&sectors, 0, position};
  Recorder views;

  // Without a map the owner of a sector is unknown, so the first try may only post the request and
  // must leave the target unopened.
  reader.FsReaderCommand(nullptr, ReaderCommand::Of<kCmdGotoDirEntry>(&request));
  EXPECT_EQ(views.posted, std::vector<uint16_t>{kCmdBuildClusterMap}) << "the owner needs the cluster map";
  EXPECT_EQ(target.handle, nullptr);
  volume.mapCategories = kCategoryNormal;
  // The recorder only notes the posted command and builds nothing, so the test makes the map
  // itself before it repeats the same go-to.
  FsViewCreateClusterMap(volume);
  ASSERT_TRUE(volume.FsViewHasClusterMap());

  reader.FsReaderCommand(nullptr, ReaderCommand::Of<kCmdGotoDirEntry>(&request));
  const auto* dir = dynamic_cast<const FatHandle*>(target.handle);
  ASSERT_TRUE(dir && dir->directory) << "the folder of the file";
  EXPECT_EQ(target.viewMode, kFatViewDirectory) << "the editor follows into the folder's view";
  uint8_t entry[32] = {};
  // The editor's place is kept as a block and a byte within it; this turns the pair back into a
  // byte offset in the folder, where the entry is then read.
  const int64_t entryAt = FileRefBlockOffset(target, target.editorField, target.editorPosition);
  ASSERT_EQ(FileRefReadData(target, 32, entry, entryAt, ReadOptions{}, 0).done, 32);
  // A short name is stored without its dot: eight bytes padded with blanks, then three for the
  // extension.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry), 11), "DATA    BIN");
  // The target is released after each command, so the next check cannot pass on a handle left from
  // the one before.
  FileRefClose(target);

  reader.FsReaderCommand(nullptr, ReaderCommand::Of<kCmdGotoFileData>(&request));
  ASSERT_NE(target.handle, nullptr);
  EXPECT_EQ(FileRefGetSize(target, false), int64_t(data.size()));
  // The expected place is counted from the start of the file, so it is 1000 and not the device
  // position that was sent.
  EXPECT_EQ(FileRefBlockOffset(target, target.editorField, target.editorPosition), kInto);
  FileRefClose(target);

  reader.FsReaderCommand(nullptr, ReaderCommand::Of<kCmdGotoFsEntry>(&request));
  EXPECT_NE(target.handle, nullptr) << "the cluster's FAT entry";
  EXPECT_EQ(target.viewMode, kFatViewTable32) << "the editor follows into the table's view";
  FileRefClose(target);
  FileRefClose(sectors);
  // The reader still points at the local target, which ends with this function, so the pointer is
  // cleared first.
  reader.editorFile = nullptr;
}

// Moves a deleted folder to a cluster whose number needs the high word, then asks for that cluster
// with an entry that holds only the low word. The number 673 + 0x10000 is 66209, or 0x102A1, whose
// low word is again 673. The query is tried directly first and then through the reader's command
// for entering a folder.
TEST(FatVolumeCommands, TheEntryClusterQueryRecoversALostHighWord) {
  // fat32.img: the deleted "deleted/old folder" starts at cluster 673 in
  // "deleted" (672). Moved to 673 + 10000h, only the "." entry tells.
  TempFolder folder("zova-fatcmd");
  const std::filesystem::path path = folder.Unpack("local/fat32.img.xz", "disk.img");
  FatImage image(path);
  ASSERT_TRUE(image.found);
  FatReaderNav& r = image.reader();
  // Both clusters must lie inside the image, since the folder is copied from one to the other; the
  // assertions stop the test before any byte is written elsewhere.
  const int64_t from = r.FatClusterOffset(673), to = r.FatClusterOffset(673 + 0x10000);
  ASSERT_GT(from, 0);
  ASSERT_GT(to, 0);
  std::vector<uint8_t> dir = test::ReadWholeFile(path);
  std::copy_n(dir.begin() + from, r.clusterSize, dir.begin() + to);
  // Byte 20 of an entry is the high word of its first cluster. The copied "." entry already has
  // 673 in its low word, so with 1 here it names 66209, its new place.
  StoreLe16(dir.data() + to + 20, 1);
  // The old cluster is wiped, so cluster 673 no longer holds a directory that the entry's low word
  // could lead to.
  std::fill_n(dir.begin() + from, r.clusterSize, 0);
  {
    // The stream lives in its own block, so everything is written and the file closed before the
    // image is opened again.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(dir.data()), std::streamsize(dir.size()));
  }
  FatImage moved(path);
  FatVolume volume(moved.reader());
  // The entry has the deleted mark and a high word of 0, so taken literally it names cluster 673.
  uint8_t entry[kFatDirEntryBytes] = {0xE5, 'L', 'D', ' ', 'F', 'O', '~', '1', ' ', ' ', ' ', kFatAttrDirectory};
  StoreLe16(entry + fat_entry::kClusterLow, 673);
  struct Case {
    int64_t parent;
    int64_t cluster;
  };
  // The true parent, 672, and an unknown one, -1, both lead to the moved folder. Parent 5 does not
  // fit what the folder says of its parent, so the cluster stays -1, while the query still answers
  // 1.
  const Case cases[] = {{672, 673 + 0x10000}, {-1, 673 + 0x10000}, {5, -1}};
  for (const Case& c : cases) {
    FatEntryClusterQuery query;
    query.entry = entry;
    query.parent = c.parent;
    EXPECT_EQ(volume.VfsHandleQuery(kFatQueryEntryCluster, PayloadInfo<kFatQueryEntryCluster>(&query)), 1u);
    EXPECT_EQ(query.cluster, c.cluster) << "parent " << c.parent;
  }
  // Enter on the entry in the editor's view of "deleted" asks the volume.
  FileRef deleted;
  ASSERT_EQ(moved.reader().FatOpenDirByCluster(deleted, 672, kIoNone), kFsOk);
  int64_t index = -1;
  uint8_t at[kFatDirEntryBytes] = {};
  // Entries 0 and 1 are "." and "..", so the search starts at 2. It ends before 16, because a
  // 512-byte cluster holds 16 entries of 32 bytes.
  for (int64_t i = 2; i < 16 && index < 0; ++i) {
    FileRefReadData(deleted, int32_t(kFatDirEntryBytes), at, i * int64_t(kFatDirEntryBytes), ReadOptions{}, 0);
    // The deleted mark, the directory attribute and the low word are tested together, so a deleted
    // file or another folder in the same directory is not taken by mistake.
    if (at[0] == 0xE5 && (at[fat_entry::kAttributes] & kFatAttrDirectory) && LoadLe16(at + fat_entry::kClusterLow) == 673)
      index = i;
  }
  ASSERT_GE(index, 0);
  FatDirOpenRequest enter;
  enter.ref = &deleted;
  enter.fileOffset = index * int64_t(kFatDirEntryBytes);
  enter.entry = at;
  FileRef editor;
  moved.reader().editorFile = &editor;
  // The same request runs with and without a volume behind the reader. With one the lost high word
  // is recovered and 66209 opens; without one the entry's own 673 is used as it stands.
  for (const bool owned : {true, false}) {
    moved.reader().volume = owned ? &volume : nullptr;
    moved.reader().FsReaderCommand(nullptr, ReaderCommand::Of<13088>(&enter));
    const auto* opened = dynamic_cast<const FatHandle*>(editor.handle);
    ASSERT_NE(opened, nullptr) << owned;
    EXPECT_EQ(opened->firstCluster, owned ? 673u + 0x10000 : 673u) << "the entry's own cluster without a volume";
  }
  moved.reader().volume = nullptr;
  FileRefClose(editor);
  FileRefClose(deleted);
}

// The panels' Enter and "Open Entry" on the real images: the data of a file,
// the root directory for "$Root", or the directory that holds an item's
// entry with the editor on the entry.
TEST(FatVolumeCommands, AnItemOpensItsDataOrItsEntryInTheParentDirectory) {
  constexpr char kRoot[] = "$Root";
  struct Case {
    const char* image;
    const char* path;
    int32_t mode;
    const char* parent;  // the folder whose entries open ("" the root), or null for the item itself
  };
  // Live and deleted items, files and folders, and parents at the root and below it are mixed over
  // three file systems. The empty file is opened in mode 0 and still expects its parent, because
  // there is no data to show. The root has no entry anywhere, so asking for its entry opens the
  // root itself.
  const Case cases[] = {
      {"local/fat32.img.xz", "README.TXT", 0, nullptr},
      {"local/fat32.img.xz", "README.TXT", kFatOpenEntryPosition, ""},
      {"local/fat32.img.xz", "empty.txt", 0, ""},  // no data: its entry instead
      {"local/fat32.img.xz", "docs", kFatOpenEntryPosition, ""},
      {"local/fat32.img.xz", "docs/nested/deeper", kFatOpenEntryPosition, "docs/nested"},
      {"local/fat32.img.xz", "deleted/deleted-file.txt", kFatOpenEntryPosition, "deleted"},
      {"local/fat32.img.xz", kRoot, kFatOpenEntryPosition, nullptr},
      {"local/fat16.img.xz", "docs", kFatOpenEntryPosition, ""},
      {"local/fat16.img.xz", kRoot, 0, nullptr},
      {"local/exfat.img.xz", "docs/nested", kFatOpenEntryPosition, "docs"},
      {"local/exfat.img.xz", "deleted/old folder/inner.txt", kFatOpenEntryPosition, "deleted/old folder"},
  };
  for (const Case& c : cases) {
    TempFolder folder("zova-fatcmd");
    FatImage image(folder.Unpack(c.image, "disk.img"));
    ASSERT_TRUE(image.found) << c.image;
    FatVolume volume(image.reader());
    std::map<std::string, VfsItemId> ids;
    // The walk's paths start with a separator, which is cut off so that the keys match the paths
    // in the table.
    ASSERT_TRUE(VolumeWalkTree(volume, [&](const VolumeWalkEntry& e) { ids[e.path.substr(1)] = e.id; }));
    // The root gets its key by hand, under a name that serves only this map, and is addressed as
    // the node itself and not as a row in a listing.
    ids[kRoot] = VfsItemId{kVfsRootNode, kNodeItself};
    // This check comes before the lookups with [], which would quietly add an empty id for a path
    // the walk did not find.
    ASSERT_TRUE(ids.count(c.path)) << c.image << " " << c.path;
    FatItemEntry item;
    ASSERT_TRUE(volume.FatReadItemEntry(ids[c.path], kFatItemReadFlags, true, item)) << c.path;
    FileRef editor;
    volume.editorFile = &editor;
    ASSERT_TRUE(volume.VolumeOpenNodeData(ids[c.path], 0, c.mode)) << c.image << " " << c.path;
    const auto* opened = dynamic_cast<const FatHandle*>(editor.handle);
    ASSERT_NE(opened, nullptr) << c.path;
    EXPECT_NE(editor.viewMode, 0) << c.path;
    // For the item itself, the handle must agree with its kind and its settled first cluster, and
    // the editor must stand at byte 0.
    if (!c.parent) {
      EXPECT_EQ(opened->directory, item.directory) << c.path;
      EXPECT_EQ(int64_t(opened->firstCluster), item.key) << c.path;
      EXPECT_EQ(editor.editorPosition * 512 + editor.editorField, 0) << c.path;
    } else {
      // Key 0 stands for the root and is kept when the parent path is empty; any other parent is
      // described first to learn its first cluster.
      int64_t parentKey = 0;
      if (*c.parent) {
        FatItemEntry parent;
        ASSERT_TRUE(volume.FatReadItemEntry(ids[c.parent], kFatItemReadFlags, true, parent)) << c.parent;
        parentKey = parent.key;
      }
      EXPECT_TRUE(opened->directory) << c.path;
      EXPECT_EQ(int64_t(opened->firstCluster), parentKey) << c.path;
      // The editor stands on the item's own entry.
      uint8_t at[kFatDirEntryBytes] = {};
      // The place is a sector number and a byte in that sector. With 512-byte sectors, entry 20
      // starts at byte 640, which is sector 1, byte 128.
      const int64_t offset = editor.editorPosition * int64_t(image.reader().bytesPerSector) + editor.editorField;
      EXPECT_EQ(offset, item.entryIndex * int64_t(kFatDirEntryBytes)) << c.path;
      FileRefReadData(editor, int32_t(kFatDirEntryBytes), at, offset, ReadOptions{}, 0);
      // exFAT clears the top bit of the type byte when an entry is deleted, so 0x85 and 0x05 both
      // pass under the mask. On FAT the 32 bytes on disk must equal those the item was described
      // from.
      if (image.reader().IsExfat())
        EXPECT_EQ(at[0] & 0x7F, 0x05) << c.path << ": a file entry";
      else
        EXPECT_TRUE(std::equal(at, at + kFatDirEntryBytes, item.record.entry)) << c.path;
    }
    FileRefClose(editor);
  }
}

// Checks the options against figures taken from the images by another tool, then the command
// ranges sent to the shell.
TEST(FatVolumeCommands, TheMenusAndTheVirtualFsOptionsOfFatAndExfat) {
  struct Case {
    const char* image;
    int32_t scanKind;
    int64_t dataSector;  // fsstat's data area (cluster heap)
    int64_t clusterBytes;
  };
  // The data start is given in 512-byte sectors: 1166 gives byte 596992 for FAT32, and 4096 gives
  // byte 2097152 for exFAT. The two kinds of scan must differ, since a scan made for one is looked
  // up by that number.
  const Case cases[] = {{"local/fat32.img.xz", 2, kFat32RootSector, 512}, {"local/exfat.img.xz", 3, 4096, 4096}};
  for (const Case& c : cases) {
    TempFolder folder("zova-fatcmd");
    FatImage image(folder.Unpack(c.image, "disk.img"));
    ASSERT_TRUE(image.found) << c.image;
    FatVolume volume(image.reader());
    VfsAssemblyOptions options;
    volume.VolumeGetVfsOptions(options);
    EXPECT_EQ(options.volume, &volume);
    // The addresses are compared, so the options must refer to the reader's own parameters and not
    // to a copy.
    EXPECT_EQ(options.params, &image.reader().params);
    EXPECT_EQ(options.firstKey, c.dataSector * 512) << c.image;
    EXPECT_EQ(options.secondKey, c.clusterBytes) << c.image;
    EXPECT_EQ(options.scanKind, c.scanKind) << c.image;
    EXPECT_EQ(options.scanModule, nullptr) << "the device was not scanned";

    Recorder views;
    volume.VfsEnableCommands(nullptr);
    // A range has to be enabled as a whole, with these exact ends; the same commands split over
    // two calls would not be found. Further ranges, such as those of the base class, do no harm.
    for (const auto& range : {std::pair<uint16_t, uint16_t>{0x1320, 0x1321}, {0x1440, 0x1445}, {0x141B, 0x141B},
                              {0x1297, 0x1297}})
      EXPECT_NE(std::find(views.enabled.begin(), views.enabled.end(), range), views.enabled.end()) << range.first;
  }
}

}  // namespace
}  // namespace zova

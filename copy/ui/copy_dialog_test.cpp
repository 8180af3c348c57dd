// The Copy Sectors dialog over one emulated disk: how the caller's range
// becomes the source, and the checks on OK that keep a copy from
// destroying what it copies.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "base/default_dir.h"
#include "base/utf.h"
#include "copy/copy_resolve.h"
#include "copy/copy_test_support.h"
#include "copy/ui/copy_command.h"
#include "copy/ui/copy_dialog.h"
#include "copy/ui/copy_ui.h"
#include "device/device_layer_test_support.h"
#include "device/script.h"
#include "ui/dialog_run.h"
#include "ui/dialog_test_support.h"
#include "ui/input_line.h"
#include "volume/reader.h"

namespace zova {
namespace {

using test::kSs;

constexpr int64_t kSectors = 8192;

// A regular file of a volume, as the editor has it open.
class VolumeFileReader : public FsReader {
 public:
  explicit VolumeFileReader(DeviceObject* device) : FsReader(device, kFsRaw) {}
  int64_t GetFileSize(FsHandle*, bool) override { return kSize; }
  int32_t GetHandleName(FsHandle*, char16_t* buffer, int32_t capacity, bool, bool) override {
    const std::u16string name = u"report.doc";
    const int32_t n = std::min<int32_t>(int32_t(name.size()), capacity);
    std::copy_n(name.begin(), n, buffer);
    buffer[n] = 0;
    return n;
  }
  static constexpr int64_t kSize = 5000;
};

struct DiskFiles {
  DiskFiles() { folder.WriteBytes("disk.img", test::RandomBytes(size_t(kSectors * kSs), 5)); }
  test::TempFolder folder;
};

class CopyDialogTest : public DiskFiles, public DialogRunTest {
 protected:
  CopyDialogTest() : DialogRunTest({"--drive", "T=" + folder.path().string()}) {
    InstallCopyUi();
    // An image opened as a disk: the disk and its file are the same bytes.
    disk = test::OpenImageFile("T:\\disk.img", kSectors * kSs, test::kWriteAllowed);
  }
  ~CopyDialogTest() override {
    CopyParamsRelease(p);  // as the command does after the dialog
    disk.reset();
    RemoveCopyUi();
  }

  // The dialog bound as the command binds it, from the caller's device.
  void Open(int64_t srcofs, int64_t srcsize, bool inBytes) {
    p.callerdev = disk.get();
    p.srcofs = srcofs;
    p.srcsize = srcsize;
    p.callerinbytes = inBytes;
    DefaultIoParams(p.srcioparams);
    dialog.Bind(p);
  }
  // The checks of OK without its questions; what they showed goes to shown.
  void Command(uint16_t command) {
    UiEvent e;
    e.kind = kEventCommand;
    e.setTarget(&dialog);
    e.word3 = command;
    dialog.OnEvent(e);
  }
  std::u16string DefaultName() {
    char16_t name[kCopyPathUnits] = {};
    CopyDefaultFileName(p, dialog.sourcePlainName, name, kCopyPathUnits - 1);
    return name;
  }
  bool Validate() {
    shown.clear();
    app.onIdle = [this](View*) {
      for (const std::string& row : Screen()) shown += row + "\n";
    };
    const bool ok = dialog.CopyDialogValidate(false, false);
    app.onIdle = nullptr;
    return ok;
  }

  test::DeviceLayerUp layer{test::DeviceLayerStart::kWithConvBuffers};
  test::DevicePtr disk;
  CopyParams p;
  CopySectorsDialog dialog;
  std::string shown;
};

TEST_F(CopyDialogTest, TheCallersByteRangeBecomesASourceRangeOfItsOwn) {
  ASSERT_TRUE(disk);
  Open(2048 * kSs, 1000 * kSs, true);
  ASSERT_NE(p.srcobj, nullptr);
  EXPECT_EQ(p.srctotal, 1000 * kSs);
  EXPECT_EQ(p.srcofs, 0);
  EXPECT_EQ(p.srcsize, 1000 * kSs);
  EXPECT_TRUE(p.srcinsectors);
  EXPECT_NE(std::u16string(p.srctext).find(u"on disk"), std::u16string::npos);
  EXPECT_EQ(std::u16string(p.srctext).find(u'~'), std::u16string::npos) << "the tildes are spaces";
  CopyResolved r;
  ASSERT_TRUE(CopyObjectResolveRange(p, true, false, r));
  EXPECT_EQ(r.lba, 2048);
  EXPECT_EQ(r.count, 1000);
}

TEST_F(CopyDialogTest, ACursorSectorSelectsTheWholeDeviceWithThatSector) {
  ASSERT_TRUE(disk);
  Open(77 * kSs, kSs, false);
  EXPECT_EQ(p.srcobj, nullptr);
  EXPECT_EQ(p.srcdev, disk.get());
  EXPECT_EQ(p.srctotal, kSectors * kSs);
  EXPECT_EQ(p.srcofs, 77 * kSs);
  EXPECT_EQ(p.srcsize, kSs);
}

// The source device's handler script runs during the copy from the record's
// own copy, which the record frees.
TEST_F(CopyDialogTest, TheSourceDevicesScriptComesWithItsParameters) {
  ASSERT_TRUE(disk);
  DevIoScript script;
  script.lines = {":retry", "exit"};
  DevSetScript(disk.get(), nullptr, nullptr, false, &script);
  ASSERT_NE(disk->descriptor.ioParams.script, nullptr);
  Open(0, kSs, false);
  ASSERT_NE(p.srcioparams.script, nullptr);
  EXPECT_NE(p.srcioparams.script, disk->descriptor.ioParams.script);
  EXPECT_EQ(p.srcioparams.script->lines, script.lines);
  IoParamsFreeScript(p.srcioparams);
  IoParamsFreeScript(disk->descriptor.ioParams);
}

TEST_F(CopyDialogTest, WriteToFileProposesANameAfterTheSource) {
  ASSERT_TRUE(disk);
  // A range of sectors: the disk's short name, its first sector and count.
  Open(2048 * kSs, 1000 * kSs, false);
  const std::u16string range = DefaultName();
  EXPECT_TRUE(range.ends_with(u"_lba2048_1000.bin")) << std::string(range.begin(), range.end());
  // A file of a volume in the editor: its own name when it is copied whole.
  VolumeFileReader reader(disk.get());
  FileRef file;
  file.device = disk.get();
  file.reader = &reader;
  file.handle = new FsHandle;
  p.callerobj = &file;
  p.callerselofs = 10;
  p.callersellen = 100;
  dialog.Bind(p);
  Command(kCmdCopySourceEditor);
  EXPECT_TRUE(p.srcisfile);
  EXPECT_EQ(p.srcsize, VolumeFileReader::kSize);
  EXPECT_EQ(DefaultName(), u"report.doc");
  // Only part of it: it is no range of sectors either.
  Command(kCmdCopySourceSelection);
  EXPECT_EQ(p.srcofs, 10);
  EXPECT_EQ(p.srcsize, 100);
  EXPECT_EQ(DefaultName(), u"object.bin");
  // A source file: its own name, without its folder.
  p.srcobj = p.callerobj = nullptr;
  test::SetPath(p.srcfile, "T:\\IMAGES\\src.bin");
  p.srcfileptr = p.srcfile;
  EXPECT_EQ(DefaultName(), u"src.bin");
  p.srcfileptr = nullptr;
  delete file.handle;
}

// The mapfile export through its own dialog: the named file is created and
// holds the log's ranges, the never-tried rest marked as such.
TEST_F(CopyDialogTest, TheMapfileExportWritesTheFileNamedInItsDialog) {
  ASSERT_TRUE(disk);
  folder.Write("copy.log", "logsec=512\r\nC 1 > >            0 :          100\r\nE 1 > >          100 :            8\r\n");
  Open(0, kSectors * kSs, false);
  test::SetPath(p.copylog, "T:\\copy.log");
  char16_t* log = p.copylog;
  dialog.logName->SetData(&log);
  // The dialog running, its menu command, then the export's dialog and its
  // "Completed", then Cancel.
  std::deque<std::function<void()>> steps = {
      [this] {
        UiEvent e;
        e.kind = kEventCommand;
        e.setTarget(&dialog);
        e.word3 = kCmdCopyExportMap;
        EventPost(e);
      },
      [this] {
        const std::vector<std::string> rows = Screen();
        // The name proposed beside the log.
        const int y = FindRow(rows, "T:\\mapfile ");
        ASSERT_GE(y, 0);
        PostClick(int(rows[size_t(y)].find("T:\\mapfile ")) + 1, y);
        PostKey(0x1E04, 0x01);  // Ctrl+A: the whole name, to be typed over
        PostText("T:\\MAP.TXT");
        PostKey(kKeyEnter, 0x0D);
      },
      [] { PostKey(kKeyEnter, 0x0D); },
      [] { PostKey(kKeyEsc, 0x1B); },
  };
  std::function<void(View*)> next = [&](View*) {
    if (steps.empty()) return;
    steps.front()();
    steps.pop_front();
    app.onIdle = next;
  };
  app.onIdle = next;
  DialogExecute(nullptr, &dialog, nullptr, 0);
  app.onIdle = nullptr;
  const std::vector<uint8_t> bytes = test::ReadBytes(folder / "MAP.TXT");
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
            "# current_pos  current_status\n0x0000d800     ?\n#      pos        size  status\n"
            "0x00000000  0x0000c800  +\n0x0000c800  0x00001000  -\n0x0000d800  0x003f2800  ?\n");
  CopyParamsCloseLog(p);
}

// The shell's default directory, as it starts: the program's own folder.
int ProgramFolderPlace(const char* name, char16_t* out, int maximum) {
  return Utf8ToWideN((std::string("C:\\ZOVA\\") + name).c_str(), out, -1, maximum);
}

// Each export's dialog fits the 80 x 25 screen whole, and proposes its file
// beside the log it exports, not in the program's folder.
TEST_F(CopyDialogTest, TheExportDialogsFitTheScreenAndProposeTheLogsFolder) {
  ASSERT_TRUE(disk);
  folder.Write("copy.log", "logsec=512\r\nC 1 > >            0 :          100\r\n");
  Open(0, kSectors * kSs, false);
  test::SetPath(p.copylog, "T:\\LOGS\\copy.log");
  char16_t* log = p.copylog;
  dialog.logName->SetData(&log);
  SetDefaultDirHooks({ProgramFolderPlace, nullptr});
  const std::pair<uint16_t, const char*> exports[] = {
      {kCmdCopyExportSorted, "T:\\LOGS\\cranges.log"},
      {kCmdCopyExportBad, "T:\\LOGS\\cranges.txt"},
      {kCmdCopyExportMap, "T:\\LOGS\\mapfile"},
  };
  for (const auto& [command, proposed] : exports) {
    SCOPED_TRACE(proposed);
    std::vector<std::string> shown;
    std::deque<std::function<void()>> steps = {
        [this, command = command] {
          UiEvent e;
          e.kind = kEventCommand;
          e.setTarget(&dialog);
          e.word3 = command;
          EventPost(e);
        },
        [&] {
          shown = Screen();
          PostKey(kKeyEsc, 0x1B);
        },
        [] { PostKey(kKeyEsc, 0x1B); },
    };
    std::function<void(View*)> next = [&](View*) {
      if (steps.empty()) return;
      steps.front()();
      steps.pop_front();
      app.onIdle = next;
    };
    app.onIdle = next;
    DialogExecute(nullptr, &dialog, nullptr, 0);
    app.onIdle = nullptr;
    // Both top corners of its frame are on the screen (code page 437).
    std::string screen;
    for (const std::string& row : shown) screen += row + "\n";
    const int first = FindRow(shown, "Make sure the source is properly selected");
    ASSERT_GT(first, 0) << screen;
    const std::string& top = shown[size_t(first - 1)];
    const size_t left = top.find('\xDA');
    ASSERT_NE(left, std::string::npos) << screen;
    EXPECT_NE(top.find('\xBF', left), std::string::npos) << "the right border is cut\n" << screen;
    EXPECT_NE(screen.find(proposed), std::string::npos) << screen;
  }
  SetDefaultDirHooks({});
}

// The menu's commands in their order: its fourth, fifth and sixth lines (the
// first Down selects the first line).
TEST_F(CopyDialogTest, TheMenuListsItsCommandsInOrder) {
  ASSERT_TRUE(disk);
  folder.Write("copy.log", "logsec=512\r\nC 1 > >            0 :          100\r\n");
  Open(0, kSectors * kSs, false);
  test::SetPath(p.copylog, "T:\\copy.log");
  char16_t* log = p.copylog;
  dialog.logName->SetData(&log);
  const std::pair<std::vector<uint16_t>, const char*> picks[] = {
      {std::vector<uint16_t>(4, kKeyDown), "Export to new sorted log..."},
      {std::vector<uint16_t>(5, kKeyDown), "Export bad and skipped ranges from log..."},
      {std::vector<uint16_t>(6, kKeyDown), "Export log to ddrescue mapfile..."},
  };
  for (const auto& [keys, title] : picks) {
    SCOPED_TRACE(title);
    std::vector<std::string> shown;
    std::deque<std::function<void()>> steps = {
        [this, keys = keys] {
          UiEvent e;
          e.kind = kEventCommand;
          e.setTarget(&dialog);
          e.word3 = kCmdCopyMenu;
          EventPost(e);
          for (const uint16_t k : keys) PostKey(k);
          PostKey(kKeyEnter, 0x0D);
        },
        [&] {
          shown = Screen();
          PostKey(kKeyEsc, 0x1B);
        },
        [] { PostKey(kKeyEsc, 0x1B); },
    };
    std::function<void(View*)> next = [&](View*) {
      if (steps.empty()) return;
      steps.front()();
      steps.pop_front();
      app.onIdle = next;
    };
    app.onIdle = next;
    DialogExecute(nullptr, &dialog, nullptr, 0);
    app.onIdle = nullptr;
    std::string screen;
    for (const std::string& row : shown) screen += row + "\n";
    EXPECT_GE(FindRow(shown, "Make sure the source is properly selected"), 0) << screen;
    EXPECT_GE(FindRow(shown, title), 0) << screen;
  }
}

// One disk on both sides (a partition copied to another place of its own
// image): apart it passes, overlapping it needs the direction that reads
// each sector before it is overwritten.
TEST_F(CopyDialogTest, OneDiskOnBothSidesKeepsToTheOverlapRule) {
  ASSERT_TRUE(disk);
  struct Case {
    int64_t dstSector;
    bool reverse;
    bool accepted;
  };
  const Case cases[] = {
      {4000, false, true},   // apart
      {50, false, false},    // after the source and overlapping: forward would read what it wrote
      {50, true, true},      //   in reverse it reads first
      {0, false, true},      // the same first sector
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dstSector);
    Open(0, 100 * kSs, false);
    p.dstdev = disk.get();
    p.dsttotal = kSectors * kSs;
    p.dstofsused = p.dstinsectors = true;
    p.dstofs = c.dstSector * kSs;
    p.copyback = c.reverse;
    p.contofs = c.reverse ? p.srcsize : 0;
    EXPECT_EQ(Validate(), c.accepted) << shown;
    if (!c.accepted) {
      EXPECT_NE(shown.find("Wrong copy direction"), std::string::npos) << shown;
    }
    p.dstdev = nullptr;
  }
}

// A destination file that is the image behind the source disk would be
// overwritten while it is read.
TEST_F(CopyDialogTest, TheSourcesOwnImageIsRefusedAsTheDestinationFile) {
  ASSERT_TRUE(disk);
  Open(0, 100 * kSs, false);
  ASSERT_TRUE(test::FileDestination(p, "T:\\disk.img"));
  EXPECT_FALSE(Validate());
  EXPECT_NE(shown.find("the same file"), std::string::npos) << shown;
  DosCloseHandle(uint16_t(p.dsthandle));
  ASSERT_TRUE(test::FileDestination(p, "T:\\other.img"));
  EXPECT_TRUE(Validate()) << shown;
  DosCloseHandle(uint16_t(p.dsthandle));
  p.dsthandle = -1;
  p.dstfileptr = nullptr;
}

}  // namespace
}  // namespace zova

namespace zova {
namespace {

// The overwrite confirmation shows its check box with the size, Esc ends it.
TEST_F(CopyDialogTest, TheOverwriteConfirmationShowsItsCheckBoxText) {
  std::string seen;
  app.onIdle = [&](View*) {
    for (const std::string& row : Screen()) seen += row + "\n";
    app.onIdle = nullptr;
    PostKey(kKeyEsc, 0x1B);
  };
  CopyConfirmDialog(nullptr, TextPtr("Copy now?"), TextPtr("All data will be overwritten"), 4096, 0, u"disk A",
                    u"disk B");
  app.onIdle = nullptr;
  EXPECT_NE(seen.find("Confirm overwriting 4"), std::string::npos) << seen;
}

}  // namespace
}  // namespace zova

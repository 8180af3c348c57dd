#include "editor/ui/template_view.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/command_ids.h"
#include "base/endian.h"
#include "editor/editor_settings.h"
#include "editor/template_files.h"
#include "editor/ui/structure_view_test_support.h"
#include "editor/view_modes.h"
#include "volume/navigator.h"

namespace zova {
namespace {

constexpr int64_t kRecord71Sector = 174;  // MFT at cluster 4, 1024-byte records

constexpr char kNtfsTemplates[] =
    "; The NTFS boot sector and the header of an MFT record.\n"
    "[NTFS boot]\n"
    "h: Field               Value\n"
    "x:0 \"OEM ID\"\n{3,8} x:22 C\n=\n"
    "x:0 \"Bytes per sector\"\n{11,2} x:22 f:%u\n=\n"
    "x:0 \"Sectors per cluster\"\n{13,1} x:22 f:%u\n=\n"
    "x:0 \"Total sectors\"\n{40,8} x:22 f:%u\n=\n"
    "x:0 \"MFT cluster\"\n{48,8} x:22 f:%u\n=\n"
    "x:0 \"MFT mirror cluster\"\n{56,8} x:22 f:%u\n=\n"
    "x:0 \"Serial number\"\n{72,8} x:22 f:%X\n=\n"
    "[MFT record]\n"
    "$RECSIZE = 1024\n"
    "x:0 \"Signature\"\n{0,4} x:22 C\n=\n"
    "x:0 \"Link count\"\n{18,2} x:22 f:%u\n=\n"
    "x:0 \"Allocated size\"\n{28,4} x:22 f:%u\n=\n"
    "x:0 \"Record number\"\n{44,4} x:22 f:%u\n=\n";

// The template file in T: of the machine, named by "editortemplates=".
class TemplateFolder {
 protected:
  TemplateFolder() { folder_.WriteBytes("ntfs.tpl", std::vector<uint8_t>(kNtfsTemplates, kNtfsTemplates + std::strlen(kNtfsTemplates))); }
  std::vector<std::string> Options(std::vector<std::string> options) const {
    options.push_back("--drive");
    options.push_back("T=" + folder_.path().string());
    return options;
  }
  void Write(const std::string& name, const std::string& text) const {
    folder_.WriteBytes(name, std::vector<uint8_t>(text.begin(), text.end()));
  }

 private:
  test::TempFolder folder_{"zova-templates"};
};

class TemplateViewTest : public TemplateFolder, public test::FixtureImage, public test::EditorDeviceTest {
 protected:
  TemplateViewTest()
      : FixtureImage("local/ntfs.img.xz"), EditorDeviceTest(Options(FixtureImage::MachineOptions())) {
    TemplatesFreeAll();
    Use("T:\\ntfs.tpl");
  }
  ~TemplateViewTest() override {
    screen.Close();
    for (FileRef& r : refs_) FileRefClose(r);
    TemplatesFreeAll();
    Use("");
  }
  static void Use(const char* value) { std::strcpy(EditorSettingsInForce().templateFiles, value); }

  TemplateView* Show(int32_t templateIndex, int64_t block, int32_t offset = 0, FsReader* reader = nullptr) {
    FileRef& ref = refs_.emplace_back(WholeDevice(kViewModeTemplate));
    ref.templateIndex = templateIndex;
    ref.templateParam = offset;
    return dynamic_cast<TemplateView*>(screen.Show(ref, block, reader));
  }
  // The number of field 1 of a row: the value a row shows.
  int64_t Value(TemplateView* v, int32_t row) {
    EditorField f;
    if (!v->GetFieldDesc(row, v->currentBlock, 1, f)) return -1;
    uint8_t value[kEditorValueMax] = {};
    if (!EditorFieldReadValue(v->currentBlock.data.get(), int32_t(v->currentBlock.length), f, value)) return -1;
    uint64_t n = 0;
    for (int i = 7; i >= 0; --i) n = (n << 8) | value[i];
    return int64_t(n);
  }
  std::vector<std::string> Rows() {
    Pump();
    CanvasFlushAll();
    std::vector<std::string> rows;
    for (int y = 0; y < 24; ++y) rows.push_back(Row(y, 0, 79));
    return rows;
  }

  test::EditorViewOnScreen screen;

 private:
  std::deque<FileRef> refs_;
};

// fsstat: 512-byte sectors, 4096-byte clusters, sectors 0 - 16382, MFT at
// cluster 4, its mirror at 1023, serial 30F19B5369ABC639.
TEST_F(TemplateViewTest, TheBootSectorTemplateShowsWhatFsstatLists) {
  TemplateView* v = Show(0, 0);
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(v->HasTemplate()) << "the template file did not load";
  EXPECT_EQ(v->RowCount(v->currentBlock), 7);
  EXPECT_EQ(Value(v, 1), 512);
  EXPECT_EQ(Value(v, 2), 4096 / 512);
  EXPECT_EQ(Value(v, 3), 16383);
  EXPECT_EQ(Value(v, 4), 4);
  EXPECT_EQ(Value(v, 5), 1023);
  EXPECT_EQ(uint64_t(Value(v, 6)), 0x30F19B5369ABC639u);
  char16_t title[32] = {};
  v->TitleText(title, 32);
  EXPECT_EQ(std::u16string(title), u"NTFS boot");
  EXPECT_EQ(v->HeaderRows(), 1);
  const std::vector<std::string> rows = Rows();
  bool shown = false;
  for (const std::string& r : rows) shown = shown || (r.find("Bytes per sector") != std::string::npos && r.find("512") != std::string::npos);
  EXPECT_TRUE(shown);
}

// fls: record 71 holds README.TXT and its hard link.
TEST_F(TemplateViewTest, TheRecordTemplateShowsRecord71) {
  TemplateView* v = Show(1, kRecord71Sector);
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(v->HasTemplate());
  EXPECT_EQ(v->BlockLength(ReadOptions{}, kRecord71Sector), 1024);
  EXPECT_EQ(Value(v, 0), 0x454C4946);  // "FILE"
  EXPECT_EQ(Value(v, 1), 2);
  EXPECT_EQ(Value(v, 2), 1024);
  EXPECT_EQ(Value(v, 3), 71);
}

TEST_F(TemplateViewTest, ACalculatedSizeBeyondTheObjectKeepsTheUncomputedSize) {
  Write("calc.tpl", "[calc]\nCALCSIZESTART\n$RECSIZE = 4096\nCALCSIZEEND\n{0,2} x:0\n[small]\nCALCSIZESTART\n"
                    "$RECSIZE = 1024\nCALCSIZEEND\n{0,2} x:0\n");
  Use("T:\\calc.tpl");
  TemplatesEnsureLoaded(true);
  const int64_t last = 16383;  // the last sector of the image's volume
  TemplateView* v = Show(0, last);
  ASSERT_TRUE(v->HasTemplate());
  EXPECT_EQ(v->BlockLength(ReadOptions{}, last), 512);
  EXPECT_EQ(v->BlockLength(ReadOptions{}, 0), 4096);
  TemplateView* w = Show(1, 0);
  EXPECT_EQ(w->BlockLength(ReadOptions{}, 0), 1024);
}

TEST_F(TemplateViewTest, AnOffsetTemplatePlacesFieldsPastTheOffset) {
  Write("o.tpl", "[o]\no 1\n{0,2} x:0 f:%X\n");
  Use("T:\\o.tpl");
  TemplatesEnsureLoaded(true);
  TemplateView* v = Show(0, 0, 16);
  ASSERT_TRUE(v->HasTemplate());
  EXPECT_EQ(v->BlockLength(ReadOptions{}, 0), 528);
  EditorField f;
  ASSERT_TRUE(v->GetFieldDesc(0, v->currentBlock, 0, f));
  EXPECT_EQ(f.offset, 16);
}

TEST_F(TemplateViewTest, AToggleOpensItsRowsAndTheCursorFollowsIt) {
  Write("t.tpl",
        "[t]\nx:0 \"head\"\n=\n$open = TOGGLE:7 x:0 \"details\"\n=\nIF $open\nx:2 \"inner 1\"\n=\nx:2 \"inner 2\"\n"
        "=\nENDIF\nx:0 \"tail\"\n=\n$gone = TOGGLE:9 x:0 \"once\"\n=\nIF $gone = 0\nx:0 \"stays\"\n=\nENDIF\n");
  Use("T:\\t.tpl");
  TemplatesEnsureLoaded(true);
  TemplateView* v = Show(0, 0);
  ASSERT_TRUE(v->HasTemplate());
  EXPECT_EQ(v->RowCount(v->currentBlock), 5);
  int32_t row = -1;
  ASSERT_TRUE(v->ToggleField(1, &row));
  EXPECT_EQ(row, 1);
  EXPECT_EQ(v->RowCount(v->currentBlock), 7);
  EXPECT_EQ(v->SaveState().size(), 16u);  // the block and one open toggle
  ASSERT_TRUE(v->ToggleField(1, &row));
  EXPECT_EQ(v->RowCount(v->currentBlock), 5);
  EXPECT_TRUE(v->SaveState().empty());
}

// Keeps the commands of the links a view hands over, with their value.
class LinkReader : public NavigatingReader<FsReader> {
 public:
  explicit LinkReader(DeviceObject* device) : NavigatingReader(device, 0) {}
  void FsReaderCommand(View*, const ReaderCommand& command) override {
    commands.push_back(command.id());
    if (command.id() != kCmdOpenFileRecOfs && command.id() != kCmdOpenAttrOfs)
      value = command.Payload<kCmdOpenFileNum>();
    else
      record = *command.Payload<kCmdOpenFileRecOfs>();
  }
  std::vector<int16_t> commands;
  int64_t value = -1;
  TemplateRecordLinkRequest record;
};

TEST_F(TemplateViewTest, EnterOnAFileNumberAsksForItsRecordAndCtrlEnterForItsData) {
  Write("l.tpl", "[l]\n$OPENFILENUM = {44,4} x:0 f:%u\n=\n$OPENTEMPLATE = '{00000000-0000-0000-0000-000000000001}' x:0\n");
  Use("T:\\l.tpl");
  TemplatesEnsureLoaded(true);
  LinkReader reader(&device());
  TemplateView* v = Show(0, kRecord71Sector, 0, &reader);
  ASSERT_TRUE(v->HasTemplate());
  v->cursorRow = 0;
  v->PlaceCursor();
  EXPECT_EQ(v->link.kind, 7);
  EXPECT_EQ(v->link.value, 71);
  EXPECT_EQ(v->StatusHint(), 1860u);
  TemplateViewFollowLink(v, nullptr, false);
  TemplateViewFollowLink(v, nullptr, true);
  EXPECT_EQ(reader.commands, (std::vector<int16_t>{13317, 13316}));
  EXPECT_EQ(reader.value, 71);
}

// The record's device offset and a file-record link inside it, in bytes of
// the device: record 71 starts at sector 174.
TEST_F(TemplateViewTest, DeviceOffsetsOfTheRecordAndOfALinkAreBytes) {
  Write("d.tpl", "[d]\n$RECDEVOFS x:0 f:%u\n=\n$OPENFILERECOFS = 56 x:0 f:%u\n=\n");
  Use("T:\\d.tpl");
  TemplatesEnsureLoaded(true);
  LinkReader reader(&device());
  TemplateView* v = Show(0, kRecord71Sector, 0, &reader);
  ASSERT_TRUE(v->HasTemplate());
  EditorField f;
  ASSERT_TRUE(v->GetFieldDesc(0, v->currentBlock, 0, f));
  uint8_t value[kEditorValueMax] = {};
  ASSERT_TRUE(EditorFieldReadValue(v->currentBlock.data.get(), int32_t(v->currentBlock.length), f, value));
  EXPECT_EQ(LoadLe64(value), uint64_t(kRecord71Sector * 512));
  v->cursorRow = 1;
  v->PlaceCursor();
  ASSERT_EQ(v->link.kind, 8);
  TemplateViewFollowLink(v, nullptr, false);
  ASSERT_EQ(reader.commands, std::vector<int16_t>{13329});
  EXPECT_EQ(reader.record.blockDeviceOffset, kRecord71Sector * 512);
  EXPECT_EQ(reader.record.valueDeviceOffset, kRecord71Sector * 512 + 56);
  EXPECT_EQ(reader.record.value, 56);
  EXPECT_EQ(reader.record.data, v->currentBlock.data.get()) << "the block as the view shows it";
}

}  // namespace
}  // namespace zova

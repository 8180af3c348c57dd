/*
 * Checks the way of a setting from the ini text to the value in force, and back into the file.
 * SettingsTest works on a DosTestMachine: Load resets the state, writes zova.ini and calls
 * LoadSettings, and the test then looks at the settings or at the bytes of the file. The settings
 * are global, so a reset has to come before each load, or values of the one before would show
 * through. SettingsCommandLineTest builds a Machine from program arguments instead, because there
 * the arguments name the file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/accelerators.h"
#include "app/main_state.h"
#include "app/settings_file.h"
#include "app/settings_load.h"
#include "app/settings_test_support.h"
#include "app/shell_settings.h"
#include "base/codepage.h"
#include "base/dos_test_machine.h"
#include "base/dpmi.h"
#include "base/format_settings.h"
#include "base/settings_registry.h"
#include "device/ata_channel_desc.h"
#include "device/device_settings.h"
#include "device/enumerate.h"
#include "device/io_params.h"
#include "editor/editor_settings.h"
#include "fs/ntfs/scan/ntfs_scan_settings.h"
#include "host/machine.h"
#include "host/machine_options.h"
#include "host/test_temp_folder.h"
#include "recovery/recovery_settings.h"
#include "scan/raw/raw_scan_settings.h"
#include "scan/scan_settings.h"
#include "ui/drop_down.h"

namespace zova {
namespace {

class SettingsTest : public ::testing::Test {
 protected:
  // Sealed: a zova.ini left beside the test program must not be found.
  SettingsTest() : dos_(true, "work", true) { test::ResetSettingsState(); }
  // The body runs before the members are destroyed, so the main state is freed while dos_ still
  // exists.
  ~SettingsTest() override { FreeMainState(); }

  // Replaces the whole file and starts from the defaults, so a test may call it several times. The
  // reset is also what lets LoadIniFile search again.
  void Load(const std::string& ini) {
    test::ResetSettingsState();
    dos_.writeHostFile("work/zova.ini", ini);
    LoadSettings();
  }
  std::string Ini() const { return dos_.readHostFile("work/zova.ini"); }

  DosTestMachine dos_;
};

// One code-page definition: its header line, the kind byte of a table of
// units, and the units of bytes 80h to FFh (none but 80h).
std::string CodepageDefinition(int number) {
  // For 7201 this makes a header of 7 bytes, the kind byte and 128 units of 2 bytes, 264 bytes in
  // all.
  std::string d = "cp" + std::to_string(number) + "\n";
  d += char(1);
  for (int b = 0x80; b < 0x100; ++b) d += b == 0x80 ? std::string("\xAC\x20", 2) : std::string("\xFF\xFF", 2);
  return d;
}

TEST_F(SettingsTest, CodepageTablesLoadEveryFileOfTheMask) {
  // Two files fit the mask, so a loader that stopped at the first match would leave 7202 without
  // an index.
  dos_.writeHostFile("work/a.cpt", CodepageDefinition(7201));
  dos_.writeHostFile("work/b.cpt", CodepageDefinition(7202));
  Load("loadcptables=*.cpt\r\n");
  EXPECT_GE(CodepageIndexOf(7201), 0);
  EXPECT_GE(CodepageIndexOf(7202), 0);
}

TEST_F(SettingsTest, EachKeyReachesTheSettingItOwns) {
  // The rows pin down rules that differ from key to key. Of two equal keys the first counts for
  // lngfile= and usecodepage=, but the last for retries=. Values out of range are moved to the
  // limit: retries=12000 gives 9999 and buffer=-5 gives 0. Some sizes are rounded: diskcache=1
  // gives 2048 and diskcache=3000 gives 4096, while 0 stays 0. A value that is no number leaves
  // the default, as retries=abc does. Some rows hold two keys to show that one affects the other,
  // such as readonly= and the edit modes.
  const struct {
    const char* ini;
    // Reads the global settings when it is called, so it gives an answer for its row only after
    // that row's Load.
    std::function<bool()> check;
  } cases[] = {
      {"lngfile=first.lng\r\nlngfile=second.lng\r\n", [] { return std::string(Main()->languageFile) == "first.lng"; }},
      {"retries=3\r\nretries=5\r\n", [] { return IoParamsDefaults().retries == 5; }},
      {"retries=12000\r\nseekretries=2\r\n",
       [] { return IoParamsDefaults().retries == 9999 && IoParamsDefaults().seekRetries == 2; }},
      {"buffer=-5\r\n", [] { return IoParamsDefaults().bufferBytes == 0; }},
      {"buffer=3000000\r\n", [] { return IoParamsDefaults().bufferBytes == 2097152; }},
      {"dblbuffer=10\r\n", [] { return DevSettings().readAheadBytes == 4096; }},
      {"diskcache=3000\r\n", [] { return DevSettings().diskCacheBytes == 4096; }},
      {"diskcache=1\r\n", [] { return DevSettings().diskCacheBytes == 2048; }},
      {"diskcache=0\r\n", [] { return DevSettings().diskCacheBytes == 0; }},
      {"diskmaxmodsize=1000\r\n", [] { return DevSettings().maxModBytes == 2048; }},
      {"ntfsmftshift=5\r\n", [] { return NtfsScanSettingsInForce().mftShift == 4; }},
      {"ntfsmftshift=1000\r\n", [] { return NtfsScanSettingsInForce().mftShift == 512; }},
      {"ntfsmaxmftruns=99999999\r\n", [] { return NtfsScanSettingsInForce().maxMftRuns == 16777215; }},
      {"volumeseachblock=100\r\n", [] { return ScanSettingsInForce().recalcStep == 4096; }},
      {"volumeseachblock=5000000\r\n",
       [] { return ScanSettingsInForce().recalcStep == 4194304 && RawScanSettingsInForce().recalcStep == 4194304; }},
      {"kilobyte=1023\r\n", [] { return KilobyteSetting() == 1000; }},
      {"kilobyte=1024\r\n", [] { return KilobyteSetting() == 1024; }},
      {"exclude=B80-81\r\n",
       [] { return DevExcludedBiosDrives().count() == 2 && DevExcludedBiosDrives().test(0x80) && DevExcludedBiosDrives().test(0x81); }},
      {"exclude=D:C\r\n", [] { return DevExcludedDosDrives().none(); }},
      {"exclude=DC-E\r\n", [] { return DevExcludedDosDrives().count() == 3 && DevExcludedDosDrives().test(2); }},
      {"exclude=A3\r\n", [] { return DevExcludedAtaDevices().count() == 1 && DevExcludedAtaDevices().test(3); }},
      {"devopen_editmode=1\r\nreadonly=1\r\n", [] { return DevSettings().readOnly && !DevSettings().devopenEditMode; }},
      {"readonly=1\r\ndevload_editmode=1\r\n", [] { return !DevSettings().devloadEditMode; }},
      {"master=1\r\n", [] { return Shell().debugMode && DevSettings().expertMode && ScanSettingsInForce().expertMode; }},
      {"deviobadfiller=\r\n", [] { return IoParamsDefaults().badFillerOn == 0; }},
      {"deviobadfiller=42\r\n", [] { return IoParamsDefaults().badFillerOn == 1 && IoParamsDefaults().badFiller == 42; }},
      {"showpartitions=2\r\n", [] { return Shell().showPartitions == 2 && !Main()->openPartitionsAfterSelection; }},
      {"queryclosedevice=0\r\n", [] { return Main()->askBeforeClosingDevices == 0; }},
      {"editorhexcolsnum=300\r\neditorhexgroupsize=-1\r\n",
       [] { return EditorSettingsInForce().hexColumns == 256 && EditorSettingsInForce().hexGroupSize == 8; }},
      {"mainwndsplit=6\r\npartwndsplit=0\r\n", [] { return Shell().mainWindowSplit == 3 && Shell().partitionWindowSplit == 0; }},
      {"charclustermap=5D,x,41\r\n", [] { return Shell().clusterMapChars[0] == 0x5D && Shell().clusterMapChars[2] == 0x41; }},
      {"usecodepage=cp852\r\nusecodepage=cp866\r\n", [] { return Main()->useCodepage == 852; }},
      {"atatimeout=500\r\n", [] { return IoParamsDefaults().ataTimeout == 50; }},
      {"startupraid=\r\nstartupdev=B80\r\n",
       [] { return Main()->startupTaskKind == 1 && Main()->startupTaskMode == kStartupConstructRaid; }},
      {"startupimage=T:\\disk.img\r\n",
       [] { return Main()->startupTaskMode == kStartupOpenImage && Main()->selectDisk.imagePath[0] == u'T'; }},
      {"startup=BX81\r\n",
       [] { return Main()->startupTaskMode == kStartupSelectDisk && Main()->startupInterface == 1 && Main()->startupAccessMode == 1; }},
      {"startup=O\r\n", [] { return Main()->startupInterface == -2 && Main()->startupAlternativeInterface == -2; }},
      {"startupcopy=\r\n", [] { return Main()->startupTaskKind == 2; }},
      {"accelcmd[4160]=Ctrl+Q\r\n", [] { return CommandForKeyName("Ctrl+Q") == 0x1040; }},
      {"accel[Ctrl+Q]=Ctrl+X\r\n", [] { return CommandForKeyName("Ctrl+X") == 0x000a; }},
      {"pciscan=0\r\npcidevsmask=1\r\ndmareqintr=1\r\natapipackettimeout=250\r\n",
       [] {
         const AtaSettings& a = AtaSettingsInForce();
         // The timeout is kept at a tenth of what the file says: 250 becomes 25, just as
         // atatimeout=500 becomes 50.
         return !a.pciScan && a.pciDevsMask == 1 && a.dmaReqIntr && a.packetTimeout == 25;
       }},
      {"dlgframe=0\r\n", [] { return DlgFrameSetting == 0x20; }},
      {"dlgframe=1\r\n", [] { return DlgFrameSetting == 0x80; }},
      {"enumdevs99=0,1f0,3f6,0,0,1\r\nretries=2\r\n", [] { return IoParamsDefaults().retries == 2; }},
      {"retries=abc\r\nunknownkey=5\r\n[section]\r\nsplitfilesize=%I\r\n",
       [] { return IoParamsDefaults().retries == 1 && RecoverySettingsInForce().splitFileSize == kDefaultSplitFileSize; }},
      {"  retries=4\r\n; retries=5\r\n", [] { return IoParamsDefaults().retries == 1; }},
  };
  for (const auto& c : cases) {
    // Each row gets a fresh state, so its result does not depend on the rows before it.
    Load(c.ini);
    EXPECT_TRUE(c.check()) << c.ini;
  }
}

// Every key of the settings file is served by the subsystem that owns it;
// "enumdevs" stands for "enumdevs0=" to "enumdevs11=".
TEST_F(SettingsTest, EveryKeyOfTheFileIsRegistered) {
  test::ResetSettingsState();
  // Where a key is listed with a format, the format is part of the text asked for: "kilobyte=%l",
  // not "kilobyte=". The accel keys end at the bracket, because what follows it differs from entry
  // to entry.
  const char* const keys[] = {
      "accel[", "accelcmd[", "applylngcodepage=", "atadetectreset=", "atadetecttimeout=", "atapipackettimeout=",
      "atapitimeout=", "ataresetdetect=", "ataresetifbusy=", "ataresettimeout=", "atatimeout=", "biosoutput=%l",
      "buffer=", "charbtnshadow=", "charclustermap=", "charframe=", "charhscroll=", "charmarks=", "charprogress=",
      "charraidbtns=", "chartree=", "charvscroll=", "charwframe=", "ckeventtick=%l", "colors=",
      "dbg_fsmain_addmulti=", "dbg_fsnoname_addmulti=", "dblbuffer=", "detectcpuspeed=", "devapply_editmodeopt=",
      "devapply_ioparamsopt=", "deviobadfiller=", "deviojump=", "deviojumpreturn=", "deviopopdelay=",
      "deviopopupdelay=", "deviopopupontry=", "devioskipfiller=", "devload_editmode=", "devopen_editmode=",
      "devscan_except_at=", "devscan_logcompat=", "diskcache=", "diskcacheforce=", "diskmaxmodsize=",
      "displayCHS=%l", "dlgframe=%l", "dlglistframe=%l", "dmacheckdevstatus=", "dmareqintr=", "dmatestingstatus=",
      "dmawaitchannel=", "editmode=%l", "editorcolors=", "editorcolorsdark=", "editorhexcolsnum=%l",
      "editorhexgroupsize=%l", "editortemplates=", "enumdevs", "enumfilesfirst=%l", "exclude=",
      "fatdirentryaccept=%l", "fatfoundtoroot=%l", "fatinvdirtotree=%l", "fatmaxvolumes=%l", "filecachesize=%l",
      "fillsecreport=", "fsscan2_10=%l", "holdchanges=", "iniautosave=", "keyboardhandler=%l", "kilobyte=%l",
      "lngfile=", "loadcptables=", "loadlngfiles=", "mainwndsplit=", "master=", "maxrecoverdepth=%l",
      "maxtreechilditems=%l", "mousehandler=%l", "ntfsmaxindxrecs=%l", "ntfsmaxmftruns=%l", "ntfsmaxprocmftruns=%l",
      "ntfsmaxprocstarts=%l", "ntfsmaxvolumes=%l", "ntfsmftshift=%l", "ntfsrestrunlen=%l", "ntfsthoroughsearch=%l",
      "oemcodepage=", "panelsortflags=%l", "partapply_editmodeopt=", "partapply_ioparamsopt=", "partsearchold=%l",
      "partwndsplit=", "pcidevsmask=", "pciscan=", "queryclosedevice=%l", "querydrivenotready=", "queryioerrors=",
      "readdump=", "readonly=", "recovermaybreakblock=%l", "retries=", "rtlapply=", "scsitimeout=", "seekretries=",
      "showpartitions=%l", "showvolumesnum=%l", "splitfilesize=%I", "startup=", "startupcopy=", "startupdev=",
      "startupimage=", "startupraid=", "substnamesutf8=%l", "translitenable=", "usecodepage=", "vgafont=",
      "vgafontrows=%h", "vgafonts=", "vgapalette=", "viewtranslit=", "volpopupdialogs=%l", "volumeseachblock=%l"};
  // An expectation, not an assertion, so one run names all the keys that are missing.
  for (const char* key : keys) EXPECT_TRUE(SettingsKeyKnown(key)) << key;
}

TEST_F(SettingsTest, SavingKeepsTheLinesTheProgramDoesNotKnow) {
  // Holds what a careless rewrite would lose: a comment, a section, an unknown key with a
  // semicolon in its value, a key given twice and a quoted value.
  const std::string original =
      "; my settings\r\n[Disk]\r\nunknown=keep me ; and this\r\nreadonly=0\r\nlngfile=old.lng\r\nlngfile=older.lng\r\n"
      "x=\"quoted ; value\"\r\n";
  Load(original);
  // Success does not mean that something was written: readonly=0 already matches the setting, so
  // the file is left as it is.
  EXPECT_TRUE(SaveSettings(nullptr));
  EXPECT_EQ(Ini(), original) << "an unchanged value writes nothing";

  // Takes the first temporary name, so CreateTemporary has to go on to zova.$$1.
  dos_.writeHostFile("work/zova.$$0", "not ours");
  DevSettings().readOnly = true;
  // Brings the four language keys into the save, which otherwise deals with readonly= alone.
  Main()->languageSettingsChanged = 1;
  EXPECT_TRUE(SaveSettings(nullptr));
  EXPECT_EQ(dos_.readHostFile("work/zova.$$0"), "not ours") << "a file of the temporary name is left alone";
  // The temporary file was renamed to zova.ini, so nothing may be left under its own name.
  EXPECT_FALSE(std::filesystem::exists(dos_.host("work/zova.$$1")));
  // Known keys are changed where they stand: readonly=0 becomes 1, and the first lngfile= takes
  // the value in force while the second is turned into a comment. The three keys the file lacked
  // are added at the end, and the last line gets no line break.
  EXPECT_EQ(Ini(),
            "; my settings\r\n[Disk]\r\nunknown=keep me ; and this\r\nreadonly=1\r\nlngfile=\\en\r\n;lngfile=older.lng\r\n"
            "x=\"quoted ; value\"\r\napplylngcodepage=1\r\nviewtranslit=0\r\nrtlapply=0");

  ArgRecord args;
  args.i32(4);
  EXPECT_TRUE(SaveSettingValue(nullptr, "mainwndsplit=", "%l", args));
  // The former last line had no line break, so one has to be put in before the new key.
  EXPECT_NE(Ini().find("rtlapply=0\r\nmainwndsplit=4"), std::string::npos);
}

TEST_F(SettingsTest, ExitSavesOnlyWithAutoSave) {
  Load("retries=2\r\n");
  // Gives the save something to write; without a changed value an untouched file would prove
  // nothing.
  DevSettings().readOnly = true;
  SaveSettingsOnExit();
  EXPECT_EQ(Ini(), "retries=2\r\n");
  Load("iniautosave=1\r\n");
  DevSettings().readOnly = true;
  SaveSettingsOnExit();
  EXPECT_EQ(Ini(), "iniautosave=1\r\nreadonly=1");
}

TEST_F(SettingsTest, AReadOnlyFileIsReadButNeverWritten) {
  Load("retries=7\r\n");
  // Set on the host file, this must arrive as the DOS read-only attribute, which LoadIniFile asks
  // for.
  std::filesystem::permissions(dos_.host("work/zova.ini"), std::filesystem::perms::owner_read);
  // Needed so that the file is searched for and read anew, now with the attribute set.
  test::ResetSettingsState();
  LoadSettings();
  EXPECT_EQ(IoParamsDefaults().retries, 7);
  DevSettings().readOnly = true;
  // Refused in LoadIniFile, before a temporary file is made.
  EXPECT_FALSE(SaveSettings(nullptr));
  EXPECT_EQ(Ini(), "retries=7\r\n");
  // Given back so that the file can be removed on hosts that do not delete a read-only one.
  std::filesystem::permissions(dos_.host("work/zova.ini"), std::filesystem::perms::owner_all);
}

TEST_F(SettingsTest, BytesThatAreNoTextEndTheSettingsWithANotice) {
  // The length is passed because the text holds a NUL, at which a plain C string would end. The
  // first entry takes 11 bytes and the NUL follows it, so retries=6 is all that counts.
  Load(std::string("retries=6\r\n\0\xff\xfe garbage retries=8\r\n", 31));
  EXPECT_EQ(IoParamsDefaults().retries, 6);
  EXPECT_NE(std::u16string(SettingsNotice()).find(u"no text"), std::u16string::npos);
  // This text has no NUL and is not cut; its lines reach the registry, match no key and change
  // nothing.
  Load("\x89PNG\r\n\x1a\n binary junk =\xff\r\n");
  EXPECT_EQ(IoParamsDefaults().retries, 1);
  EXPECT_EQ(DevSettings().diskCacheBytes, kDefaultDiskCacheBytes);
}

TEST_F(SettingsTest, WithoutASettingsFileEverySettingKeepsItsDefault) {
  test::ResetSettingsState();
  LoadSettings();
  EXPECT_EQ(IoParamsDefaults().retries, 1);
  EXPECT_EQ(Main()->settingsPath[0], 0);
  EXPECT_TRUE(Main()->openPartitionsAfterSelection);
  std::string text;
  // A reader gets false because there is no zovadef.ini either, so the starting text is empty.
  EXPECT_FALSE(LoadIniFile(text, false));
}

}  // namespace
}  // namespace zova

namespace zova {
namespace {

// The program's own arguments name the settings file.
class SettingsCommandLineTest : public ::testing::Test {
 protected:
  // The two values differ from each other and from the default of 1, so the number returned tells
  // which file was read, if any.
  SettingsCommandLineTest() {
    std::ofstream(temp_.path() / "given.ini", std::ios::binary) << "retries=4\r\n";
    std::ofstream(temp_.path() / "other.ini", std::ios::binary) << "retries=6\r\n";
  }
  ~SettingsCommandLineTest() override { FreeMainState(); }

  // Builds a new machine for each call and gives back the retries in force. The machine is gone on
  // return, but the main state remains, so the caller can still look at the path and the marks.
  int32_t RetriesWith(std::vector<std::string> programArgs) {
    // C: is the folder too, so that neither the working folder nor the test
    // program's own folder, where a user's zova.ini may lie, can be reached.
    const std::string drive = "T=" + temp_.path().string(), driveC = "C=" + temp_.path().string();
    // The pointers refer to the drive strings and to programArgs, which have to live until the
    // options are parsed.
    std::vector<const char*> args = {"zova", "--headless", "--drive", drive.c_str(), "--drive", driveC.c_str()};
    for (const std::string& a : programArgs) args.push_back(a.c_str());
    MachineOptions options;
    std::string error;
    EXPECT_TRUE(ParseMachineOptions(int(args.size()), args.data(), options, error)) << error;
    Machine machine(options);
    DpmiUnitInit();
    test::ResetSettingsState();
    LoadSettings();
    return IoParamsDefaults().retries;
  }

  // Lives as long as the test, so both files are there for each machine built in it.
  test::TempFolder temp_{"zova-cmdline"};
};

TEST_F(SettingsCommandLineTest, DashINamesTheFileAndAloneTurnsItOff) {
  EXPECT_EQ(RetriesWith({"-iT:\\given.ini"}), 4);
  EXPECT_EQ(std::u16string(Main()->settingsPath), u"T:\\given.ini");
  // The second argument does not begin with the letter i after its dash, so it leaves the path
  // alone.
  EXPECT_EQ(RetriesWith({"/i\"T:\\other.ini\"", "-d"}), 6);
  EXPECT_EQ(RetriesWith({"iT:\\given.ini"}), 4) << "the leading - or / is optional";
  EXPECT_EQ(RetriesWith({"-IT:\\given.ini"}), 1) << "the letter is compared case-sensitively";
  // The bare -i empties the path named before it and marks the settings unusable, which leaves the
  // default.
  EXPECT_EQ(RetriesWith({"-iT:\\given.ini", "-i"}), 1);
  EXPECT_EQ(Main()->settingsUnusable, 1);
  EXPECT_EQ(RetriesWith({"-iT:\\missing.ini"}), 1);
  EXPECT_NE(std::u16string(SettingsNotice()).find(u"T:\\missing.ini was not found"), std::u16string::npos);
}

}  // namespace
}  // namespace zova

// The built-in English texts that the device and partition dialogs ask for:
// none of them may come up blank under the built-in language.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/device_dialog_test_support.h"
#include "app/language.h"
#include "app/select_disk_dialog.h"
#include "base/msgtext.h"
#include "ui/dialog_run.h"

namespace zova {
namespace {

// Runs each test with the built-in language alone, reached through the same lookup callback that
// MsgTextWide and the list functions depend on.
class BuiltinTextsTest : public ::testing::Test {
 protected:
  BuiltinTextsTest() {
    // Languages left by an earlier test are dropped first, so that a text found later can come
    // from the built-in set alone.
    ReleaseLanguages();
    SetMessageTextCallback(LookupMsgText);
    EXPECT_EQ(LoadBuiltinLanguage(), 0);
  }
  ~BuiltinTextsTest() override {
    // The callback goes before the languages do, so no lookup can run against released texts.
    SetMessageTextCallback(nullptr);
    ReleaseLanguages();
  }
  // Item k of an id list as UTF-8.
  static std::string Item(uint32_t list, int k) {
    char text[256];
    // One byte of the buffer is held back for the terminator.
    TextListItemCopyUtf8(list, k, text, int(sizeof text) - 1);
    return text;
  }
};

// The name serves the failure messages, where it tells which dialog would show the blank text.
struct DialogIds {
  const char* dialog;
  std::vector<uint32_t> ids;  // text lists with every item they show
};

// The ids are kept by hand and not gathered from the dialogs, so a text that a dialog newly asks
// for is covered once its id is added here. An id may stand in several rows, as 1304 does, because
// each row describes its dialog on its own.
const DialogIds kDialogIds[] = {
    {"Select Disk / Task",
     {1002, 1003, 1005, 1006, 1007, 1010, 1012, 1013, 1014, 1015, 1020, 1038, 1284, 1304, 1305, 1484, 3005, 3151}},
    {"device capacity check", {1004, 1055, 1056, 1057, 1058, 1060, 1064, 1067, 3001, 3002, 3003, 3008, 3009, 3010}},
    {"Device I/O parameters", {1022, 1030, 1031, 1032, 1074, 1075, 1076, 1077, 1078, 1079, 1084, 1085, 1086,
                               1087, 1090, 1096, 1099, 1100, 1104, 1109, 1304, 1305, 2504, 2505, 2506, 2522}},
    {"I/O error dialog", {1305}},
    {"write permission and pending changes", {1410, 1433, 1435, 1549, 1550, 1551, 1552, 1560, 1561, 1566, 1567, 1568,
                                              1569, 2680, 2681, 2682, 2683, 2684, 2685, 2686, 2687, 2689, 3230}},
    {"partitions",
     {1362, 1363, 1364, 1365, 1366, 1367, 1368, 1369, 1370, 1371, 1372, 1373, 1374, 1375, 1377, 1417, 1418}},
    {"disk editor", {1433, 1435, 1497, 1537, 1564, 1650, 1651, 1652, 1653, 1654, 1998, 1999, 2010, 2011, 2191, 2192}},
    {"recovery questions", {1281, 1304, 1312, 1320, 1651, 1652, 1686, 1693, 1695, 1696, 1698, 1699, 1700, 1715, 1718,
                            1719, 1722, 1723, 1724, 1725, 1726, 1727, 1728, 1729, 1730, 1731, 1732, 1733, 1739, 1740,
                            1745, 1746, 1747, 1748, 1749, 1750, 1752, 1755, 1756, 1757, 1758, 1759, 1760, 1761, 1767,
                            1776, 1777, 1778, 1830, 1831, 2894, 2971, 2972, 2973, 2981, 2982, 2983, 2994, 2995, 2996,
                            3265, 3504}},
    {"Recover dialog", {1679, 1687, 1690, 1691, 1697, 1702, 1703, 1704, 1706, 1707, 1708, 1715, 1716, 1717, 1720,
                        1721, 1774, 1775, 2710, 2896, 2897, 2898, 2970, 2971, 3150, 3500, 3506, 3508, 3509, 3510,
                        3511, 3570, 3571}},
    {"Search for Files options", {1680, 1681, 1682, 1683, 1690, 1697, 1701, 1702, 1710, 2890, 2899, 3141, 3150, 3501}},
    {"recovery report, lists and summaries",
     {1768, 1769, 1770, 1772, 2900, 2901, 2902, 2903, 2904, 2910, 2920, 2921, 2922, 2923, 2924, 2925, 2926, 2927,
      2928, 2929, 2930, 2931, 2932, 2943, 2947, 2948, 2949, 2950, 2960, 2961, 2962, 2963, 2964, 2965, 2966, 2967,
      2968, 2969, 3522, 3523, 3524, 3525, 3573, 3574, 3575, 3576, 3577, 3579, 3580}},
    {"NTFS write tools", {1651, 1652, 1654, 1780, 1781, 1782, 1783, 1785, 1786, 1789, 1790, 1792, 1793, 1794,
                          1795, 1796, 1797, 1798, 1799, 1800, 1801, 1802, 1803, 1804, 1805, 1806, 1807, 1808,
                          1809, 1810, 1811, 1812, 1813, 1814, 1817, 1818, 1819, 1820, 1821, 1822, 1823, 1825,
                          1826, 1827, 1828, 1829}},
    {"FAT assembly question", {1884, 2143, 2170, 2171, 3151}},
    {"FAT assembly progress", {1604}},
    {"ext and Btrfs parameters", {1529, 1571, 2126}},
    {"Goto volume sector and cluster", {1520, 1521, 1522, 1523}},
    {"NTFS assembly and MFT walk", {1713, 2130, 2131, 2134, 2139, 2140, 2141, 2142, 2143, 3140, 3142, 3454, 3455, 3456}},
    {"Search for Special Sector", {1460, 1466, 1543, 2550, 2557}},
    {"Construct RAID", {1002, 1035, 1036, 1037, 1038, 1039, 1040, 1041, 1042, 1043, 1044, 1045, 1046, 1047, 1049,
                        1050, 1051, 1304, 1305, 1470, 1651, 1652, 1653, 1654, 2130, 3011, 3030, 3031, 3032,
                        3033, 3034, 3035, 3036, 3037, 3038, 3040, 3041, 3043, 3231, 3232}},
};

TEST_F(BuiltinTextsTest, EveryTextTheDialogsAskForIsBuiltIn) {
  for (const DialogIds& d : kDialogIds) {
    for (const uint32_t id : d.ids) {
      uint16_t flags = 0;
      const void* text = LookupMsgText(id, &flags);
      // A missing text ends the test here, since the next step reads through the pointer. An empty
      // one is merely recorded, so a single run reports the empty texts of the whole table.
      ASSERT_NE(text, nullptr) << d.dialog << ": " << id;
      // The flag decides how the first unit is read. A UTF-16 text must be tested by its full
      // unit: on a little-endian machine U+0100 begins with a zero byte and would look empty if
      // read as char.
      const bool empty = (flags & kMessageFlagUtf8) ? *static_cast<const char*>(text) == 0
                                                    : *static_cast<const char16_t*>(text) == 0;
      EXPECT_FALSE(empty) << d.dialog << ": " << id;
    }
  }
}

// Items are numbered from 0 and compared with their "&" marks in place, as in "use LBA&48". Just
// the items written here are checked, so a further item at the end of a list would go unnoticed.
TEST_F(BuiltinTextsTest, TextListsHoldTheirItemsInOrder) {
  const struct {
    uint32_t list;
    std::vector<std::string> items;
  } lists[] = {
      {1012, {"ATA Interface", "BIOS Services", "DOS Services", "DOS ASPI"}},
      {1030, {"&use DMA", "use LBA&48", "&raw CD access"}},
      {1076, {"always", "now"}},
      {2504, {"Interface", "I/O Errors", "Additional"}},
      {2940, {"Manufacturer/Model:", "Revision:", "Serial:"}},
      {3008, {"Initial:", "Available:", "Selected:"}},
      {2140, {"Include Extra Found", "Include Tech. Records", "Include Shifted"}},
      {3454, {"advanced INDX merging", "auto INDX processing", "full INDX processing"}},
      {1543, {"Forwar&d", "&Backward"}},
      {2557,
       {"MFT Record", "INDX Record", "FAT16 Table", "FAT32 Table", "FAT Directory", "exFAT Directory",
        "ExtFS Grp Descriptors", "ExtFS Dir Entries", "Different Sector"}},
  };
  for (const auto& l : lists)
    for (size_t k = 0; k < l.items.size(); ++k) EXPECT_EQ(Item(l.list, int(k)), l.items[k]) << l.list << " item " << k;
}

TEST_F(BuiltinTextsTest, EscapesOfTheTextsAreResolved) {
  // The column titles: a tab before each, a no-break space inside two.
  EXPECT_EQ(std::u16string(MsgTextWide(1377)), u"\tVolume\tPart.\tFSystem\tSize\tInd.\tStart\u00A0LBA\tEnd\u00A0LBA");
  // The line break inside the message has to arrive as a single carriage return.
  EXPECT_EQ(std::u16string(MsgTextWide(1006)),
            u"To get access reload computer in MS-DOS mode.\rContinue under Windows anyway?");
  // Texts with a conversion stay format texts.
  uint16_t flags = 0;
  // The lookup hands back the stored text with its "%~I" untouched, since no argument has been
  // filled in yet.
  EXPECT_STREQ(static_cast<const char*>(LookupMsgText(1433, &flags)), "Error reading sector %~I.");
  // The comparison above reads the text as bytes, which is right just when this flag is set.
  EXPECT_EQ(flags & kMessageFlagUtf8, kMessageFlagUtf8);
}

// Shows the real dialog over a machine with one disk image. The base class is built first, so the
// language and callback set in this constructor are the ones in force when the dialog opens.
class BuiltinSelectDiskTest : public DeviceDialogTest {
 protected:
  BuiltinSelectDiskTest() : DeviceDialogTest({{"local/fat12.img.xz", "a.img"}}) {
    ReleaseLanguages();
    SetMessageTextCallback(LookupMsgText);
    EXPECT_EQ(LoadBuiltinLanguage(), 0);
  }
  ~BuiltinSelectDiskTest() override {
    // This runs before the base class is torn down, which therefore no longer finds the lookup
    // installed.
    SetMessageTextCallback(nullptr);
    ReleaseLanguages();
  }
};

TEST_F(BuiltinSelectDiskTest, TheTitleTasksAndButtonsAreShown) {
  SelectDiskTaskDialog dialog;
  SelectDiskRecord record;
  std::vector<std::string> shown;
  // The screen is taken while the dialog waits for input, because its rows are needed as they
  // stood before it closed. Each idle call replaces the rows of the one before.
  app.onIdle = [&](View*) { shown = Screen(); };
  // No key is queued, so the run ends for want of input and not by a button.
  EXPECT_EQ(DialogExecute(nullptr, &dialog, &record, sizeof record), kDialogCutShort);
  ASSERT_FALSE(shown.empty());
  const int title = FindRow(shown, "Select Disk / Task");
  EXPECT_GE(title, 0);
  // Starting from the title's row makes the first task appear below it. With the title on row 3,
  // the first task must be on row 4 or lower, and each later one below its predecessor.
  int previous = title;
  for (const char* task : {"ATA Interface", "BIOS Services", "DOS Services", "DOS ASPI", "Disk Images / Logs"}) {
    const int row = FindRow(shown, task);
    // A task that is not on the screen gives a negative row and fails here too.
    EXPECT_GT(row, previous) << task;  // one task a line, in order
    previous = row;
  }
  // The row is found by "Advanced", and the other two buttons must share it.
  const int buttons = FindRow(shown, "Advanced");
  EXPECT_GT(buttons, previous);
  // The expectation above does not stop the test, so a negative row must be kept from becoming a
  // huge index.
  if (buttons >= 0) {
    EXPECT_NE(shown[size_t(buttons)].find("OK"), std::string::npos);
    EXPECT_NE(shown[size_t(buttons)].find("Cancel"), std::string::npos);
  }
}

}  // namespace
}  // namespace zova

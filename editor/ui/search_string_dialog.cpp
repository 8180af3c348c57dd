// The "Search for String" dialog: the pattern as text and as hex bytes,
// each field following the other, and the search's options.
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "base/command_ids.h"
#include "base/utf.h"
#include "editor/search_params.h"
#include "editor/ui/search_string.h"
#include "ui/cluster.h"
#include "ui/combo_box.h"
#include "ui/control_wrappers.h"
#include "ui/dialog.h"
#include "ui/events.h"
#include "ui/input_line.h"
#include "ui/item_dialog.h"

namespace zova {
namespace {

constexpr uint16_t kHelpSearchString = 4768;
// The on-screen columns of the two pattern fields, so that the dialog stays
// within 76 columns beside the "ASCII:" label; longer patterns scroll.
constexpr int32_t kPatternColumns = 60;
constexpr int32_t kHexUnits = kSearchTextMax * 3;
constexpr int32_t kCountWidth = 5;
constexpr int32_t kOffsetWidth = 6;
// The most bytes a pattern may span with its repetitions: 16 bytes 4096 times make 65536 and pass,
// 4097 times make 65552 and bring the dialog back.
constexpr int32_t kSpanMax = 65536;

// The dialog's record, in item order; the text items hold pointers to the
// buffers they edit.
struct SearchRecord {
  char16_t* text = nullptr;
  char16_t* hex = nullptr;
  int32_t repeat = 0;
  int32_t count = 1;
  int32_t caseSensitive = 0;
  int32_t unicode = 0;
  int32_t sectorMode = 0;
  int32_t sectorOffset = 0;
  int32_t seekEnd = 0;
  int32_t backward = 0;
  int32_t entire = 0;
};
// The dialog reads and writes the record as flat memory, item by item with each item's dataSize.
// The two pointers must therefore fill exactly 16 bytes, with the 4-byte values following
// directly.
static_assert(offsetof(SearchRecord, repeat) == 16);

// Indexes into the item array. After the header the order must match the fields of SearchRecord,
// because the dialog pairs items and data by position.
enum Item : int {
  kHeader,
  kText,
  kHex,
  kRepeat,
  kCount,
  kCase,
  kUnicode,
  kSectorMode,
  kSectorOffset,
  kSeekEnd,
  kDirection,
  kScope,
  kItems
};

// Shared by the dialog's hook and its helpers. hexFocus tells which pattern field was edited last
// and so leads the other; syncing is set while the hook itself changes controls.
struct DialogState {
  const SearchParams* params = nullptr;
  bool hexFocus = false;
  bool syncing = false;
};

InputLine* Line(ItemRecord* items, int item) { return static_cast<InputLine*>(items[item].control); }
Cluster* Box(ItemRecord* items, int item) { return static_cast<Cluster*>(items[item].control); }
bool Ticked(ItemRecord* items, int item) { return ClusterGetValue(Box(items, item)) != 0; }

// The extra unit leaves room for a terminator, and a negative count from the control is taken as
// empty text.
std::u16string TextOf(ItemRecord* items, int item) {
  InputLine* line = Line(items, item);
  std::vector<char16_t> units(size_t(line->length) + 1);
  const int32_t n = line->ToWide(0, line->length, units.data(), line->length);
  return std::u16string(units.data(), size_t(std::max(n, 0)));
}

void SetTextOf(ItemRecord* items, int item, const std::u16string& text) {
  Line(items, item)->SetText(TextPtr(text.c_str()), true);
}

// The hex field from the text field.
void HexFromText(ItemRecord* items, DialogState& s) {
  const std::u16string text = TextOf(items, kText);
  uint8_t bytes[kSearchPatternMax];
  const int32_t n = SearchTextToBytes(text.data(), int32_t(text.size()), Ticked(items, kUnicode), bytes, kSearchTextMax);
  SetTextOf(items, kHex, SearchBytesToHex(bytes, n));
  s.hexFocus = false;
}

// The text field from the hex field; false when the hex is no hex.
bool TextFromHex(ItemRecord* items, DialogState& s) {
  const std::u16string hex = TextOf(items, kHex);
  uint8_t bytes[kSearchPatternMax];
  const int32_t n = SearchHexToBytes(hex.c_str(), bytes, kSearchTextMax);
  // Hex that cannot be read, such as a half-typed entry, leaves the text field and hexFocus as
  // they are.
  if (n < 0) return false;
  char16_t text[kSearchTextUnits] = {};
  const int32_t units = SearchBytesToText(bytes, n, Ticked(items, kUnicode), text, kSearchTextMax);
  SetTextOf(items, kText, std::u16string(text, size_t(units)));
  s.hexFocus = true;
  // A pattern given as bytes is meant exactly, so the case box is ticked along with it.
  ClusterSetValue(Box(items, kCase), 1);
  return true;
}

void LoadHistoryEntry(ItemRecord* items, DialogState& s, size_t index) {
  if (!s.params || index >= s.params->history.size()) return;
  const SearchHistoryEntry& e = s.params->history[index];
  // Just the hex field and the options are filled here, since the text field is itself the combo
  // box the entry was chosen from.
  SetTextOf(items, kHex, SearchBytesToHex(e.bytes.data(), int32_t(e.bytes.size())));
  ClusterSetValue(Box(items, kRepeat), e.repetitions > 1 ? 1 : 0);
  // An entry with 0 or 1 repetitions leaves the box unticked and shows a count of 1.
  Line(items, kCount)->SetValue64(uint64_t(std::max(e.repetitions, 1)));
  ClusterSetValue(Box(items, kCase), e.caseSensitive ? 1 : 0);
  ClusterSetValue(Box(items, kUnicode), e.unicode ? 1 : 0);
  s.hexFocus = e.hexFocus;
}

void EnableFields(ItemRecord* items) {
  ControlSetEnabled(Ticked(items, kRepeat), items[kCount].control);
  ControlSetEnabled(Ticked(items, kSectorMode), items[kSectorOffset].control);
}

void ClusterChanged(ItemRecord* items, DialogState& s, uintptr_t control) {
  if (control == uintptr_t(items[kRepeat].control) && !Ticked(items, kRepeat)) Line(items, kCount)->SetValue64(1);
  // Seeking the end of repetitions and searching the entire object exclude each other: choosing
  // one resets the other. Scope value 0 is "From cursor".
  if (control == uintptr_t(items[kSeekEnd].control) && Ticked(items, kSeekEnd)) ClusterSetValue(Box(items, kScope), 0);
  if (control == uintptr_t(items[kScope].control) && Ticked(items, kScope)) ClusterSetValue(Box(items, kSeekEnd), 0);
  if (control == uintptr_t(items[kUnicode].control)) {
    // The Unicode box changes how text and bytes correspond, so the field edited last is kept and
    // the other is worked out again from it.
    if (s.hexFocus)
      TextFromHex(items, s);
    else
      HexFromText(items, s);
  }
  EnableFields(items);
}

void SearchDialogHook(Dialog* dialog, UiEvent& event, ItemRecord* items) {
  auto& s = *reinterpret_cast<DialogState*>(static_cast<ItemDialog*>(dialog)->hookData);
  // Changes made by the helpers can raise events of their own. Dropping those while syncing is set
  // keeps the text and hex fields from rewriting each other in turn.
  if (event.kind != kEventCommand || s.syncing) return;
  s.syncing = true;
  const uint16_t command = event.code();
  const uintptr_t control = event.info();
  if (command == kCmdValueChanged) {
    ClusterChanged(items, s, control);
  } else if (command == kCmdListChosen && control == uintptr_t(items[kText].control)) {
    // A negative selection is raised to 0 before the conversion to size_t, where it would become a
    // huge index.
    LoadHistoryEntry(items, s, size_t(std::max(static_cast<ComboBox*>(items[kText].control)->selected, 0)));
  } else if (command == kCmdTextChanged && control == uintptr_t(items[kText].control)) {
    HexFromText(items, s);
  } else if (command == kCmdTextChanged && control == uintptr_t(items[kHex].control)) {
    TextFromHex(items, s);
  }
  s.syncing = false;
}

ItemRecord Check(TextArg caption) {
  ItemRecord r;
  r.type = kItemCluster;
  r.text = kItemNoLabel;
  r.texts = caption;
  r.entryCount = 1;
  r.flags = kItemFlagCheckBoxes;
  r.dataSize = 4;
  return r;
}

ItemRecord Number(int32_t width) {
  ItemRecord r;
  // Here the type holds the address of a format string instead of one of the item codes. The field
  // continues the row of the check box before it.
  r.type = reinterpret_cast<intptr_t>("%l");
  r.text = kItemContinuesRow;
  r.maxLength = width;
  r.dataSize = 4;
  return r;
}

// Without the check box flag the two captions are alternatives and the value is the chosen index.
// That is why 1 means backward in one record field and entire object in the other.
ItemRecord Radio(TextArg captions) {
  ItemRecord r;
  r.type = kItemCluster;
  r.text = kItemNoLabel;
  r.texts = captions;
  r.entryCount = 2;
  r.dataSize = 4;
  return r;
}

// The history's texts as the combo box's list.
std::string HistoryList(const SearchParams& params) {
  std::string list;
  for (const SearchHistoryEntry& e : params.history) {
    // Three bytes for each UTF-16 unit are enough for UTF-8: a surrogate pair takes four bytes for
    // its two units.
    char narrow[kSearchTextUnits * 3 + 1];
    WideToUtf8(e.text.c_str(), narrow, int32_t(e.text.size()), int32_t(sizeof narrow) - 1);
    list += narrow;
    list += '\0';
  }
  return list;
}

void FillPattern(SearchPattern& p, const SearchRecord& r, const char16_t* text, const char16_t* hex) {
  // The bytes to search for come from the hex field, which follows the text field; the text is
  // merely kept beside them. Unreadable hex gives a length of 0.
  const int32_t n = SearchHexToBytes(hex, p.bytes, kSearchTextMax);
  p.length = n < 0 ? 0 : n;
  // Cleared first because the pattern starts as a copy of the previous one, and a shorter text
  // would keep the old tail.
  std::memset(p.text, 0, sizeof p.text);
  std::char_traits<char16_t>::copy(p.text, text, std::min<size_t>(std::char_traits<char16_t>::length(text),
                                                                  size_t(kSearchTextMax)));
  // The count matters just while its box is ticked; otherwise the pattern is searched for once.
  p.repetitions = r.repeat ? r.count : 1;
  p.caseSensitive = r.caseSensitive != 0;
  p.unicode = r.unicode != 0;
  p.sectorOffsetMode = r.sectorMode != 0;
  p.sectorOffset = r.sectorOffset;
  p.seekEnd = r.seekEnd != 0;
  // The dialog's second choices are stored the other way round: backward 0 becomes forward, and
  // entire 0 becomes fromCursor.
  p.forward = r.backward == 0;
  p.fromCursor = r.entire == 0;
}

}  // namespace

bool SearchStringRun(View* owner, int32_t textLength) {
  SearchParams& params = SearchParamsGet();
  SearchPattern& p = params.pattern;
  textLength = std::clamp(textLength, 1, kSearchTextMax);
  // Comes before the fields are filled from the pattern, so that a block copied in the editor can
  // be offered as the new pattern.
  SearchTakeClipboard(p);
  // The buffers live outside the loop below, so a dialog that is shown again still holds what the
  // user entered.
  std::vector<char16_t> text(kSearchTextUnits, 0);
  std::vector<char16_t> hex(size_t(kHexUnits) + 1, 0);
  std::char_traits<char16_t>::copy(text.data(), p.text,
                                   std::min<size_t>(std::char_traits<char16_t>::length(p.text), size_t(textLength)));
  const std::u16string hexText = SearchBytesToHex(p.bytes, std::clamp(p.length, 0, kSearchTextMax));
  std::char_traits<char16_t>::copy(hex.data(), hexText.c_str(), std::min<size_t>(hexText.size(), size_t(kHexUnits)));
  SearchRecord r;
  r.text = text.data();
  r.hex = hex.data();
  r.repeat = p.repetitions > 1;
  r.count = std::max(p.repetitions, 1);
  r.caseSensitive = p.caseSensitive;
  r.unicode = p.unicode;
  r.sectorMode = p.sectorOffsetMode;
  r.sectorOffset = p.sectorOffset;
  r.seekEnd = p.seekEnd;
  r.backward = !p.forward;
  r.entire = !p.fromCursor;

  // The items hold plain pointers to this state and to the list, so both must outlive the dialog
  // run.
  DialogState s{&params, p.hexFocus, false};
  const std::string list = HistoryList(params);
  ItemRecord items[kItems];
  items[kHeader].type = kItemHeader;
  items[kHeader].text = TextPtr("Search for String");
  items[kHeader].flags = kDlgDefaultFlags;
  items[kHeader].command = kHelpSearchString;
  items[kHeader].hook = SearchDialogHook;
  items[kHeader].hookData = reinterpret_cast<uintptr_t>(&s);
  items[kText].text = TextPtr("ASCII:");
  items[kText].width = kPatternColumns;
  items[kText].maxLength = textLength;
  items[kText].dataSize = int32_t(sizeof r.text);
  // The combo box is used just when there is a history to list; the first search gets a plain text
  // field.
  if (params.history.empty()) {
    items[kText].type = kItemTextWide;
  } else {
    items[kText].type = kItemComboText;
    items[kText].flags = 1;  // a UTF-16 field
    items[kText].texts = TextPtr(list.c_str());
    items[kText].entryCount = int32_t(params.history.size());
  }
  items[kHex].type = kItemTextWide;
  items[kHex].text = TextPtr("Hex:");
  items[kHex].width = kPatternColumns;
  items[kHex].maxLength = kHexUnits;
  items[kHex].dataSize = int32_t(sizeof r.hex);
  items[kRepeat] = Check(TextPtr("X &times in a row:\0"));
  items[kCount] = Number(kCountWidth);
  items[kCase] = Check(TextPtr("Case &sensitive\0"));
  items[kUnicode] = Check(TextPtr("&Unicode\0"));
  items[kSectorMode] = Check(TextPtr("Sector o&ffset:\0"));
  items[kSectorOffset] = Number(kOffsetWidth);
  items[kSeekEnd] = Check(TextPtr("Seek for end of re&petitions\0"));
  items[kDirection] = Radio(TextPtr("Forwar&d\0&Backward\0"));
  items[kScope] = Radio(TextPtr("From cu&rsor\0&Entire object\0"));
  items[kHeader].index = s.hexFocus ? kHex : kText;

  for (;;) {
    if (ItemDialogRun(owner, items, kItems, &r.text, sizeof r) != kCmdOk) {
      // Cancelling keeps which field was edited last, but nothing else of the input reaches the
      // pattern.
      p.hexFocus = s.hexFocus;
      return false;
    }
    // The input is tested on a copy, so a rejected pattern leaves the shared one untouched. The
    // product is formed in 64 bits before it is compared with the limit.
    SearchPattern candidate = p;
    FillPattern(candidate, r, text.data(), hex.data());
    if (!SearchPatternUsable(candidate) || int64_t(candidate.length) * candidate.repetitions > kSpanMax) continue;
    candidate.hexFocus = s.hexFocus;
    p = candidate;
    SearchHistoryAdd(params, p);
    return true;
  }
}

}  // namespace zova
